// The bundle as a host finds it: loaded by path, its principal class the
// view factory, which answers the host's first questions.
#import <Foundation/Foundation.h>
#include <gtest/gtest.h>

TEST(AuViewBundle, LoadsWithTheFactoryAsPrincipalClass) {
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  NSBundle* bundle = [NSBundle bundleWithPath:@KD19_AU_BUNDLE];
  ASSERT_NE(bundle, nil);
  EXPECT_STREQ([[bundle bundleIdentifier] UTF8String], "com.quillmardsp.QuillmarKD19CocoaView");
  ASSERT_TRUE([bundle load]);
  Class factory_class = [bundle principalClass];
  ASSERT_NE(factory_class, Nil);
  EXPECT_STREQ([NSStringFromClass(factory_class) UTF8String], "QuillmarKD19CocoaViewFactory");
  EXPECT_NE(NSClassFromString(@"QuillmarKD19CocoaView"), Nil);
  id factory = [[factory_class alloc] init];
  EXPECT_TRUE([factory respondsToSelector:@selector(uiViewForAudioUnit:withSize:)]);
  EXPECT_EQ(reinterpret_cast<unsigned (*)(id, SEL)>(reinterpret_cast<void (*)()>(
                [factory methodForSelector:@selector(interfaceVersion)]))(factory, @selector(interfaceVersion)),
            0u);
  EXPECT_STREQ([[factory description] UTF8String], "KD19");
  [factory release];
  [pool release];
}
