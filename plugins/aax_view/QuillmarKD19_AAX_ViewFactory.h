// Principal class of the AAX view bundle: the plug-in makes one with
// alloc/init and asks it for front-panel views.
#pragma once

#import <Foundation/Foundation.h>

@class NSView;

// The one symbol the bundle exports (with GCC the build keeps it visible).
#if defined(__APPLE__)
__attribute__((visibility("default")))
#endif
@interface QuillmarKD19_AAX_ViewFactory : NSObject {
  NSView* PluginMainView;  // the new view, only while uiViewForAAX runs
}
- (unsigned)interfaceVersion;
- (NSString*)description;
// A new 662 x 364 front-panel view, autoreleased.
- (NSView*)uiViewForAAX;
@end
