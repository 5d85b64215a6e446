// The core's warning for a rate the model does not hold at, as each adapter
// gives it: once for every change of the host's rate to such a rate (as the
// JACK program warns for its server's rate), never for a rate the model holds
// at, and not again when a host sets the same rate at its next start of
// processing. Which rates are outside is the core's own answer
// (kd_usable_rate), so whatever range it declares is the range tested.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "kd_records.h"

namespace kd19test {

// How many warnings a stretch of standard error holds.
inline int rate_warnings(const std::string& log) {
  int n = 0;
  for (auto at = log.find("*** WARNING *** KD19: "); at != std::string::npos;
       at = log.find("*** WARNING *** KD19: ", at + 1))
    ++n;
  return n;
}

inline bool rate_outside_the_model(float rate) { return !(kd_usable_rate(rate) == rate); }

// Calls set_rate for each rate of a host's sequence three times, as a host
// that sets its rate up again at every start of processing, and expects a
// warning only where the rate changed to one outside the model. The adapter
// must be fresh, at a rate the model holds at.
inline void expect_a_warning_per_change_to_an_outside_rate(const std::function<void(float)>& set_rate) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float below = kd_min_rate * 0.5f, above = kd_max_rate * 2.0f;
  const float rates[] = {48000.0f, below, above,  96000.0f,    below,       0.0f,
                         nan,      4.0f,  1.0e9f, kd_min_rate, kd_max_rate, 44100.0f};
  float before = 48000.0f;
  for (const float rate : rates) {
    for (int again = 0; again < 3; ++again) {
      SCOPED_TRACE(testing::Message() << "rate " << rate << ", time " << again + 1);
      testing::internal::CaptureStderr();
      set_rate(rate);
      const std::string log = testing::internal::GetCapturedStderr();
      EXPECT_EQ(rate_warnings(log), again == 0 && kd_rate_changed(before, rate) && rate_outside_the_model(rate) ? 1 : 0)
          << log;
    }
    before = rate;
  }
}

}  // namespace kd19test
