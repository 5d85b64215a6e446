/*
 * Wraps the editor's save and load file browsers in free functions that accept null pointers, so
 * callers never depend on whether browsers are built. With KD19_EDITOR_HAVE_BROWSERS the functions
 * forward to CSaveFileSelector and CLoadFileSelector. Without it, no function creates anything and
 * each query returns false. The expected order is create, set up, then open, query, check and
 * close while the editor runs, and delete last. A null browser is skipped at every step.
 */
#include "editor_browsers.h"

#include "CEditorGUI.h"

#if defined(KD19_EDITOR_HAVE_BROWSERS)
#include <new>

#include "CLoadFileSelector.h"
#include "CSaveFileSelector.h"

// A null engine or font engine gives no browser. The nothrow new also yields null when allocation
// fails, and the other functions treat that as no browser.
CSaveFileSelector* kd19_new_save_browser(AFX_engine* engine, AFX_font_engine* font_engine) {
  return engine != nullptr && font_engine != nullptr ? new (std::nothrow) CSaveFileSelector(engine, font_engine)
                                                     : nullptr;
}
CLoadFileSelector* kd19_new_load_browser(AFX_engine* engine, AFX_font_engine* font_engine) {
  return engine != nullptr && font_engine != nullptr ? new (std::nothrow) CLoadFileSelector(engine, font_engine)
                                                     : nullptr;
}
// Deleting a null pointer does nothing, so either browser or both may be absent.
void kd19_delete_browsers(CSaveFileSelector* save, CLoadFileSelector* load) {
  delete save;
  delete load;
}
// The editor pointer becomes the user data of the static callbacks, so it must outlive both
// browsers. It is not checked for null.
void kd19_setup_browsers(CSaveFileSelector* save, CLoadFileSelector* load, CEditorGUI* editor, float m) {
  if (save != nullptr) {
    save->register_ok_callback(CEditorGUI::static_save_ok_callback, editor);
    save->register_cancel_callback(CEditorGUI::static_save_cancel_callback, editor);
    save->set_title("Select preset location");
    save->set_magnification(m);
  }
  if (load != nullptr) {
    load->register_ok_callback(CEditorGUI::static_load_ok_callback, editor);
    load->register_cancel_callback(CEditorGUI::static_load_cancel_callback, editor);
    load->set_title("Select preset to load");
    load->set_magnification(m);
  }
}
void kd19_close_browsers(CSaveFileSelector* save, CLoadFileSelector* load) {
  if (save != nullptr) save->close_file_selector_window();
  if (load != nullptr) load->close_file_selector_window();
}
void kd19_check_browsers(CSaveFileSelector* save, CLoadFileSelector* load) {
  if (save != nullptr) save->check_window_destroyed();
  if (load != nullptr) load->check_window_destroyed();
}
bool kd19_save_browser_open(const CSaveFileSelector* save) { return save != nullptr && save->get_file_selector_open(); }
bool kd19_load_browser_open(const CLoadFileSelector* load) { return load != nullptr && load->get_file_selector_open(); }
// Returns true once the request is passed on; the outcome of the open call is not checked.
bool kd19_open_save_browser(CSaveFileSelector* save) {
  if (save == nullptr) return false;
  save->open_file_selector_window();
  return true;
}
bool kd19_open_load_browser(CLoadFileSelector* load) {
  if (load == nullptr) return false;
  load->open_file_selector_window();
  return true;
}
#else
CSaveFileSelector* kd19_new_save_browser(AFX_engine*, AFX_font_engine*) { return nullptr; }
CLoadFileSelector* kd19_new_load_browser(AFX_engine*, AFX_font_engine*) { return nullptr; }
void kd19_delete_browsers(CSaveFileSelector*, CLoadFileSelector*) {}
void kd19_setup_browsers(CSaveFileSelector*, CLoadFileSelector*, CEditorGUI*, float) {}
void kd19_close_browsers(CSaveFileSelector*, CLoadFileSelector*) {}
void kd19_check_browsers(CSaveFileSelector*, CLoadFileSelector*) {}
bool kd19_save_browser_open(const CSaveFileSelector*) { return false; }
bool kd19_load_browser_open(const CLoadFileSelector*) { return false; }
bool kd19_open_save_browser(CSaveFileSelector*) { return false; }
bool kd19_open_load_browser(CLoadFileSelector*) { return false; }
#endif
