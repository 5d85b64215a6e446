// Keyed float parameters with an identity (name, type, plugin) and an accepted
// range, written to and read from small XML preset files.
//
// File shape (also the JACK application's state file):
//
//   <!-- Plugin Preset File -->
//   <preset>
//       <name>KD19_compressor</name>
//       <type>QuillmarDSP-JACK</type>
//       <plugin>KD19</plugin>
//       <parameter>
//           <name>meter_sel_left</name>
//           <value>0.64646</value>
//       </parameter>
//       ...
//   </preset>
//
// Numbers are written and read in the C notation whatever the process locale.
// A file is applied completely or not at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Kd19SaveTarget;

class XML_preset_engine {
public:
  XML_preset_engine();
  ~XML_preset_engine();

  void set_name(const char* name);
  void set_type(const char* type);
  void set_plugin(const char* plugin);
  void set_max_value(float value);
  void set_min_value(float value);
  void set_verbose(bool verbose);

  void clear_error();
  bool get_error() const;

  void add_parameter(const char* key, float value);
  void set_parameter(const char* key, float value);
  void set_parameter(const std::string& key, float value);
  float get_parameter(const char* key);
  float get_parameter(const std::string& key);
  int find_parameter_index(const char* key);
  int get_count() const;

  void save_preset(const char* path);
  // The same into a file already opened (and checked) by the caller.
  void save_preset_to(Kd19SaveTarget& target);
  bool write_preset_file(const char* path, const char* name, const char* type, const char* plugin,
                         const std::vector<std::string>& keys, const std::vector<float>& values);
  void load_preset(const char* path);
  bool read_preset_file(const char* path, const std::vector<std::string>& keys, std::vector<float>& values);

  // The document exactly as a save writes it; false when it cannot be built
  // (a value that is not finite or too long, an identity that breaks the XML).
  bool build_preset_text(const char* name, const char* type, const char* plugin, const std::vector<std::string>& keys,
                         const std::vector<float>& values, std::string& out);
  // Checks a document held in memory and, only when all of it is accepted,
  // stores the values it names.
  bool read_preset_buffer(const char* data, std::size_t size, const std::vector<std::string>& keys,
                          std::vector<float>& values);

  void clear_values();
  void clear_parameters();
  void remove_last_parameter();

private:
  // build_preset_text, or the failure reason set.
  bool preset_text(const char* name, const char* type, const char* plugin, const std::vector<std::string>& keys,
                   const std::vector<float>& values, std::string& text);
  int lookup(const std::vector<std::string>& keys, const char* key);
  void store(const char* key, float value, const char* failure_message);
  float fetch(const char* key, const char* failure_message);

  int32_t count;
  float max_value;
  float min_value;
  bool error;
  bool verbose;
  std::string name;
  std::string type;
  std::string plugin;
  std::vector<float> values;
  std::vector<std::string> keys;
};
