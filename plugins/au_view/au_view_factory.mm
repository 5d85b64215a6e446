// The class the unit names for its Cocoa view: the host instantiates it from
// the bundle and asks it for a view, which opens at the size the unit kept.
#include "QuillmarKD19CocoaView.h"

@implementation QuillmarKD19CocoaViewFactory

- (unsigned)interfaceVersion {
  return 0;
}

- (NSString*)description {
  return @"KD19";
}

- (NSView*)uiViewForAudioUnit:(AudioUnit)unit withSize:(NSSize)size {
  (void)size;  // the view takes the size the unit kept
  AudioUnitParameterValue v = 1.0f;
  if (AudioUnitGetParameter(unit, kd19_au_ui_size, kAudioUnitScope_Global, 0, &v) != noErr) v = 1.0f;
  const float s = v > 1.0f ? v : 1.0f;
  const kd19_au_view_size frame = kd19_au_view_frame(s);
  PluginMainView = [[QuillmarKD19CocoaView alloc] initWithFrame:NSMakeRect(0, 0, frame.w, frame.h)];
  [PluginMainView setAU:unit];
  [PluginMainView setScale:s];
  [PluginMainView startEditorMain];
  QuillmarKD19CocoaView* view = PluginMainView;
  PluginMainView = nil;
  return [view autorelease];
}

@end
