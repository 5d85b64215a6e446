// Bundle folders as CFBundleCreate reads them, and string copies that never
// write past the caller's buffer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CoreFoundation/CoreFoundation.h"

namespace {

// Each TempBundle makes its own mkdtemp folder holding Test.vst3/Contents with no Info.plist yet.
// The destructor removes the plist, Contents, the bundle and then the mkdtemp folder, in that
// order, because rmdir only removes empty folders.
struct TempBundle {
  std::string dir;
  TempBundle() {
    char t[] = "/tmp/kd19-cf-XXXXXX";
    // mkdtemp rewrites the XXXXXX in t in place, so the bundle path is built from t after the
    // call.
    dir = mkdtemp(t) != nullptr ? std::string(t) + "/Test.vst3" : std::string();
    mkdir(dir.c_str(), 0700);
    mkdir((dir + "/Contents").c_str(), 0700);
  }
  ~TempBundle() {
    std::remove((dir + "/Contents/Info.plist").c_str());
    rmdir((dir + "/Contents").c_str());
    rmdir(dir.c_str());
    // Cutting at the last '/' drops "/Test.vst3" and leaves the folder mkdtemp made.
    rmdir(dir.substr(0, dir.find_last_of('/')).c_str());
  }
  void write_plist(const std::string& body) {
    FILE* f = std::fopen((dir + "/Contents/Info.plist").c_str(), "w");
    // A fatal assertion inside a helper returns from write_plist only, and the test keeps running.
    ASSERT_NE(f, nullptr);
    // Each case supplies only key/string pairs; the plist and dict elements around them are added
    // here.
    std::fputs(("<plist version=\"1.0\">\n<dict>\n" + body + "</dict>\n</plist>\n").c_str(), f);
    std::fclose(f);
  }
  // The path becomes a directory URL (the true argument), which CFBundleCreate reads. Only the
  // intermediates are released here; the caller owns the returned bundle and must release it.
  CFBundleRef create() const {
    CFStringRef path = CFStringCreateWithCString(kCFAllocatorDefault, dir.c_str(), kCFStringEncodingUTF8);
    CFURLRef url = CFURLCreateWithFileSystemPath(kCFAllocatorDefault, path, kCFURLPOSIXPathStyle, true);
    CFBundleRef b = CFBundleCreate(kCFAllocatorDefault, url);
    CFRelease(url);
    CFRelease(path);
    return b;
  }
};

// A copy that fails yields "(none)", so a failed lookup shows as a readable mismatch instead of
// stale buffer bytes.
std::string text(CFStringRef s) {
  char buffer[1024];
  return CFStringGetCString(s, buffer, sizeof buffer, kCFStringEncodingUTF8) ? buffer : "(none)";
}

}  // namespace

TEST(CoreFoundation, BundleFromItsInfoPlist) {
  const struct {
    const char* plist;
    const char* identifier;  // null: no bundle
  } cases[] = {
      {"\t<key>CFBundleIdentifier</key>\n\t<string>com.example.one</string>\n"
       "\t<key>CFBundleExecutable</key>\n\t<string>One</string>\n",
       "com.example.one"},
      {"<key>CFBundleExecutable</key><string>One</string>", nullptr},
      {"<key>CFBundleIdentifier</key><string>com.example.one</string>", nullptr},
      {"<key>CFBundleIdentifier</key><string>com.example.one</string>"
       "<key>CFBundleExecutable</key><string>../../elsewhere</string>",
       nullptr},
  };
  // A bundle is expected only when both keys are present; a missing identifier, a missing
  // executable or an executable name climbing out with ".." all give null.
  for (const auto& c : cases) {
    TempBundle t;
    t.write_plist(c.plist);
    CFBundleRef b = t.create();
    if (c.identifier == nullptr) {
      EXPECT_EQ(b, nullptr) << c.plist;
      continue;
    }
    ASSERT_NE(b, nullptr) << c.plist;
    EXPECT_EQ(text(CFBundleGetIdentifier(b)), c.identifier);
    CFURLRef exe = CFBundleCopyExecutableURL(b);
    CFStringRef path = CFURLCopyFileSystemPath(exe, kCFURLPOSIXPathStyle);
    // The executable is looked for at Contents/MacOS/<CFBundleExecutable> inside the bundle
    // folder.
    EXPECT_EQ(text(path), t.dir + "/Contents/MacOS/One");
    CFRelease(path);
    CFRelease(exe);
    // No executable there: loading fails and finds no functions.
    EXPECT_FALSE(CFBundleLoadExecutable(b));
    EXPECT_EQ(CFBundleGetFunctionPointerForName(b, CFSTR("GetPluginFactory")), nullptr);
    CFRelease(b);
  }
  TempBundle missing;
  EXPECT_EQ(missing.create(), nullptr) << "a folder without Info.plist";
  // Looking a bundle up by identifier finds only loaded bundles, and none with this identifier was
  // loaded.
  EXPECT_EQ(CFBundleGetBundleWithIdentifier(CFSTR("com.example.not-loaded")), nullptr);
}

TEST(CoreFoundation, StringCopiesStayInTheBuffer) {
  CFStringRef s = CFSTR("KD19-VST3");
  EXPECT_EQ(s, CFSTR("KD19-VST3")) << "one constant per text";
  char buffer[16];
  std::memset(buffer, 'x', sizeof buffer);
  // The text has 9 characters, so a 9-byte buffer has no room for the NUL and the copy fails. It
  // still writes an empty string at buffer[0], and byte 9 stays 'x'. With 10 bytes the text fits
  // exactly.
  EXPECT_FALSE(CFStringGetCString(s, buffer, 9, kCFStringEncodingUTF8)) << "no room for the terminator";
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(buffer[9], 'x');
  EXPECT_TRUE(CFStringGetCString(s, buffer, 10, kCFStringEncodingUTF8));
  EXPECT_STREQ(buffer, "KD19-VST3");
  EXPECT_FALSE(CFStringGetCString(nullptr, buffer, 10, kCFStringEncodingUTF8));
  CFRelease(s);  // constants outlive any release
  EXPECT_TRUE(CFStringGetCString(s, buffer, 10, kCFStringEncodingUTF8));
}
