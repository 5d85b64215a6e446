// KD19-VST's front-panel view: the shared Cocoa view with what the VST2
// bundle does differently. It reports to the effect through the effect's own
// edit calls (CVstViewBinding), numbers the effect switch 9, the size setting
// 10 and the meters 11 and 12, polls the meters from the effect on its timer,
// steps through nine programs, can be resized by the user (the grip in its
// bottom-right corner, a double click on the background), and copies the
// panel without resampling when it is neither magnified nor offset.
#pragma once

#import <AppKit/AppKit.h>

#include "front_panel_view.h"

class CPlug;
class CEditorGUI;
class CVstViewBinding;

@interface QuillmarKD19VSTCocoaView : KD19_VIEW_CLASS {
@public
  CPlug* mEffect;
  CEditorGUI* mEditor;
  int _curProgram;
  float fUISize;
  BOOL _editor_focus;  // the user drags the resize grip
  BOOL _editor_dirty;  // redisplay the whole view at the next tick
  CVstViewBinding* mBinding;
  // Input methods running, and the effect the outermost one holds.
  int _input_depth;
  CPlug* _held_effect;
}
- (void)setEffect:(CPlug*)effect;
- (void)setEditor:(CEditorGUI*)editor;
// The editor closes: the view reports to nothing any more, though input
// that is running on it goes on to its end.
- (void)detachFromEffect;
- (void)setScale:(float)scale;
- (void)setProgram:(int)program;
- (void)setHostEffEnable:(float)enable;
- (void)control_update_ui_size:(float)value;
- (void)control_redraw_ui_size;
@end
