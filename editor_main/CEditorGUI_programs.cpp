// CEditorGUI: the host dispatcher, the program records and the preset
// buttons with their file browsers.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CBannerObject.h"
#include "CEditorGUI.h"
#include "CPushButtonLatchingObject.h"
#include "control_texts.h"
#include "editor_browsers.h"
#include "preset_file_io.h"
#include "program_presets.h"
#include "settings_home.h"
#include "xml_preset_engine.h"

long CEditorGUI::dispatcher(int opcode, int index, long value, void* ptr, float) {
  switch (opcode) {
    case 2:
      // The rectangle of the real window, 702 x 364 times zoom and screen
      // scale, not the panel image's 662 x 346: a host sizes the space it
      // gives the editor from this answer, and the image's rectangle would cut
      // off the strip above the panel (banner and buttons), the margins beside
      // it and all the magnification. While no window is open, the size one
      // would open at (zoom, screen scale 1), never unfilled values.
      if (!open)
        rectangle = {0, 0, static_cast<short>(zoom * 364.0f + 0.5f), static_cast<short>(zoom * 662.0f + 40.0f + 0.5f)};
      if (ptr != nullptr) *static_cast<ERect**>(ptr) = &rectangle;
      return 0;
    case 3:
      if (!open) start_editor();
      return 1;
    case 4:
      if (open) {
        stop_editor();
        open = false;
      }
      return 1;
    case 6:
      if (value < 0 || value >= program_count) return 0;
      setProgram(static_cast<int>(value));
      return 1;
    case 7:
      return current_program;
    case 8:
      if (ptr == nullptr) return 0;
      setProgramName(static_cast<const char*>(ptr));
      return 1;
    case 9:
      if (ptr == nullptr) return 0;
      getProgramName(static_cast<char*>(ptr));
      return 1;
    case 10:
      if (ptr == nullptr) return 0;
      return getProgramNameIndexed(index, static_cast<char*>(ptr)) ? 1 : 0;
    case 11:
    case 12:
    case 13:
      if (ptr == nullptr) return 0;
      std::strcpy(static_cast<char*>(ptr), opcode == 11   ? "Brakmoor Compressor"
                                           : opcode == 12 ? "QuillmarDSP"
                                                          : "KD19");
      return 1;
    case 14:
      setBypass(value == 0);
      return 1;
    default:
      return 0;
  }
}

void CEditorGUI::setProgram(int n) {
  if (programs == nullptr || n < 0 || n >= program_count) return;
  apply_host_values();
  current_program = n;
  const CPlugProgram p = programs[n];
  for (int i = 0; i < 9; ++i) send_parameter(i, p.get_value(i));
  send_parameter(11, p.get_value(9));
  for (int i = 0; i < 9; ++i) setParameter(i, p.get_value(i));
  setParameter(11, p.get_value(9));
  apply_host_values();
}

void CEditorGUI::setProgramName(const char* name) {
  if (programs != nullptr) programs[current_program].set_program_name(name);
}

bool CEditorGUI::getProgramNameIndexed(int index, char* out) {
  if (out == nullptr || programs == nullptr || index < 0 || index >= program_count || index > 4) return false;
  const char* name = programs[index].name;
  if (std::strcmp(name, "Default") == 0)
    std::snprintf(out, kd19_program_name_size, "%.20s %d", name, index + 1);
  else
    std::snprintf(out, kd19_program_name_size, "%s", name);
  return true;
}

void CEditorGUI::getProgramName(char* out) {
  if (!getProgramNameIndexed(current_program, out) && out != nullptr) out[0] = '\0';
}

void CEditorGUI::init_preset_engine() {
  if (preset_engine != nullptr) kd19_configure_preset_engine(*preset_engine);
  const char* home = kd19_settings_home();
  if (home == nullptr) return;
  char dir[4096];
  std::snprintf(dir, sizeof dir, "%s/.QuillmarDSP", home);
  struct stat st;
  if (stat(dir, &st) != 0) (void)mkdir(dir, 0777);
}

bool CEditorGUI::save_preset_file(const char* path) {
  apply_host_values();
  if (preset_engine == nullptr || programs == nullptr || path == nullptr || path[0] == '\0') return false;
  return kd19_save_program_preset(*preset_engine, programs[current_program], path);
}

bool CEditorGUI::load_preset_file(const char* path) {
  apply_host_values();
  if (preset_engine == nullptr || programs == nullptr || path == nullptr || path[0] == '\0') return false;
  CPlugProgram loaded = programs[current_program];
  if (!kd19_load_program_preset(*preset_engine, loaded, path)) return false;
  programs[current_program] = loaded;
  setProgram(current_program);
  return true;
}

void CEditorGUI::preset_result(bool failed, const char* ok_text, const char* failed_text) {
  preset_failed = failed;
  set_banner_text(failed ? failed_text : ok_text);
  if (TheTextBanner != nullptr) TheTextBanner->set_text(banner_text);
  control_redraw_text_banner();
  banner_countdown = 500;
}

void CEditorGUI::control_update_load_button() {
  if (kd19_save_browser_open(save_browser) || ThePresetButtonLOAD == nullptr) return;
  ThePresetButtonLOAD->set_pushbutton_latching_value(99.0f);
  control_redraw_load_button();
  if (!kd19_open_load_browser(load_browser)) load_cancel_handler();
}

void CEditorGUI::load_cancel_handler() {
  if (ThePresetButtonLOAD == nullptr) return;
  ThePresetButtonLOAD->set_pushbutton_latching_value(0.0f);
  control_redraw_load_button();
}

void CEditorGUI::load_ok_handler(const char* path) {
  // OK without a chosen file is a cancel: no stale result in the banner.
  if (path == nullptr || path[0] == '\0') {
    load_cancel_handler();
    return;
  }
  load_cancel_handler();
  const bool ok = load_preset_file(path);
  preset_result(!ok, kd19_preset_loaded_text, kd19_preset_load_failed_text);
}

void CEditorGUI::control_update_save_button() {
  if (kd19_load_browser_open(load_browser) || ThePresetButtonSAVE == nullptr) return;
  ThePresetButtonSAVE->set_pushbutton_latching_value(99.0f);
  control_redraw_save_button();
  if (!kd19_open_save_browser(save_browser)) save_cancel_handler();
}

void CEditorGUI::save_cancel_handler() {
  if (ThePresetButtonSAVE == nullptr) return;
  ThePresetButtonSAVE->set_pushbutton_latching_value(0.0f);
  control_redraw_save_button();
}

void CEditorGUI::save_ok_handler(const char* path) {
  if (path == nullptr || path[0] == '\0') {
    save_cancel_handler();
    return;
  }
  save_cancel_handler();
  apply_host_values();
  // An existing file is only overwritten when it already reads as a preset
  // of ours: a slip in the save browser must not destroy someone's
  // document. The file checked is the file replaced: opened once, read and
  // replaced through what was opened.
  Kd19SaveTarget target;
  const bool reached = target.open(path);
  const bool allowed = reached && (!target.exists() || kd19_holds_program_preset(target));
  const bool ok = allowed && preset_engine != nullptr && programs != nullptr &&
                  kd19_save_program_preset_to(*preset_engine, programs[current_program], target);
  // The banner has room only for the fact; the log says why.
  if (!ok)
    host_printf("** ERROR ** KD19: cannot save the preset %s (%s)\n", path,
                !reached || allowed ? kd19_write_failure_reason() : "it is not a preset of ours");
  preset_result(!ok, kd19_preset_saved_text, kd19_preset_save_failed_text);
}

void CEditorGUI::static_load_ok_callback(char* path, void* user) {
  static_cast<CEditorGUI*>(user)->load_ok_handler(path);
}
void CEditorGUI::static_load_cancel_callback(char*, void* user) {
  static_cast<CEditorGUI*>(user)->load_cancel_handler();
}
void CEditorGUI::static_save_ok_callback(char* path, void* user) {
  static_cast<CEditorGUI*>(user)->save_ok_handler(path);
}
void CEditorGUI::static_save_cancel_callback(char*, void* user) {
  static_cast<CEditorGUI*>(user)->save_cancel_handler();
}
