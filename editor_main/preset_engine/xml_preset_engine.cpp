/*
 * Keeps parallel lists of parameter keys and float values, together with a preset identity (name,
 * type, plugin) and an accepted value range, and turns them into a preset XML document or reads
 * one back. A save builds the text from `count` keys and values, has tinyxml2 parse and reprint
 * it, then hands it to a `Kd19SaveTarget`. A load parses the file, requires the identity to match
 * the engine's own, checks every value against the range, and only then swaps the new values in.
 * Failed lookups, saves and loads all report through the shared `error` flag.
 */
#include "xml_preset_engine.h"

#include "preset_file_io.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <tinyxml2.h>

namespace {

// The document is assembled in a buffer of this size; a longer one fails the
// save rather than being cut.
constexpr std::size_t preset_text_capacity = 10000;
// Room for one printed value and its terminator.
constexpr std::size_t value_text_capacity = 20;

const char* text_or_empty(const char* s) { return s != nullptr ? s : ""; }

// Writes fixed notation with five decimals into the first 19 bytes, keeping the last byte for the
// terminator; for example 0.64646f gives "0.64646". A value too large for 19 characters makes
// to_chars report an error, so the save is refused rather than truncated.
bool format_value(float value, char (&out)[value_text_capacity]) {
  if (!std::isfinite(value)) return false;  // would be written as a text that no reader accepts
  auto r = std::to_chars(out, out + value_text_capacity - 1, static_cast<double>(value), std::chars_format::fixed, 5);
  if (r.ec != std::errc()) return false;
  *r.ptr = '\0';
  return true;
}

// The whole text must be one number in C notation (what strtod reads in the C
// locale, hexadecimal included); the caller checks the range.
bool parse_value(const char* text, float& value) {
  const char* first = text;
  const char* last = text + std::strlen(text);
  bool negative = false;
  // The sign is taken off here so that a hexadecimal prefix can be found after it, as in
  // "-0x1p-1".
  if (first != last && (*first == '+' || *first == '-')) {
    negative = *first == '-';
    ++first;
  }
  std::chars_format format = std::chars_format::general;
  // from_chars in hex mode reads no "0x" prefix, so it is skipped by hand; a bare "0x" is too
  // short to qualify and then fails as a general number.
  if (last - first > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X')) {
    format = std::chars_format::hex;
    first += 2;
  }
  // from_chars takes a minus sign of its own; one sign is all a number has.
  if (first == last || *first == '+' || *first == '-') return false;
  double parsed = 0.0;
  auto r = std::from_chars(first, last, parsed, format);
  // Trailing text is refused as well: "0.5abc" stops at 'a' and fails.
  if (r.ec != std::errc() || r.ptr != last) return false;
  value = static_cast<float>(negative ? -parsed : parsed);
  // strtod-style "inf" and "nan" parse but are refused here, as is a finite double that overflows
  // to infinity as a float.
  return std::isfinite(value);
}

const char* child_text(const tinyxml2::XMLElement* parent, const char* tag) {
  const tinyxml2::XMLElement* child = parent->FirstChildElement(tag);
  // Null when the child is missing or has no text, which callers treat as a malformed preset.
  return child != nullptr ? child->GetText() : nullptr;
}

}  // namespace

// With both range limits at zero, a load accepts only zero values until `set_min_value` and
// `set_max_value` are called.
XML_preset_engine::XML_preset_engine() : count(0), max_value(0.0f), min_value(0.0f), error(false), verbose(false) {}

XML_preset_engine::~XML_preset_engine() = default;

void XML_preset_engine::set_name(const char* s) { name = text_or_empty(s); }
void XML_preset_engine::set_type(const char* s) { type = text_or_empty(s); }
void XML_preset_engine::set_plugin(const char* s) { plugin = text_or_empty(s); }
void XML_preset_engine::set_max_value(float value) { max_value = value; }
void XML_preset_engine::set_min_value(float value) { min_value = value; }
void XML_preset_engine::set_verbose(bool v) { verbose = v; }
void XML_preset_engine::clear_error() { error = false; }
bool XML_preset_engine::get_error() const { return error; }
int XML_preset_engine::get_count() const { return count; }

void XML_preset_engine::add_parameter(const char* key, float value) {
  // Duplicate keys are stored; lookups always find the first one.
  keys.emplace_back(text_or_empty(key));
  values.push_back(value);
  count = static_cast<int32_t>(values.size());
}

int XML_preset_engine::lookup(const std::vector<std::string>& list, const char* key) {
  if (key != nullptr) {
    // Only the first `count` entries are searched, even for a list the caller passes in, so a
    // longer list's tail is never matched.
    std::size_t n = std::min(list.size(), static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < n; ++i)
      if (std::strcmp(list[i].c_str(), key) == 0) return static_cast<int>(i);
  }
  // Both a null key and a missing one set the sticky error flag; nothing here clears it.
  error = true;
  return -1;
}

int XML_preset_engine::find_parameter_index(const char* key) { return lookup(keys, key); }

void XML_preset_engine::store(const char* key, float value, const char* failure_message) {
  int index = find_parameter_index(key);
  if (index < 0) {
    if (verbose) std::fputs(failure_message, stdout);
    return;
  }
  values[static_cast<std::size_t>(index)] = value;
}

// A failed lookup returns 0.0f, which looks like a stored zero; only the error flag tells the two
// apart.
float XML_preset_engine::fetch(const char* key, const char* failure_message) {
  int index = find_parameter_index(key);
  if (index < 0) {
    if (verbose) std::fputs(failure_message, stdout);
    return 0.0f;
  }
  return values[static_cast<std::size_t>(index)];
}

void XML_preset_engine::set_parameter(const char* key, float value) {
  store(key, value, "XML preset_engine: set parameter - failed c_str parameter lookup\n");
}

void XML_preset_engine::set_parameter(const std::string& key, float value) {
  store(key.c_str(), value, "XML preset_engine: set parameter - failed string parameter lookup\n");
}

float XML_preset_engine::get_parameter(const char* key) {
  return fetch(key, "XML preset_engine: get parameter - failed c_str parameter lookup\n");
}

float XML_preset_engine::get_parameter(const std::string& key) {
  return fetch(key.c_str(), "XML preset_engine: get parameter - failed string parameter lookup\n");
}

void XML_preset_engine::clear_values() {
  // Keys and count are kept; only the values are reset.
  for (float& v : values) v = 0.0f;
}

void XML_preset_engine::clear_parameters() {
  keys.clear();
  values.clear();
  count = 0;
}

void XML_preset_engine::remove_last_parameter() {
  if (values.empty()) return;
  keys.pop_back();
  values.pop_back();
  count = static_cast<int32_t>(values.size());
}

bool XML_preset_engine::build_preset_text(const char* preset_name, const char* preset_type, const char* preset_plugin,
                                          const std::vector<std::string>& list, const std::vector<float>& vals,
                                          std::string& out) {
  // `count` decides how many entries are written, so both lists must hold at least that many.
  std::size_t n = static_cast<std::size_t>(count);
  if (list.size() < n || vals.size() < n) return false;
  std::string text;
  text.reserve(1024);
  text += "<!-- Plugin Preset File -->\n<preset>\n";
  text += "    <name>\n";
  text += text_or_empty(preset_name);
  text += "</name>\n    <type>\n";
  text += text_or_empty(preset_type);
  text += "</type>\n    <plugin>\n";
  text += text_or_empty(preset_plugin);
  text += "</plugin>\n\n";
  for (std::size_t i = 0; i < n; ++i) {
    char number[value_text_capacity];
    if (!format_value(vals[i], number)) return false;
    text += "    <parameter>\n        <name>\n";
    text += list[i];
    text += "</name>\n        <value>\n";
    text += number;
    text += "</value>\n    </parameter>\n";
  }
  text += "</preset>\n";
  // The limit applies to the text before reprinting; a document of 10000 bytes or more fails the
  // save.
  if (text.size() >= preset_text_capacity) return false;

  // Parsing the assembled text checks it and gives the file its one layout
  // (texts without the line breaks that follow the opening tags).
  tinyxml2::XMLDocument doc(true, tinyxml2::COLLAPSE_WHITESPACE);
  if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) return false;
  tinyxml2::XMLPrinter printer;
  doc.Print(&printer);
  // CStrSize counts the terminator, hence the minus one.
  out.assign(printer.CStr(), static_cast<std::size_t>(printer.CStrSize() - 1));
  return true;
}

bool XML_preset_engine::write_preset_file(const char* path, const char* preset_name, const char* preset_type,
                                          const char* preset_plugin, const std::vector<std::string>& list,
                                          const std::vector<float>& vals) {
  std::string text;
  if (!preset_text(preset_name, preset_type, preset_plugin, list, vals, text)) return false;
  Kd19SaveTarget target;
  // Succeeds only when both the open and the replace report success.
  return target.open(path) && target.replace(text.data(), text.size());
}

bool XML_preset_engine::preset_text(const char* preset_name, const char* preset_type, const char* preset_plugin,
                                    const std::vector<std::string>& list, const std::vector<float>& vals,
                                    std::string& text) {
  if (build_preset_text(preset_name, preset_type, preset_plugin, list, vals, text)) return true;
  // The reason is set only when the text cannot be built, not when the target fails.
  kd19_set_write_failure_reason("a value cannot be written as a preset");
  return false;
}

void XML_preset_engine::save_preset(const char* path) {
  // A successful save clears the error flag, unlike a failed lookup, which only sets it.
  error = !write_preset_file(path, name.c_str(), type.c_str(), plugin.c_str(), keys, values);
}

void XML_preset_engine::save_preset_to(Kd19SaveTarget& target) {
  std::string text;
  error = !preset_text(name.c_str(), type.c_str(), plugin.c_str(), keys, values, text) ||
          !target.replace(text.data(), text.size());
}

bool XML_preset_engine::read_preset_buffer(const char* data, std::size_t size, const std::vector<std::string>& list,
                                           std::vector<float>& vals) {
  if (data == nullptr) return false;
  tinyxml2::XMLDocument doc(true, tinyxml2::COLLAPSE_WHITESPACE);
  if (doc.Parse(data, size) != tinyxml2::XML_SUCCESS) {
    if (verbose) std::printf("XML preset engine: file is not well-formed XML\n");
    return false;
  }
  const tinyxml2::XMLElement* preset = doc.FirstChildElement("preset");
  if (preset == nullptr) return false;
  const char* file_name = child_text(preset, "name");
  const char* file_type = child_text(preset, "type");
  const char* file_plugin = child_text(preset, "plugin");
  if (file_name == nullptr || file_type == nullptr || file_plugin == nullptr) return false;
  // Identities must match exactly after whitespace collapsing, so a preset from another plugin or
  // type is refused.
  if (name != file_name || type != file_type || plugin != file_plugin) return false;
  if (verbose) {
    std::printf("XML preset_engine: preset name %s\n", file_name);
    std::printf("XML preset_engine: preset type %s\n", file_type);
    std::printf("XML preset_engine: preset plugin %s\n", file_plugin);
  }

  // Values go to a scratch copy first: a file refused halfway changes nothing.
  std::vector<float> scratch(vals);
  const tinyxml2::XMLElement* parameter = preset->FirstChildElement("parameter");
  // A preset with no parameter elements is refused.
  if (parameter == nullptr) return false;
  // Every element after the first parameter is visited, whatever its tag, and each must have name
  // and value children.
  for (; parameter != nullptr; parameter = parameter->NextSiblingElement()) {
    const char* key = child_text(parameter, "name");
    const char* text = child_text(parameter, "value");
    if (key == nullptr || text == nullptr) return false;
    float value = 0.0f;
    if (!parse_value(text, value)) {
      if (verbose) std::printf("XML preset engine: value is not a finite number\n");
      return false;
    }
    // Example: with min 0 and max 1, a value of "0x1p-1" (0.5) is accepted, but "1.5" refuses the
    // whole file.
    if (value > max_value) {
      if (verbose) std::printf("XML preset engine: value exceeded maximum allowed\n");
      return false;
    }
    if (value < min_value) {
      if (verbose) std::printf("XML preset engine: value exceeded minimum allowed\n");
      return false;
    }
    // An unknown key refuses the file and also sets the error flag through `lookup`.
    int index = lookup(list, key);
    if (index < 0 || static_cast<std::size_t>(index) >= scratch.size()) return false;
    scratch[static_cast<std::size_t>(index)] = value;
  }
  vals.swap(scratch);
  return true;
}

bool XML_preset_engine::read_preset_file(const char* path, const std::vector<std::string>& list,
                                         std::vector<float>& vals) {
  std::string data;
  // Anything that is not a regular file, or is larger than the size limit, is refused before
  // parsing.
  if (!kd19_read_regular_file(path, kd19_settings_file_max_bytes, data)) {
    if (verbose) std::printf("XML preset engine: cannot read the file as a regular file of at most 64 KiB\n");
    return false;
  }
  return read_preset_buffer(data.data(), data.size(), list, vals);
}

void XML_preset_engine::load_preset(const char* path) { error = !read_preset_file(path, keys, values); }
