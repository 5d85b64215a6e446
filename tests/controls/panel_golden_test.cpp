// The whole front panel at its default values, composed by the toolkit's
// objects from the layout table and the embedded images in the editors'
// drawing order, compared pixel for pixel with the committed golden image.
// On a difference the actual image is written beside the golden one
// (panel_default.actual.png) for a person to look at; with
// KD19_UPDATE_GOLDEN=1 in the environment the golden image is rewritten.
// The README's picture (docs/panel.png) is the same image and must stay so.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CBannerObject.h"
#include "CFrontPanelObject.h"
#include "control_texts.h"
#include "controls_fixture.h"
#include "png_file.h"

namespace {

struct PanelImages {
  std::vector<afx_pixbuf*> images;
  PanelImages() {
    for (int i = 0; i < static_cast<int>(kd19_image::count); ++i) {
      afx_pixbuf* p = nullptr;
      for (int k = 0; k < kd19_image_count; ++k)
        if (std::strcmp(kd19_image_table[k].name, kd19_image_info(static_cast<kd19_image>(i)).name) == 0)
          p = afx_pixbuf_new_from_inline(kd19_image_table[k].data, *kd19_image_table[k].len, 0);
      images.push_back(p);
    }
  }
  ~PanelImages() {
    for (afx_pixbuf* p : images) afx_pixbuf_destroy(p);
  }
  afx_pixbuf* operator[](kd19_image i) const { return images[static_cast<int>(i)]; }
};

// The caption of the 64-bit program, composed in every build: the 32-bit
// program says "32Bit" there instead (its caption is checked with the other
// fixed texts), and with the same text one golden image shows that both
// builds draw every pixel alike.
constexpr const char* golden_caption = "Quillmar KD19  V" KD19_VERSION_STRING " - 64Bit";

// The back buffer as the X11 editor first draws it: panel, bypass switch,
// the nine rotary controls, both meters, the lamp, the status, load and save
// buttons, and the banner with the version caption.
void compose_default_panel(AFX_engine* engine, AFX_font_engine* font, const PanelImages& img, afx_pixbuf* back,
                           const char* caption) {
  afx_pixbuf* panel = img[kd19_image::front_panel];
  CFrontPanelObject front(engine);
  kd19_apply_front_panel_layout(front, panel);
  front.draw_front_panel(back);

  const kd19_control_layout* bypass_l = kd19_find_control_layout("TheBypassSwitch");
  CPushButtonLatchingObject bypass(engine);
  kd19_apply_layout(bypass, *bypass_l, img[bypass_l->image], panel);
  bypass.draw_pushbutton_latching(back);

  for (const kd19_control_layout& l : kd19_rotary_layouts) {
    CRotaryControlObject knob(engine);
    kd19_apply_layout(knob, l, img[l.image], panel);
    knob.set_rotary_control_value(l.default_value);
    knob.draw_rotary_control(back);
  }
  for (const char* name : {"TheVUMeterL", "TheVUMeterR"}) {
    const kd19_control_layout* l = kd19_find_control_layout(name);
    CAnalogueMeterObject meter(engine);
    kd19_apply_layout(meter, *l, img[l->image], panel);
    meter.draw_analogue_meter(back);
  }
  const kd19_control_layout* lamp_l = kd19_find_control_layout("ThePowerLamp");
  CLampObject lamp(engine);
  kd19_apply_layout(lamp, *lamp_l, img[lamp_l->image], panel);
  lamp.draw_lamp(back);
  for (const char* name : {"ThePresetButtonSTATUS", "ThePresetButtonLOAD", "ThePresetButtonSAVE"}) {
    const kd19_control_layout* l = kd19_find_control_layout(name);
    CPushButtonLatchingObject button(engine);
    kd19_apply_layout(button, *l, img[l->image], panel);
    button.draw_pushbutton_latching(back);
  }

  CBannerObject banner(engine, font);
  kd19_apply_banner_layout(banner, panel, 0);
  banner.set_text(caption);
  banner.draw_banner(back);
}

TEST(PanelGolden, DefaultPanelMatchesTheGoldenImage) {
  AFX_engine engine;
  AFX_font_engine font(&engine);
  PanelImages images;
  for (int i = 0; i < static_cast<int>(kd19_image::count) - 1; ++i)  // all but the window icon
    ASSERT_NE(images.images[i], nullptr) << kd19_image_layouts[i].name;
  TestImage back{kd19_back_buffer_width, kd19_back_buffer_height, {0, 0, 0, 255}};
  compose_default_panel(&engine, &font, images, back.p, golden_caption);

  RgbaImage actual{back.p->width, back.p->height, back.bytes()};
  const std::string golden_path = std::string(KD19_CONTROLS_GOLDEN_DIR) + "/panel_default.png";
  const std::string actual_path = std::string(KD19_CONTROLS_GOLDEN_DIR) + "/panel_default.actual.png";
  if (const char* update = std::getenv("KD19_UPDATE_GOLDEN"); update != nullptr && std::strcmp(update, "1") == 0) {
    ASSERT_TRUE(write_png(golden_path, actual));
    ASSERT_TRUE(write_png(KD19_DOCS_PANEL_PNG, actual));
    return;
  }
  RgbaImage golden;
  const bool read = read_png(golden_path, &golden);
  const bool same =
      read && golden.width == actual.width && golden.height == actual.height && golden.pixels == actual.pixels;
  if (same) {
    std::remove(actual_path.c_str());
    RgbaImage docs;
    EXPECT_TRUE(read_png(KD19_DOCS_PANEL_PNG, &docs) && docs.pixels == golden.pixels)
        << KD19_DOCS_PANEL_PNG << " is not the composed panel of " << golden_path;
    return;
  }
  write_png(actual_path, actual);
  std::size_t differing = 0;
  if (read && golden.pixels.size() == actual.pixels.size())
    for (std::size_t i = 0; i < actual.pixels.size(); i += 4)
      differing += std::memcmp(&golden.pixels[i], &actual.pixels[i], 4) != 0;
  ADD_FAILURE() << "the composed panel differs from " << golden_path << (read ? "" : " (unreadable)") << " in "
                << differing << " pixels; actual image written to " << actual_path
                << " (KD19_UPDATE_GOLDEN=1 rewrites the golden image after the artwork changed)";
}

}  // namespace
