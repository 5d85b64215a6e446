// How the program is asked to stop: signal handlers, the JACK shutdown and
// session callbacks all call host_request_stop; the main thread waits.
#pragma once

// Once, before any handler or callback can fire.
void host_stop_init();
// Safe from a signal handler and from any thread.
void host_request_stop();
bool host_stop_requested();
// Main thread: waits up to timeout_ms; true once a stop was requested.
bool host_wait_for_stop(int timeout_ms);
