#include "state_stream.h"

#include <bit>
#include <cstdint>

namespace kd19vst3 {

bool read_state_float(vst3::IBStream* stream, float& value) {
    unsigned char bytes[4] = {};
    vst3::int32 got = 0;
    if (stream->read(bytes, 4, &got) != vst3::kResultOk || got != 4)
        return false;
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

}  // namespace kd19vst3
