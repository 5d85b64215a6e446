// The messages between the macOS AAX plug-in and its view bundle, which are
// two binaries: the plug-in knows the bundle's classes only by these
// selectors. The factory is the bundle's principal class; the plug-in sends,
// in order, uiViewForAAX, the three host interface pointers, the ten control
// values (and the two meters when the host has a controller), startEditorMain
// and, when the editor closes, stopEditor.
#pragma once

#import <Foundation/Foundation.h>

class AAX_IController;
class AAX_IEffectParameters;
class AAX_IViewContainer;

@class NSView;

@protocol KD19_AAX_ViewFactory
- (NSView*)uiViewForAAX;
@end

@protocol KD19_AAX_View
- (void)setEffectParameterPtr:(AAX_IEffectParameters*)parameters;
- (void)setViewContainerPtr:(AAX_IViewContainer*)container;
- (void)setEffectControllerPtr:(AAX_IController*)controller;
// Index 0 ... 9 the controls (normalised), 10 and 11 the meters (0 ... 1.15).
- (void)setParameter:(int)index:(float)value;
- (void)startEditorMain;
- (void)stopEditor;
@end
