// What the panel controls share: the image they draw into, rectangle copies
// and blends clipped to both images, and the value range 0 ... 99.
//
// The controls draw into the editor's back buffer: an afx_pixbuf on Linux and
// Windows, the back end's RGBA afx_pixmap on macOS (its leading fields match
// afx_pixbuf). On macOS every draw and erase blends by the source's alpha and
// only the plain copies (panel, meter restore) are opaque.
#pragma once

#include "AFX_engine.h"

#if defined(KD19_OS_MACOS)
#include "afx_pixmap.h"
using afx_control_target = afx_pixmap;
#else
using afx_control_target = afx_pixbuf;
#endif

// Values from outside (a host, a preset file) may be NaN or out of range:
// NaN becomes 0 and the rest is clamped, so that a frame index computed from
// the value never leaves its filmstrip.
float afx_control_value(float value);

// Shrinks the rectangle (source sx, sy; destination dx, dy; w x h) to the
// part inside both images. False when nothing is left or an image is missing.
bool afx_clip_blit(int src_w, int src_h, int dst_w, int dst_h, int* sx, int* sy, int* dx, int* dy, int* w, int* h);

// Opaque copy of a rectangle (afx_pixbuf_copy; the opaque blit on macOS).
void afx_control_copy(AFX_engine* engine, afx_pixbuf* src, afx_control_target* dst, int sx, int sy, int dx, int dy,
                      int w, int h);
// Alpha blend of a rectangle (afx_combine_pixbuf_fixed; afx_draw_pixbuf_fixed on macOS).
void afx_control_blend(AFX_engine* engine, afx_pixbuf* src, afx_control_target* dst, int sx, int sy, int dx, int dy,
                       int w, int h);
// Puts the bare panel back under a control: a copy, but a blend on macOS,
// where the controls erase by drawing the panel image over the old frame.
void afx_control_erase(AFX_engine* engine, afx_pixbuf* panel, afx_control_target* dst, int sx, int sy, int dx, int dy,
                       int w, int h);
