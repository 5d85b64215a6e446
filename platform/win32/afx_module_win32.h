// The engine pair of a Windows plug-in module: made when the module is loaded,
// shared by every editor of the module, deleted when it is unloaded.
#pragma once

class AFX_engine;
class AFX_font_engine;
struct HINSTANCE__;

extern AFX_engine* G_GUI_engine;
extern AFX_font_engine* G_FONT_engine;

// The module start, called by the module's DllMain with its arguments and the
// deliverable's 12-character engine identifier (its window classes are
// "<id>-UI" and "<id>-SPLASH"). Always TRUE.
//
// When the process ends (a detach with `reserved` set) the engines are left
// as they are: the other threads are gone already, one of them maybe inside a
// window procedure of the module, and the process takes the windows with it.
// Waiting for those threads there would hang the host's exit.
int afx_module_main(HINSTANCE__* instance, unsigned long reason, void* reserved, const char* gui_engine_id);

// The two halves of that start for modules whose host calls hooks of its
// own after loading and before unloading: make the engine pair once (its
// window classes registered for `module_instance`), and stop and delete it
// (`under_loader_lock` from DllMain: then nothing waits without bound for
// another thread). Making them is false when either could not be made.
bool afx_module_create_engines(const char* gui_engine_id);
void afx_module_delete_engines(bool under_loader_lock = false);
// The engine's module releaser, once no thread is inside a window procedure
// of the module: deletes a pair whose deletion had to wait for that. False
// when a thread has entered one again meanwhile (it waits once more).
bool afx_module_finish_stop();
// A thread of the process ends (DLL_THREAD_DETACH): the windows it owned go
// with their holds and module references.
void afx_module_thread_ends();
