// The controls as the macOS builds compile them: they draw into the view's
// RGBA back buffer (afx_pixmap), erase by blending the panel image, take a
// float drag delta, leave the velocity alone on a hit (the views call
// reset_inertia), scale the lamp's hit box, and the banner has no offsets.
#include "CAnalogueMeterObject.h"
#include "CBannerObject.h"
#include "CFrontPanelObject.h"
#include "CLampObject.h"
#include "CRotaryControlObject.h"
#include "image_fixture.h"

namespace {

struct Pixmap {
  TestImage image;
  afx_pixmap map;
  Pixmap(int w, int h, Rgba fill)
      : image(w, h, fill),
        map{static_cast<uint32_t>(w), static_cast<uint32_t>(h), static_cast<uint32_t>(4 * w), image.p->data} {}
};

TEST(MacosBuild, LampHitBoxScalesWithTheMagnification) {
  AFX_engine engine;
  CLampObject lamp(&engine);
  lamp.set_lamp_pos_x(41);
  lamp.set_lamp_pos_y(180);
  lamp.set_lamp_focus_x(36);
  lamp.set_lamp_focus_y(36);
  lamp.set_offset_y(18);
  // Box (23, 180) ... (59, 216); at 2x: x 46 ... 118, y 360 ... 432.
  const struct {
    float m;
    int x, y;
    bool hit;
  } cases[] = {{1.0f, 23, 180, true},  {1.0f, 59, 216, true},  {1.0f, 22, 180, false},  {2.0f, 46, 360, true},
               {2.0f, 118, 432, true}, {2.0f, 45, 400, false}, {2.0f, 119, 400, false}, {2.0f, 60, 433, false},
               {1.5f, 89, 324, true},  {1.5f, 90, 324, false}};
  for (const auto& c : cases) {
    lamp.set_magnification(c.m);
    EXPECT_EQ(lamp.test_lamp_clicked(c.x, c.y), c.hit) << c.m << ": " << c.x << "," << c.y;
  }
}

TEST(MacosBuild, DragTakesAFloatAndOnlyResetInertiaStopsIt) {
  AFX_engine engine;
  CRotaryControlObject knob(&engine);
  knob.set_rotary_control_pos_x(50);
  knob.set_rotary_control_pos_y(50);
  knob.set_rotary_control_focus_x(20);
  knob.set_rotary_control_focus_y(20);
  knob.set_rotary_control_nframes(39);
  knob.set_rotary_control_value(10.0f);
  knob.update_rotary_control_value(8.0f);
  EXPECT_FLOAT_EQ(knob.get_rotary_control_value(), 12.0f);
  EXPECT_TRUE(knob.test_rotary_control_clicked(50, 50));
  knob.update_rotary_control_value(8.0f);
  EXPECT_FLOAT_EQ(knob.get_rotary_control_value(), 15.5f);  // the hit kept the velocity
  knob.reset_inertia();
  knob.update_rotary_control_value(8.0f);
  EXPECT_FLOAT_EQ(knob.get_rotary_control_value(), 17.5f);
  knob.update_rotary_control_value(0.5f);
  EXPECT_FLOAT_EQ(knob.get_rotary_control_value(), 18.0f);
}

// Erasing blends the panel by its own alpha; the panel object copies.
TEST(MacosBuild, EraseBlendsAndThePanelCopies) {
  AFX_engine engine;
  TestImage panel{40, 40, {100, 100, 100, 0}};
  TestImage strip{10, 20, {50, 60, 70, 255}};
  Pixmap back(40, 40, {9, 9, 9, 255});
  CLampObject lamp(&engine);
  lamp.set_lamp_pos_x(20);
  lamp.set_lamp_pos_y(20);
  lamp.set_lamp_size_x(10);
  lamp.set_lamp_size_y(10);
  lamp.set_lamp_nframes(2);
  lamp.set_lamp_pixbuf(strip.p);
  lamp.set_front_panel_pixbuf(panel.p);
  lamp.undraw_lamp(&back.map);
  EXPECT_EQ(back.image.at(15, 15), (Rgba{9, 9, 9, 255}));  // alpha 0: nothing
  lamp.draw_lamp(&back.map);
  EXPECT_EQ(back.image.at(15, 15), (Rgba{49, 59, 69, 255}));  // blended over 9

  CFrontPanelObject front(&engine);
  front.set_front_panel_width(40);
  front.set_front_panel_height(40);
  front.set_front_panel_pixbuf(panel.p);
  front.draw_front_panel(&back.map);
  EXPECT_EQ(back.image.at(15, 15), (Rgba{100, 100, 100, 0}));
}

// No offsets; the window from row 0 of the text image; erasing from the
// panel image's top-left corner.
TEST(MacosBuild, BannerHasNoOffsets) {
  AFX_engine engine;
  AFX_font_engine font(&engine);
  TestImage panel{100, 40, {30, 30, 30, 255}};
  panel.set(0, 0, {1, 2, 3, 255});
  Pixmap back(120, 40, {0, 0, 0, 255});
  CBannerObject banner(&engine, &font);
  banner.set_x_pos(10);
  banner.set_y_pos(5);
  banner.set_x_size(60);
  banner.set_y_size(18);
  banner.set_max_chars(8);
  banner.set_offset_x(30);
  banner.set_offset_y(10);
  banner.set_colour(218, 120, 4);
  banner.set_front_panel_pixbuf(panel.p);
  banner.init_banner(0);
  banner.set_text("KD19");
  banner.draw_banner(&back.map);
  EXPECT_EQ(back.image.at(11, 5)[0], 94 * 255 >> 8);  // the frame's top line, once blended
  int x, y, w, h;
  banner.get_invalid_area(&x, &y, &w, &h);
  EXPECT_EQ((std::array<int, 4>{x, y, w, h}), (std::array<int, 4>{10, 5, 60, 18}));
  EXPECT_TRUE(banner.test_banner_clicked(10, 5));
  banner.queue_banner(0);
  EXPECT_EQ(engine.standin_queue_count, 0);
  banner.undraw_banner(&back.map);
  EXPECT_EQ(back.image.at(10, 5)[0], 1);
}

TEST(MacosBuild, MeterDrawsIntoThePixmap) {
  AFX_engine engine;
  TestImage face{158, 158, {200, 200, 200, 255}};
  Pixmap back(662, 364, {0, 0, 0, 255});
  CAnalogueMeterObject meter(&engine);
  meter.set_background_x_size(158);
  meter.set_background_y_size(158);
  meter.set_background_x_pos(150);
  meter.set_background_y_pos(100);
  meter.set_offset_y(18);
  meter.set_needle_cntr_x(77);
  meter.set_needle_cntr_y(109);
  meter.set_needle_length(72);
  meter.set_bezel_height(15);
  meter.set_background_pixbuf(face.p);
  meter.set_analogue_meter_value(49.5f);
  meter.draw_analogue_meter(&back.map);
  EXPECT_LT(back.image.at(148, 100)[0], 100);
  EXPECT_EQ(back.image.at(140, 100)[0], 199);
  meter.set_analogue_meter_value(80.0f);
  EXPECT_TRUE(meter.redraw_analogue_meter(&back.map));
  EXPECT_EQ(back.image.at(148, 100)[0], 200);  // restored by the opaque copy
}

}  // namespace
