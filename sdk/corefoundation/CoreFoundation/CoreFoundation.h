// A small CoreFoundation of our own for the platforms that have none: the
// bundle, URL and string calls a plug-in bundle and its host make, with the
// public names, signatures and constant values. A bundle is a folder
// <name>.<ext>/Contents with an Info.plist (CFBundleIdentifier,
// CFBundleExecutable) and its executable in Contents/MacOS.
//
// Objects follow the usual ownership rule: what a Create or Copy call returns
// belongs to the caller (CFRelease); what a Get call returns does not.
// CFBundleGetBundleWithIdentifier finds a bundle whose executable is loaded
// in the process, however it was loaded, so a plug-in finds itself even when
// its host used another copy of this library to load it.
#pragma once

#include <cstdint>

typedef unsigned char Boolean;
typedef long CFIndex;
typedef uint32_t CFStringEncoding;
typedef CFIndex CFURLPathStyle;

typedef const void* CFTypeRef;
typedef const struct __CFAllocator* CFAllocatorRef;
typedef const struct __CFString* CFStringRef;
typedef const struct __CFURL* CFURLRef;
typedef struct __CFBundle* CFBundleRef;

enum : CFStringEncoding { kCFStringEncodingUTF8 = 0x08000100 };
enum : CFURLPathStyle { kCFURLPOSIXPathStyle = 0 };

#define kCFAllocatorDefault ((CFAllocatorRef) nullptr)

// A string constant that lives as long as the process.
CFStringRef __CFStringMakeConstantString(const char* text);
#define CFSTR(text) __CFStringMakeConstantString("" text "")

void CFRelease(CFTypeRef object);
CFTypeRef CFRetain(CFTypeRef object);

CFStringRef CFStringCreateWithCString(CFAllocatorRef allocator, const char* text, CFStringEncoding encoding);
// Copies the text and its terminator; false (and an empty buffer) when it
// does not fit.
Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex size, CFStringEncoding encoding);

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef allocator, CFStringRef path, CFURLPathStyle style,
                                       Boolean is_directory);
CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle style);

// Null when the folder holds no bundle with an identifier and an executable.
CFBundleRef CFBundleCreate(CFAllocatorRef allocator, CFURLRef bundle_url);
CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef identifier);
CFStringRef CFBundleGetIdentifier(CFBundleRef bundle);
CFURLRef CFBundleCopyExecutableURL(CFBundleRef bundle);
Boolean CFBundleLoadExecutable(CFBundleRef bundle);
void CFBundleUnloadExecutable(CFBundleRef bundle);
void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef name);
