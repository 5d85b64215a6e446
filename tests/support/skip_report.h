#pragma once
// Skips that CI may not take. A prerequisite that scripts/install-deps
// installs (Ardour, sudo, generated locales, the peer plug-ins, ...) is
// missing only on a machine set up by hand: there the test skips, naming it;
// under CI (CI=true, as .ci/run sets) the test fails instead, since a skip
// exits 0 and would report an end-to-end check as passed that never ran.
// What the machine cannot do (no root, no mount namespaces in a container)
// stays a plain GTEST_SKIP with its reason. skip_report.cpp lists every skip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

inline bool kd19_under_ci() {
  const char* ci = std::getenv("CI");
  return ci && std::strcmp(ci, "true") == 0;
}

inline std::string kd19_skip_message(const std::string& reason) {
  return kd19_under_ci() ? reason + " (scripts/install-deps provides it: under CI the test may not skip)" : reason;
}

// One statement (no if / else of its own, so it nests under an unbraced if):
// GTEST_SKIP's and FAIL's own expansion with the kind of result chosen.
#define KD19_SKIP_UNLESS_CI(reason)                                                                                   \
  return ::testing::internal::AssertHelper(                                                                           \
             kd19_under_ci() ? ::testing::TestPartResult::kFatalFailure : ::testing::TestPartResult::kSkip, __FILE__, \
             __LINE__, kd19_skip_message(reason).c_str()) = ::testing::Message()
