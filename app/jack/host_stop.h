// How the program is asked to stop: the JACK shutdown and session callbacks
// call host_request_stop; Ctrl-C, SIGTERM and SIGHUP are read from a signalfd once
// host_stop_watch_signals has made one; the main thread waits.
#pragma once

#include <signal.h>

// Once, before any callback can fire.
void host_stop_init();
// Safe from any thread.
void host_request_stop();
// Main thread: from now on a signal of the set (blocked in every thread, so
// held until now) asks for the stop. False when no signalfd could be made.
bool host_stop_watch_signals(const sigset_t& signals);
// Main thread: no longer reads the signals (they stay blocked).
void host_stop_unwatch_signals();
// Main thread.
bool host_stop_requested();
// Main thread: waits up to timeout_ms; true once a stop was requested.
bool host_wait_for_stop(int timeout_ms);
