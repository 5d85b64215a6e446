// Knobs, switches, the latching button and the lamp: which frame a value
// shows, hit boxes, redraw rules, clipping, and the rotary drag law.
#include <cmath>
#include <limits>
#include <memory>

#include "controls_fixture.h"
#include "panel_layout.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

template <class A>
struct FilmstripControlTest : ::testing::Test {
  using Control = typename A::Control;
  AFX_engine engine;
  TestImage panel{100, 80, kPanel};
  TestImage target{100, 90, {0, 0, 0, 255}};
  Control control{&engine};

  // A control of nframes frames of 20 x 10 (width columns in the strip)
  // whose image's top-left corner is at (left, top) of the panel, (left,
  // top + 5) of the target.
  std::unique_ptr<TestImage> strip;
  void make(int nframes, int left = 20, int top = 25, int width = 20) {
    strip = std::make_unique<TestImage>(width, 10 * nframes, Rgba{0, 0, 0, 0});
    fill_filmstrip(*strip, 10);
    A::set_geometry(control, {left + 10, top + 5, 20, 10, 20, 10, 0, 0, nframes, 0, 5});
    A::set_images(control, strip->p, panel.p);
  }
  Rgba at_image(int col, int row) const { return target.at(20 + col, 30 + row); }
};

using Adapters = ::testing::Types<RotaryAdapter, ButtonAdapter, LampAdapter>;
TYPED_TEST_SUITE(FilmstripControlTest, Adapters);

// The frame is int(value / 100 x nframes) in single precision: the table
// straddles the boundaries 100 k / n of the panel's strips.
TYPED_TEST(FilmstripControlTest, FrameOfValue) {
  struct Case {
    int nframes;
    float value;
    int frame;
  };
  const Case cases[] = {
      {2, 0.0f, 0},
      {2, 49.99f, 0},
      {2, 50.0f, 1},
      {2, 99.0f, 1},
      {3, 33.33f, 0},
      {3, 33.34f, 1},
      {3, 66.66f, 1},
      {3, 66.67f, 2},
      {3, 99.0f, 2},
      {6, 16.5f, 0},
      {6, 16.66f, 0},
      {6, 16.67f, 1},
      {6, 83.33f, 4},
      {6, 83.34f, 5},
      {6, 99.0f, 5},
      {21, 4.76f, 0},
      {21, 4.77f, 1},
      {21, 29.7f, 6},
      {21, 95.23f, 19},
      {21, 95.24f, 20},
      {21, 99.0f, 20},
      {39, 2.56f, 0},
      {39, 2.57f, 1},
      {39, 97.43f, 37},
      {39, 97.44f, 38},
      {39, 99.0f, 38},
      // Values from a host or a preset file: never outside the strip.
      {39, kNaN, 0},
      {39, 150.0f, 38},
      {39, -3.0f, 0},
      {39, kInf, 38},
      {39, -kInf, 0},
  };
  for (const Case& c : cases) {
    this->make(c.nframes);
    TypeParam::set_value(this->control, c.value);
    TypeParam::undraw(this->control, this->target.p);
    TypeParam::draw(this->control, this->target.p);
    EXPECT_EQ(rgb(this->at_image(3, 4)), drawn(c.frame, 3, 4)) << c.nframes << " frames at " << c.value;
  }
}

TYPED_TEST(FilmstripControlTest, SetterClampsAndMapsNaNToZero) {
  const struct {
    float in, stored;
  } cases[] = {{150.0f, 99.0f}, {-3.0f, 0.0f}, {kNaN, 0.0f}, {kInf, 99.0f}, {-kInf, 0.0f}, {42.5f, 42.5f}};
  this->make(2);
  for (const auto& c : cases) {
    TypeParam::set_value(this->control, c.in);
    EXPECT_EQ(TypeParam::get_value(this->control), c.stored) << c.in;
  }
}

// The bypass switch's box: centre (44, 100), 25 x 26, pads 5 left and top,
// panel 18 rows down: x 27 ... 52, y 100 ... 126, both edges included.
TYPED_TEST(FilmstripControlTest, HitBoxIncludesBothEdges) {
  TypeParam::set_geometry(this->control, {44, 100, 25, 26, 25, 26, 5, 5, 2, 0, 18});
  const struct {
    int x, y;
    bool hit;
  } cases[] = {{27, 100, true},  {52, 126, true},  {27, 126, true}, {52, 100, true}, {40, 113, true},
               {26, 100, false}, {53, 100, false}, {27, 99, false}, {27, 127, false}};
  for (const auto& c : cases) EXPECT_EQ(TypeParam::hit(this->control, c.x, c.y), c.hit) << c.x << "," << c.y;
  EXPECT_EQ(TypeParam::update_x(this->control), 44 - 12 - 5);
  EXPECT_EQ(TypeParam::update_y(this->control), 100 - 13 - 5);
}

TYPED_TEST(FilmstripControlTest, QueueAndInvalidAreaAreTheImageRectangle) {
  this->make(2);
  int x, y, w, h;
  this->control.get_invalid_area(&x, &y, &w, &h);
  EXPECT_EQ(x, 20);
  EXPECT_EQ(y, 30);
  EXPECT_EQ(w, 20);
  EXPECT_EQ(h, 10);
  TypeParam::queue(this->control, 7);
  ASSERT_EQ(this->engine.standin_queue_count, 1);
  const auto& q = this->engine.standin_queued[0];
  EXPECT_EQ((std::array<int, 5>{q.window, q.x, q.y, q.width, q.height}), (std::array<int, 5>{7, 20, 30, 20, 10}));
}

// Erasing copies the panel's rectangle (panel coordinates) to the image
// rectangle (target coordinates).
TYPED_TEST(FilmstripControlTest, UndrawRestoresThePanel) {
  this->make(2);
  this->panel.set(20, 25, {1, 2, 3, 255});
  TypeParam::draw(this->control, this->target.p);
  TypeParam::undraw(this->control, this->target.p);
  EXPECT_EQ(this->at_image(0, 0), (Rgba{1, 2, 3, 255}));
  EXPECT_EQ(this->at_image(19, 9), kPanel);
  EXPECT_EQ(this->target.at(19, 30), (Rgba{0, 0, 0, 255}));  // outside: untouched
}

// The three-position strip is narrower than its controls (85 / 86): the
// column the strip lacks is left alone, nothing is read past the image.
TYPED_TEST(FilmstripControlTest, NarrowStripLeavesTheMissingColumn) {
  this->make(3, 20, 25, 19);
  TypeParam::set_value(this->control, 99.0f);
  TypeParam::redraw(this->control, this->target.p);
  EXPECT_EQ(rgb(this->at_image(18, 2)), drawn(2, 18, 2));
  EXPECT_EQ(this->at_image(19, 2), kPanel);
}

// Controls hanging over any edge of the target draw the part inside, from
// the matching source pixels, and nothing outside.
TYPED_TEST(FilmstripControlTest, RectanglesAtTheEdgesAreClipped) {
  const struct {
    int left, top;  // image corner in the panel
    int tx, ty;     // a target pixel inside
  } cases[] = {{-5, -8, 0, 0}, {90, 80, 99, 89}, {-19, 79, 0, 89}, {99, -14, 99, 0}};
  for (const auto& c : cases) {
    this->make(2, c.left, c.top);
    TypeParam::set_value(this->control, 99.0f);
    TypeParam::undraw(this->control, this->target.p);
    TypeParam::draw(this->control, this->target.p);
    EXPECT_EQ(rgb(this->target.at(c.tx, c.ty)), drawn(1, c.tx - c.left, c.ty - (c.top + 5))) << c.left << "," << c.top;
  }
}

TYPED_TEST(FilmstripControlTest, NullImagesDrawNothing) {
  TypeParam::set_geometry(this->control, {30, 30, 20, 10, 20, 10, 0, 0, 2, 0, 5});
  const auto before = this->target.bytes();
  TypeParam::redraw(this->control, this->target.p);
  EXPECT_EQ(this->target.bytes(), before);
}

// ---- Latching button and lamp ---------------------------------------------

template <class A>
using ToggleTest = FilmstripControlTest<A>;
using ToggleAdapters = ::testing::Types<ButtonAdapter, LampAdapter>;
TYPED_TEST_SUITE(ToggleTest, ToggleAdapters);

TYPED_TEST(ToggleTest, ToggleAtFifty) {
  const struct {
    float from, to;
  } cases[] = {{49.0f, 99.0f}, {49.99f, 99.0f}, {50.0f, 0.0f}, {99.0f, 0.0f}, {0.0f, 99.0f}};
  for (const auto& c : cases) {
    TypeParam::set_value(this->control, c.from);
    TypeParam::toggle(this->control);
    EXPECT_EQ(TypeParam::get_value(this->control), c.to) << c.from;
  }
}

// Buttons and lamps redraw every time, erasing first.
TYPED_TEST(ToggleTest, RedrawAlwaysErasesAndDraws) {
  this->make(2);
  TypeParam::set_value(this->control, 99.0f);
  EXPECT_TRUE(TypeParam::redraw(this->control, this->target.p));
  this->target.set(25, 32, {9, 9, 9, 255});
  EXPECT_TRUE(TypeParam::redraw(this->control, this->target.p));
  EXPECT_EQ(rgb(this->at_image(5, 2)), drawn(1, 5, 2));
}

// ---- Rotary control --------------------------------------------------------

struct RotaryTest : FilmstripControlTest<RotaryAdapter> {
  CRotaryControlObject& knob = control;
  void drag(int d) { knob.update_rotary_control_value(0, d); }
};

TEST_F(RotaryTest, RedrawOnlyOnAFrameChange) {
  make(21);
  knob.set_rotary_control_value(10.0f);
  EXPECT_TRUE(knob.redraw_rotary_control(target.p));
  target.set(25, 32, {9, 9, 9, 255});
  EXPECT_FALSE(knob.redraw_rotary_control(target.p));
  knob.set_rotary_control_value(14.0f);  // still frame 2
  EXPECT_FALSE(knob.redraw_rotary_control(target.p));
  EXPECT_EQ(target.at(25, 32), (Rgba{9, 9, 9, 255}));
  knob.set_rotary_control_value(15.0f);  // frame 3
  EXPECT_TRUE(knob.redraw_rotary_control(target.p));
  EXPECT_EQ(rgb(at_image(5, 2)), drawn(3, 5, 2));
  // A plain draw also counts as the last drawn frame.
  knob.set_rotary_control_value(50.0f);
  knob.draw_rotary_control(target.p);
  EXPECT_FALSE(knob.redraw_rotary_control(target.p));
}

TEST_F(RotaryTest, SwitchReportsTheValueOfItsFrame) {
  const struct {
    int nframes;
    float value, reported;
  } cases[] = {{3, 49.5f, 49.5f},
               {3, 60.0f, 49.5f},
               {3, 99.0f, 99.0f},
               {3, 10.0f, 0.0f},
               {6, 40.0f, 39.6f},
               // Fewer than two frames: nothing to snap between, the value stays.
               {1, 60.0f, 60.0f},
               {0, 60.0f, 60.0f}};
  knob.set_control_is_switch(true);
  for (const auto& c : cases) {
    knob.set_rotary_control_nframes(c.nframes);
    knob.set_rotary_control_value(c.value);
    EXPECT_FLOAT_EQ(knob.get_rotary_control_value(), c.reported) << c.nframes << " frames at " << c.value;
  }
  knob.set_control_is_switch(false);
  knob.set_rotary_control_nframes(3);
  knob.set_rotary_control_value(60.0f);
  EXPECT_EQ(knob.get_rotary_control_value(), 60.0f);
}

TEST_F(RotaryTest, WheelStepsOneFrame) {
  const struct {
    int nframes;
    float from;
    int step;
    float to;
  } cases[] = {{21, 0.0f, 1, 4.95f},
               {21, 0.0f, 2, 0.0f},
               {21, 0.0f, -1, 0.0f},
               {21, 99.0f, 1, 99.0f},
               {21, 29.7f, -1, 24.75f},
               {21, 30.0f, 0, 29.7f},
               {21, 50.0f, -7, 50.0f},
               {3, 64.0f, 1, 99.0f},
               // Fewer than two frames: no division by zero, the value stays.
               {1, 30.0f, 1, 30.0f},
               {0, 30.0f, -1, 30.0f}};
  for (const auto& c : cases) {
    knob.set_rotary_control_nframes(c.nframes);
    knob.set_rotary_control_value(c.from);
    knob.step_control(c.step);
    EXPECT_FLOAT_EQ(knob.get_rotary_control_value(), c.to) << c.nframes << " " << c.from << " " << c.step;
  }
}

// Inertia 0.25: a steady drag of 8 moves 2, 3.5, 4.625, ... approaching 8; a
// slower movement is followed at once; a change of direction stops the knob.
TEST_F(RotaryTest, DragWithInertia) {
  make(39);
  knob.set_rotary_control_value(10.0f);
  const struct {
    int delta;
    float value;
  } steps[] = {{8, 12.0f},     {8, 15.5f},      {8, 20.125f},    {8, 25.59375f}, {3, 28.59375f},
               {0, 28.59375f}, {-8, 26.59375f}, {-8, 23.09375f}, {2, 23.59375f}};
  for (const auto& s : steps) {
    drag(s.delta);
    EXPECT_FLOAT_EQ(knob.get_rotary_control_value(), s.value) << "after " << s.delta;
  }
}

TEST_F(RotaryTest, DragClampsAndRestartsFromRestOnAHit) {
  make(39);
  knob.set_rotary_control_value(98.0f);
  drag(8);
  drag(8);
  EXPECT_EQ(knob.get_rotary_control_value(), 99.0f);
  knob.set_rotary_control_value(50.0f);
  EXPECT_TRUE(knob.test_rotary_control_clicked(30, 30));
  drag(8);
  EXPECT_FLOAT_EQ(knob.get_rotary_control_value(), 52.0f);  // from rest again
  EXPECT_FALSE(knob.test_rotary_control_clicked(0, 0));
  drag(8);
  EXPECT_FLOAT_EQ(knob.get_rotary_control_value(), 55.5f);  // a miss keeps the velocity
  knob.set_rotary_control_value(0.0f);
  drag(-8);
  EXPECT_EQ(knob.get_rotary_control_value(), 0.0f);
}

TEST_F(RotaryTest, DragWithoutInertiaFollowsAtOnce) {
  make(6);
  knob.enable_inertia(false);
  knob.set_rotary_control_value(10.0f);
  drag(8);
  EXPECT_EQ(knob.get_rotary_control_value(), 18.0f);
  drag(-3);
  EXPECT_EQ(knob.get_rotary_control_value(), 15.0f);
}

// On the detent frame the velocity drops to 1 % before smoothing, so a
// slow drag lingers there.
TEST_F(RotaryTest, DetentCapturesTheDrag) {
  make(21);
  knob.set_detent_value(50.0f);  // frame 10
  knob.set_rotary_control_value(48.0f);
  EXPECT_TRUE(knob.get_detent_flag());
  EXPECT_TRUE(knob.test_rotary_control_clicked(30, 30));
  drag(8);
  EXPECT_FLOAT_EQ(knob.get_rotary_control_value(), 50.0f);
  drag(8);  // velocity 2 -> 0.02 on the detent, then (8 - 0.02) x 0.25 + 0.02
  EXPECT_FLOAT_EQ(knob.get_rotary_control_value(), 52.015f);
  drag(8);  // frame 10 still (52.015 / 100 x 21 = 10.9): held again
  EXPECT_NEAR(knob.get_rotary_control_value(), 54.0301f, 1e-3);
  // Without a detent the same drag runs away: 2, 3.5, 4.625.
  knob.set_detent_value(0.0f);
  knob.set_rotary_control_value(48.0f);
  knob.test_rotary_control_clicked(30, 30);
  drag(8);
  drag(8);
  EXPECT_FLOAT_EQ(knob.get_rotary_control_value(), 53.5f);
}

// The panel's nine rotary controls at their table geometry.
TEST(RotaryLayout, TableGeometryGivesTheUpdateCorner) {
  AFX_engine engine;
  for (const kd19_control_layout& l : kd19_rotary_layouts) {
    CRotaryControlObject knob(&engine);
    RotaryAdapter::set_geometry(knob, {l.pos_x, l.pos_y, l.size_x, l.size_y, l.focus_x, l.focus_y, l.pad_left,
                                       l.pad_top, l.nframes, l.offset_x, l.offset_y});
    EXPECT_EQ(knob.get_rotary_control_update_x(), l.pos_x - l.size_x / 2) << l.name;
    EXPECT_EQ(knob.get_rotary_control_update_y(), l.pos_y - l.size_y / 2) << l.name;
    EXPECT_TRUE(knob.test_rotary_control_clicked(l.pos_x + l.focus_x / 2, l.pos_y + 18 + l.focus_y / 2)) << l.name;
    EXPECT_FALSE(knob.test_rotary_control_clicked(l.pos_x + l.focus_x / 2 + 1, l.pos_y + 18)) << l.name;
  }
}

}  // namespace
