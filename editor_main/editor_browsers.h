// The editor's two file browsers behind a few plain functions, so that the
// editor builds (and runs without preset buttons that open anything) in a
// tree whose X11 back end has no browsers.
#pragma once

class AFX_engine;
class AFX_font_engine;
class CEditorGUI;
class CLoadFileSelector;
class CSaveFileSelector;

CSaveFileSelector* kd19_new_save_browser(AFX_engine* engine, AFX_font_engine* font_engine);
CLoadFileSelector* kd19_new_load_browser(AFX_engine* engine, AFX_font_engine* font_engine);
void kd19_delete_browsers(CSaveFileSelector* save, CLoadFileSelector* load);
// Callbacks with the editor as user data, titles, magnification.
void kd19_setup_browsers(CSaveFileSelector* save, CLoadFileSelector* load, CEditorGUI* editor, float magnification);
void kd19_close_browsers(CSaveFileSelector* save, CLoadFileSelector* load);
// A browser whose window another client destroyed closes as a cancel (its
// button is released); the editor's timer asks.
void kd19_check_browsers(CSaveFileSelector* save, CLoadFileSelector* load);
bool kd19_save_browser_open(const CSaveFileSelector* save);
bool kd19_load_browser_open(const CLoadFileSelector* load);
// False when there is no browser to open.
bool kd19_open_save_browser(CSaveFileSelector* save);
bool kd19_open_load_browser(CLoadFileSelector* load);
