// libFuzzer target for the preset reader: any bytes either leave the values
// untouched or yield values within the accepted range, which then survive a
// write and a second read (the printed five decimals plus float rounding).
#include "program_presets.h"
#include "xml_preset_engine.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Setup {
  Setup() {
    kd19_configure_preset_engine(engine);
    for (const char* key : kd19_preset_keys) keys.emplace_back(key);
  }
  XML_preset_engine engine;
  std::vector<std::string> keys;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Setup s;
  const std::vector<float> seed(s.keys.size(), 0.25f);
  std::vector<float> values = seed;
  bool accepted = s.engine.read_preset_buffer(reinterpret_cast<const char*>(data), size, s.keys, values);
  if (!accepted) {
    if (values != seed) std::abort();  // a refused document changed values
    return 0;
  }
  for (float v : values)
    if (!std::isfinite(v) || v < 0.0f || v > 99.0f) std::abort();
  std::string text;
  if (!s.engine.build_preset_text(kd19_preset_name, kd19_preset_type, kd19_preset_plugin, s.keys, values, text))
    std::abort();
  std::vector<float> again(s.keys.size(), 0.0f);
  if (!s.engine.read_preset_buffer(text.data(), text.size(), s.keys, again)) std::abort();
  for (std::size_t i = 0; i < values.size(); ++i)
    if (std::fabs(values[i] - again[i]) > 0.00001f) std::abort();
  return 0;
}
