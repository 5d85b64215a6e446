// The program's front panel: the drawing engine, the font engine and the
// editor, made after the JACK client and core and before jack_activate, and
// the loop the main thread runs. Without a display (or in a build without
// the editor) the program runs headless: it still processes audio and stops
// on a signal or when JACK ends it.
#pragma once

// Creates the engine, the font engine and the editor (five programs, the
// host callback, the zoom and the window title) and asks it to open its window.
void host_panel_start();
// Runs the event loop while the panel is open, else waits headless; returns
// once a stop was asked for (signal, JACK, session, or the window closed).
void host_panel_run();
// After the JACK client is closed: the editor, the display, the engines.
void host_panel_stop();

class CStateFileTarget;
// The editor as the state file's program holder; null without an editor.
CStateFileTarget* host_panel_state_target();
