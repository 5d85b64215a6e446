// The current program of a program that has no front panel: one program
// record kept by the host, saved and loaded through the same preset files as
// the editor's, and applied to the core the way the editor sends its values.
#pragma once

#include "host_parameters.h"
#include "plug_program.h"
#include "state_file.h"
#include "xml_preset_engine.h"

class CProgramState final : public CStateFileTarget {
public:
  CProgramState(host_callback_t callback, void* user_data);

  bool save_preset_file(const char* path) override;
  // All ten values or none; keys the file leaves out keep their values.
  bool load_preset_file(const char* path) override;

  const CPlugProgram& program() const { return program_; }

private:
  // Parameters 0 ... 8, then the effect switch (parameter 11), as host values.
  void send_program();

  host_callback_t callback_;
  void* user_data_;
  CPlugProgram program_;
  XML_preset_engine engine_;
};
