/*
 * Turns normalised host values into the texts that the AAX display delegates show. Each switch
 * maps a position from kd19_switch_position to a fixed label. The gain switch becomes a signed dB
 * figure. The threshold knob shows the host value times ten, optionally cut to the host's width.
 */
#include "KD19_DisplayDelegates.h"

#include <cstdio>

#include "KD19_Convert.h"

namespace {

// Texts of a switch by position; positions outside the table show "[---]".
void switch_text(float v, int n, const char* const* texts, AAX_CString* out) {
  int p = kd19_switch_position(n, v);
  out->Clear();
  out->Append(p >= 0 && p < n ? texts[p] : "[---]");
}

}  // namespace

void kd19_mtrsel_text(float v, AAX_CString* out) {
  static const char* const texts[] = {"Bal", "Zero", "Bal"};
  switch_text(v, 3, texts, out);
}

void kd19_mode_text(float v, AAX_CString* out) {
  static const char* const texts[] = {"L / R", "Linked", "Lat / Vrt"};
  switch_text(v, 3, texts, out);
}

void kd19_tc_text(float v, AAX_CString* out) {
  static const char* const texts[] = {"TC 1", "TC 2", "TC 3", "TC 4", "TC 5", "TC 6"};
  switch_text(v, 6, texts, out);
}

void kd19_gain_text(float v, AAX_CString* out) {
  int p = kd19_switch_position(21, v);
  char buf[24];
  // Position 20 reads 0 dB and any other position prints p - 20, so position 6 gives "-14 dB".
  if (p == 20)
    std::snprintf(buf, sizeof buf, "0 dB");
  else
    std::snprintf(buf, sizeof buf, "%02lld dB", (long long)p - 20);
  out->Clear();
  out->Append(buf);
}

void kd19_thresh_text(float v, int32_t decimals, bool sized, int32_t maxChars, AAX_CString* out) {
  float knob = kd19_host_value(v) * 10.0f;
  out->Clear();
  out->AppendNumber(knob, decimals);
  if (!sized) return;
  // Fit the host's width; a cut that ends on the point drops the point.
  uint32_t m = maxChars < 0 ? 0u : uint32_t(maxChars);
  if (out->Length() > m) out->Erase(m, out->Length() - m);
  // Example: "7.25" with maxChars 2 is cut to "7." and then to "7"; with maxChars 0 the text is
  // emptied.
  if (m > 0 && out->Length() == m && (*out)[m - 1] == '.') out->Erase(m - 1, 1);
}
