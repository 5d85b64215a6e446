// Helpers of the shared view (defined in its input category) that the AAX
// view uses as they are, or overrides to report to its host.
#pragma once

#import "QuillmarKD19_AAX_CocoaView.h"

@interface QuillmarKD19_AAX_CocoaViewBase (SharedHelpers)
- (CRotaryControlObject*)rotary:(int)index;
- (void)control_update:(int)index;
- (void)control_redraw:(int)index;
- (NSPoint)view_point:(NSEvent*)event;
- (void)panel_point:(NSEvent*)event:(int*)px:(int*)py;
- (void)redraw_button:(CPushButtonLatchingObject*)button;
- (void)report_value:(int)index:(float)value;
- (void)report_complete_edit:(int)index;
@end
