// What the JACK host needs from its front panel. The X11 editor implements
// it; until a panel exists the program runs without one (a null link).
#pragma once

#include "audio_path.h"

class CHostEditorLink {
public:
  virtual ~CHostEditorLink() = default;
  // A value from the host in the editor's numbering; 9 and 10 are the
  // meters as fractions 0 ... 1.15. Called on the main thread only, so an
  // implementation may take its own parameter lock here: the audio thread
  // never calls it, it only fills the meter mailbox.
  virtual void setParameter(int index, float value) = 0;
};

// Main thread (the editor's timer): hands the newest meter pair, if any
// arrived, to the editor. Returns true when it delivered one.
bool host_forward_meters(CMeterMailbox& meters, CHostEditorLink* editor);
