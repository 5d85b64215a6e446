#import "QuillmarKD19_AAX_ViewFactory.h"

#import "QuillmarKD19_AAX_CocoaView.h"

@implementation QuillmarKD19_AAX_ViewFactory

- (unsigned)interfaceVersion {
  return 0;
}

- (NSString*)description {
  return @" Cocoa View";
}

- (NSView*)uiViewForAAX {
  PluginMainView = [[QuillmarKD19_AAX_CocoaView alloc] initWithFrame:NSMakeRect(0, 0, 662, 364)];
  NSView* view = PluginMainView;
  PluginMainView = nil;
  return [view autorelease];
}

@end
