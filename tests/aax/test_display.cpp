// Texts the host shows for the switch and knob parameters, at the edges of
// each switch position and at the width limits of the threshold text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "AAX_CString.h"
#include "KD19_DisplayDelegates.h"

namespace {

// A quiet NaN: the gain and meter-selection switches show it as their lowest position ("-20 dB",
// "Bal"), and the threshold shows it as "0.00".
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// One expectation: a normalized value and the exact text the delegate must write for it.
struct TextCase {
  float v;
  const char* text;
};

// Both forms give the same text for a switch, whatever the width.
void expect_switch_texts(const AAX_IDisplayDelegate<float>& d, const TextCase* cases, size_t n) {
  // Each case is checked through the two-argument form, then through the sized form at widths -1,
  // 0, 2 and 32. A width of 2 is shorter than most switch texts, yet the text must come back
  // whole, never cut to fit.
  for (size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(cases[i].v);
    // The string starts as "stale", so a call that returned true without writing would fail the
    // comparison below.
    AAX_CString s("stale");
    EXPECT_TRUE(d.ValueToString(cases[i].v, &s));
    EXPECT_STREQ(s.Get(), cases[i].text);
    for (int32_t width : {-1, 0, 2, 32}) {
      AAX_CString sized("stale");
      EXPECT_TRUE(d.ValueToString(cases[i].v, width, &sized));
      EXPECT_STREQ(sized.Get(), cases[i].text);
    }
  }
}

TEST(AaxDisplay, GainNamesTheSwitchStep) {
  const TextCase cases[] = {
      {1.0f, "0 dB"},   {0.0f, "-20 dB"}, {0.3f, "-14 dB"}, {0.95f, "-1 dB"},
      {0.5f, "-10 dB"}, {1.02f, "01 dB"}, {kNaN, "-20 dB"},
  };
  expect_switch_texts(KD19_GainDisplayDelegate<float, 2, 0>(), cases, std::size(cases));
}

// Switch edges: meter selection reads "Bal" up to 0.33, "Zero" from 0.34, and "Bal" again at
// exactly 1.0. Mode has positions at 0, 0.5 and 1. The time constant reads "TC 3" at both 0.34 and
// 0.5. Values outside [0, 1] give "[---]".
TEST(AaxDisplay, MeterSelectionModeAndTimeConstant) {
  const TextCase mtrsel[] = {
      {0.0f, "Bal"}, {0.33f, "Bal"},   {0.34f, "Zero"},  {0.5f, "Zero"},
      {1.0f, "Bal"}, {1.02f, "[---]"}, {-0.5f, "[---]"}, {kNaN, "Bal"},
  };
  expect_switch_texts(KD19_MtrSelDisplayDelegate<float, 2, 0>(), mtrsel, std::size(mtrsel));

  const TextCase mode[] = {{0.0f, "L / R"}, {0.5f, "Linked"}, {1.0f, "Lat / Vrt"}, {2.0f, "[---]"}};
  expect_switch_texts(KD19_ModeDisplayDelegate<float, 2, 0>(), mode, std::size(mode));

  const TextCase tc[] = {{0.0f, "TC 1"}, {0.34f, "TC 3"}, {0.5f, "TC 3"}, {1.0f, "TC 6"}, {1.02f, "[---]"}};
  expect_switch_texts(KD19_TCDisplayDelegate<float, 2, 0>(), tc, std::size(tc));
}

// The threshold shows ten times the value with two decimals. Unlike the switches, its sized form
// cuts from the right without rounding ("10.00" becomes "1" at width 1). It drops a trailing point
// rather than end with one ("5" at width 2, not "5."), and gives an empty text at width 0 or less.
TEST(AaxDisplay, ThresholdTextAndWidthLimits) {
  KD19_GenDisplayDelegate<float, 2, 0> d;
  const TextCase plain[] = {{0.5f, "5.00"}, {0.25f, "2.50"}, {1.0f, "10.00"}, {0.0f, "0.00"}, {kNaN, "0.00"}};
  for (const TextCase& k : plain) {
    SCOPED_TRACE(k.v);
    AAX_CString s("stale");
    EXPECT_TRUE(d.ValueToString(k.v, &s));
    EXPECT_STREQ(s.Get(), k.text);
  }

  struct SizedCase {
    float v;
    int32_t width;
    const char* text;
  };
  const SizedCase sized[] = {
      {0.5f, 10, "5.00"}, {0.5f, 4, "5.00"},  {0.5f, 3, "5.0"},  {0.5f, 2, "5"},  {0.5f, 1, "5"},  {0.5f, 0, ""},
      {0.5f, -1, ""},     {1.0f, 5, "10.00"}, {1.0f, 4, "10.0"}, {1.0f, 3, "10"}, {1.0f, 2, "10"}, {1.0f, 1, "1"},
  };
  for (const SizedCase& k : sized) {
    SCOPED_TRACE(testing::Message() << k.v << " in " << k.width);
    AAX_CString s("stale");
    EXPECT_TRUE(d.ValueToString(k.v, k.width, &s));
    EXPECT_STREQ(s.Get(), k.text);
  }
}

// For each delegate, the text of 0.7 cannot be parsed back, null outputs are refused, and a clone
// keeps both the dynamic type and the text.
TEST(AaxDisplay, TextIsNeverReadBackAndClonesMatch) {
  std::unique_ptr<AAX_IDisplayDelegate<float>> delegates[] = {
      std::make_unique<KD19_GainDisplayDelegate<float, 2, 0>>(),
      std::make_unique<KD19_MtrSelDisplayDelegate<float, 2, 0>>(),
      std::make_unique<KD19_ModeDisplayDelegate<float, 2, 0>>(),
      std::make_unique<KD19_TCDisplayDelegate<float, 2, 0>>(),
      std::make_unique<KD19_GenDisplayDelegate<float, 2, 0>>(),
  };
  for (const auto& d : delegates) {
    AAX_CString text;
    ASSERT_TRUE(d->ValueToString(0.7f, &text));
    // v starts at 0.5, so the check below shows that a refused parse still writes 0.
    float v = 0.5f;
    EXPECT_FALSE(d->StringToValue(text, &v));
    EXPECT_EQ(v, 0.0f);
    EXPECT_FALSE(d->StringToValue(text, nullptr));
    EXPECT_FALSE(d->ValueToString(0.7f, nullptr));
    EXPECT_FALSE(d->ValueToString(0.7f, 8, nullptr));

    // Clone hands over a new object, owned here by the unique_ptr. typeid on the dereferenced
    // pointer compares the dynamic types.
    std::unique_ptr<AAX_IDisplayDelegate<float>> copy(d->Clone());
    AAX_CString copied;
    ASSERT_TRUE(copy->ValueToString(0.7f, &copied));
    EXPECT_EQ(copied, text);
    EXPECT_EQ(typeid(*copy), typeid(*d));
  }
}

}  // namespace
