/*
 * Reads and writes the component state one 4-byte little-endian float at a time.
 * read_component_state reads 12 required floats and an optional 13th, then checks every setting.
 */
#include "state_stream.h"

#include <bit>
#include <cstdint>

#include "plug_params.h"

namespace kd19vst3 {

bool read_state_float(vst3::IBStream* stream, float& value) {
  unsigned char bytes[4] = {};
  vst3::int32 got = 0;
  if (stream->read(bytes, 4, &got) != vst3::kResultOk || got != 4) return false;
  // Byte 0 is the lowest, so the bytes 00 00 80 3F give 0x3F800000, which becomes 1.0f.
  std::uint32_t bits = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                       static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
  value = std::bit_cast<float>(bits);
  return true;
}

bool write_state_float(vst3::IBStream* stream, float value) {
  std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  unsigned char bytes[4] = {static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
                            static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 24)};
  vst3::int32 put = 0;
  return stream->write(bytes, 4, &put) == vst3::kResultOk && put == 4;
}

bool read_component_state(vst3::IBStream* stream, ComponentState& state, const vst3::FObject& reader) {
  for (int i = 0; i < kRequiredStateFloats; ++i)
    if (reader.host_closed() || !read_state_float(stream, state.values[i])) return false;
  // A 13th float that cannot be read is not an error: the host bypass then reads as 0.
  state.has_host_bypass = !reader.host_closed() && read_state_float(stream, state.values[kRequiredStateFloats]);
  // A close by the host during the optional read refuses the state, even after all 12 floats were
  // read.
  if (reader.host_closed()) return false;
  if (!state.has_host_bypass) state.values[kRequiredStateFloats] = 0.0f;
  for (int i = 0; i < kStateFloats; ++i) {
    float& v = state.values[i];
    if (i == kTagMeterL || i == kTagMeterR) {
      // By its bits: a signalling NaN from a stored state raises the
      // invalid-operation exception in any comparison, and the host's traps
      // may be unmasked here.
      if (kd_is_nan(v)) v = 0.0f;
    } else if (!is_normalized(v)) {
      // A single bad setting refuses the whole state. Values already stored in `state` remain
      // there and must not be used.
      return false;
    }
  }
  return true;
}

}  // namespace kd19vst3
