// Filmstrip arithmetic shared by the panel controls: which frame of a
// vertically stacked strip shows a value (0 ... 99), and the value a frame
// stands for when a control snaps to frames.
#pragma once

// Integer part of value / 100 x nframes in single precision: value 99 gives
// the last frame for any strip of up to 100 frames. A strip without frames
// has only "frame 0".
int afx_filmstrip_frame_index(float value, int nframes);

// frame / (nframes - 1) x 99 in single precision. A strip of fewer than two
// frames has nothing to snap between: its one frame stands for value 0
// (rather than dividing by zero).
float afx_filmstrip_frame_value(int frame, int nframes);
