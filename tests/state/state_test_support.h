// What the tests that run the program share: the state file of a program
// that kept its start-up settings, byte for byte, reading a file whole, and
// a session manager's save-and-quit.
#pragma once

#include "jack_server.h"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <jack/jack.h>
#include <jack/session.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

// The state file of a fresh program, byte for byte.
inline const char* const default_state_text =
    "<!-- Plugin Preset File -->\n"
    "<preset>\n"
    "    <name>KD19_compressor</name>\n"
    "    <type>QuillmarDSP-JACK</type>\n"
    "    <plugin>KD19</plugin>\n"
    "    <parameter>\n"
    "        <name>meter_sel_left</name>\n"
    "        <value>0.64646</value>\n"
    "    </parameter>\n"
    "    <parameter>\n"
    "        <name>meter_sel_right</name>\n"
    "        <value>0.64646</value>\n"
    "    </parameter>\n"
    "    <parameter>\n"
    "        <name>input_gain_left</name>\n"
    "        <value>0.30000</value>\n"
    "    </parameter>\n"
    "    <parameter>\n"
    "        <name>input_gain_right</name>\n"
    "        <value>0.30000</value>\n"
    "    </parameter>\n"
    "    <parameter>\n"
    "        <name>threshold_left</name>\n"
    "        <value>0.00000</value>\n"
    "    </parameter>\n"
    "    <parameter>\n"
    "        <name>threshold_right</name>\n"
    "        <value>0.00000</value>\n"
    "    </parameter>\n"
    "    <parameter>\n"
    "        <name>time_const_left</name>\n"
    "        <value>0.00000</value>\n"
    "    </parameter>\n"
    "    <parameter>\n"
    "        <name>time_const_right</name>\n"
    "        <value>0.00000</value>\n"
    "    </parameter>\n"
    "    <parameter>\n"
    "        <name>mode</name>\n"
    "        <value>0.64646</value>\n"
    "    </parameter>\n"
    "    <parameter>\n"
    "        <name>bypass_switch</name>\n"
    "        <value>1.00000</value>\n"
    "    </parameter>\n"
    "</preset>\n";

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Sends KD19 a save-and-quit event; false when no reply list came back.
inline bool session_save_and_quit(jack_client_t* control, const std::filesystem::path& dir) {
  const std::string path = dir.string() + "/";
  jack_session_command_t* replies = jack_session_notify(control, "KD19", JackSessionSaveAndQuit, path.c_str());
  if (replies == nullptr) return false;
  jack_session_commands_free(replies);
  return true;
}
