// The front-panel view of the AAX view bundle: the shared Cocoa view with the
// AAX host binding. The plug-in hands it three host interfaces, which it
// calls directly: parameter gestures and values go to the effect parameters,
// clicks are first offered to the view container, and the meters are polled
// from the controller on every 20 ms tick. It draws at magnification 1 in view
// points, keeps six factory programs of its own, and takes no lock (its back
// buffer is made once and never re-created).
//
// The host may close the view or delete the GUI object with its interfaces
// inside any call the view makes to it (a meter read on the timer, a click
// offered to the container, a touch, value or release): the shared view's
// rule (front_panel_view.h) holds, and stopEditor forgets the three
// interfaces.
//
// Parameter indices: 0, 1 meter selection; 2, 3 input gain; 4, 5 threshold;
// 6, 7 time constant; 8 mode; 9 effect in; 10, 11 meters (host fractions).
#pragma once

#include <cstdint>

#include "KD19_ViewBundleProtocol.h"
#include "front_panel_view.h"
#include "plug_program.h"

enum { KD19_AAX_PROGRAM_COUNT = 6 };

@interface QuillmarKD19_AAX_CocoaView : QuillmarKD19_AAX_CocoaViewBase {
@public
  AAX_IEffectParameters* mEffectParameters;
  AAX_IController* mController;
  AAX_IViewContainer* mViewContainer;
  CPlugProgram* _programs;
  int _curProgram;
  float fMtrL, fMtrR;
}

// ---- Receiving side of the plug-in's protocol (KD19_ViewBundleProtocol.h)
- (void)setEffectParameterPtr:(AAX_IEffectParameters*)parameters;
- (void)setViewContainerPtr:(AAX_IViewContainer*)container;
- (void)setEffectControllerPtr:(AAX_IController*)hostController;
- (void)setParameter:(int)index:(float)fraction;

// ---- Programs, scale and meters
- (void)setScale:(float)scale;
- (float)normalize_control_value:(float)x;
- (void)initFactoryPresets;
- (void)setProgram:(int)unused;
- (void)control_update_vu_meter_left:(float)tap;
- (void)control_update_vu_meter_right:(float)tap;
@end

@interface QuillmarKD19_AAX_CocoaView (Input)
- (uint32_t)GetAAXModifiersFromNSEvent:(NSEvent*)event;
@end
