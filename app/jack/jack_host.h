// The JACK client of the standalone program: start-up, callbacks, shut-down.
#pragma once

#include "audio_path.h"
#include "host_editor_link.h"

#include <jack/jack.h>

class CQvFx;

// Process-wide state; the JACK callbacks get no user pointer.
struct JackHostState {
  char client_name[256];
  char session_id[256];
  float zoom;
  char window_title[64];
  jack_client_t* client;
  jack_port_t* ports[4];  // in-L, in-R, out-L, out-R
  int sample_rate;
  CQvFx* core;
  CMeterMailbox meters;
  CHostEditorLink* editor;    // null while the program runs without a panel
  char restart_program[256];  // names this program in session restart commands
};

extern JackHostState g_jack_host;

int jack_process_callback(jack_nframes_t nframes, void* arg);
void jack_shutdown_callback(void* arg);
// Main thread, a few times a second: when no process cycle has come for a
// while and the server cannot be reached, stops the program as the server's
// own notice would.
void host_watch_server();
void host_parameter_callback(void* user_data, int index, int size, int reserved, float* value);
void host_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The whole program: returns the exit status (0 after an orderly stop, 255
// for a bad command line or a JACK failure).
int jack_host_main(int argc, char** argv);
