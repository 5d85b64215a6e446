// Strings, file URLs and bundles of our own CoreFoundation (CoreFoundation.h).
#include "CoreFoundation/CoreFoundation.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Common head of every object made here: refs starts at 1 for the creator's reference, and an
// immortal object is never freed through CFRetain or CFRelease.
struct CFObject {
  explicit CFObject(bool immortal_object = false) : immortal(immortal_object) {}
  virtual ~CFObject() = default;
  std::atomic<int> refs{1};
  bool immortal;
};

struct __CFString : CFObject {
  __CFString(std::string t, bool immortal_object) : CFObject(immortal_object), text(std::move(t)) {}
  std::string text;
};

struct __CFURL : CFObject {
  explicit __CFURL(std::string p) : path(std::move(p)) {}
  std::string path;
};

struct __CFBundle : CFObject {
  __CFBundle(std::string id, std::string exe, bool immortal_object)
      : CFObject(immortal_object), identifier(id, true), executable(std::move(exe)) {}
  // Runs when the last CFRelease deletes a bundle from CFBundleCreate, closing any executable it
  // loaded.
  ~__CFBundle() override {
    if (handle != nullptr) dlclose(handle);
  }
  // Immortal and embedded, so CFBundleGetIdentifier returns its address without a new reference;
  // releasing it does nothing and it lives as long as the bundle.
  __CFString identifier;
  std::string executable;  // full path
  void* handle = nullptr;
};

namespace {

// Info.plist files are small; anything larger is not one of ours.
constexpr off_t kMaxPlistBytes = 256 * 1024;

bool read_small_file(const std::string& path, std::string* out) {
  // O_NONBLOCK keeps the open from waiting on a FIFO placed where the plist should be; the S_ISREG
  // test then rejects it.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxPlistBytes;
  if (ok) {
    out->resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < out->size()) {
      const ssize_t n = read(fd, out->data() + got, out->size() - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    out->resize(got);
  }
  close(fd);
  return ok;
}

// The <string> value that follows <key>name</key> in a property list.
std::string plist_string(const std::string& plist, const char* name) {
  const std::string key = std::string("<key>") + name + "</key>";
  size_t at = plist.find(key);
  if (at == std::string::npos) return {};
  // Only whitespace may separate the key from a <string> element; any other value type gives an
  // empty result. Text is returned raw: "<key>CFBundleExecutable</key>\n\t<string>Foo</string>"
  // gives "Foo", and entities stay undecoded.
  at = plist.find_first_not_of(" \t\r\n", at + key.size());
  if (at == std::string::npos || plist.compare(at, 8, "<string>") != 0) return {};
  at += 8;
  const size_t end = plist.find("</string>", at);
  return end == std::string::npos ? std::string() : plist.substr(at, end - at);
}

// Identifier and executable path of the bundle folder, or false.
bool describe_bundle(std::string dir, std::string* identifier, std::string* executable) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  std::string plist;
  if (!read_small_file(dir + "/Contents/Info.plist", &plist)) return false;
  *identifier = plist_string(plist, "CFBundleIdentifier");
  const std::string exe = plist_string(plist, "CFBundleExecutable");
  // A name with a slash is refused so the executable path built below always stays inside
  // Contents/MacOS.
  if (identifier->empty() || exe.empty() || exe.find('/') != std::string::npos) return false;
  *executable = dir + "/Contents/MacOS/" + exe;
  return true;
}

// Bundles found by identifier belong to this table for the life of the process.
std::mutex g_found_lock;
// Entries are immortal, so a CFRelease by a caller never invalidates the table's pointer.
std::vector<std::unique_ptr<__CFBundle>> g_found;

// Records the path of each object dl_iterate_phdr reports; nameless entries have no path to test,
// and returning 0 continues the walk.
int collect_image(struct dl_phdr_info* info, size_t, void* data) {
  if (info->dlpi_name != nullptr && info->dlpi_name[0] != 0)
    static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
  return 0;
}

}  // namespace

// Interns by text under the lock, so equal texts give the same pointer. unique_ptr keeps each
// string's address stable as the vector grows; the strings are never freed.
CFStringRef __CFStringMakeConstantString(const char* text) {
  static std::mutex lock;
  static std::vector<std::unique_ptr<__CFString>> constants;
  const std::lock_guard<std::mutex> hold(lock);
  for (const auto& s : constants)
    if (s->text == text) return s.get();
  constants.push_back(std::make_unique<__CFString>(text, true));
  return constants.back().get();
}

void CFRelease(CFTypeRef object) {
  auto* o = const_cast<CFObject*>(static_cast<const CFObject*>(object));
  if (o == nullptr || o->immortal) return;
  // fetch_sub returns the count before the decrement, so only the release taking it from 1 to 0
  // deletes; the virtual destructor runs derived cleanup such as the bundle's dlclose.
  if (o->refs.fetch_sub(1) == 1) delete o;
}

CFTypeRef CFRetain(CFTypeRef object) {
  auto* o = const_cast<CFObject*>(static_cast<const CFObject*>(object));
  if (o != nullptr && !o->immortal) o->refs.fetch_add(1);
  return object;
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* text, CFStringEncoding encoding) {
  if (text == nullptr || encoding != kCFStringEncodingUTF8) return nullptr;
  return new __CFString(text, false);
}

// Example: "abc" needs size 4 for its terminator, and size 3 fails. buffer[0] is cleared first so
// every later failure leaves an empty string.
Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex size, CFStringEncoding encoding) {
  if (buffer == nullptr || size <= 0) return false;
  buffer[0] = 0;
  if (string == nullptr || encoding != kCFStringEncodingUTF8) return false;
  if (static_cast<CFIndex>(string->text.size()) >= size) return false;
  std::memcpy(buffer, string->text.c_str(), string->text.size() + 1);
  return true;
}

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef, CFStringRef path, CFURLPathStyle style, Boolean) {
  if (path == nullptr || style != kCFURLPOSIXPathStyle) return nullptr;
  return new __CFURL(path->text);
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle style) {
  if (url == nullptr || style != kCFURLPOSIXPathStyle) return nullptr;
  return new __CFString(url->path, false);
}

CFBundleRef CFBundleCreate(CFAllocatorRef, CFURLRef bundle_url) {
  std::string identifier, executable;
  if (bundle_url == nullptr || !describe_bundle(bundle_url->path, &identifier, &executable)) return nullptr;
  return new __CFBundle(identifier, executable, false);
}

CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef identifier) {
  if (identifier == nullptr) return nullptr;
  // Held across the whole scan so two callers asking for one identifier cannot both add an entry.
  const std::lock_guard<std::mutex> hold(g_found_lock);
  for (const auto& b : g_found)
    if (b->identifier.text == identifier->text) return b.get();
  std::vector<std::string> images;
  dl_iterate_phdr(collect_image, &images);
  for (const std::string& image : images) {
    // Example: "/x/Foo.vst/Contents/MacOS/Foo" has "/Contents/MacOS" just before its last slash,
    // giving the folder "/x/Foo.vst"; paths without that tail are skipped.
    const size_t slash = image.find_last_of('/');
    const std::string macos = "/Contents/MacOS";
    if (slash == std::string::npos || slash < macos.size() ||
        image.compare(slash - macos.size(), macos.size(), macos) != 0)
      continue;
    std::string id, exe;
    if (!describe_bundle(image.substr(0, slash - macos.size()), &id, &exe) || id != identifier->text) continue;
    // The plist's executable must be exactly the loaded file, so another library loaded from the
    // same MacOS folder does not claim the bundle.
    if (exe != image) continue;
    g_found.push_back(std::make_unique<__CFBundle>(id, exe, true));
    return g_found.back().get();
  }
  return nullptr;
}

CFStringRef CFBundleGetIdentifier(CFBundleRef bundle) { return bundle != nullptr ? &bundle->identifier : nullptr; }

CFURLRef CFBundleCopyExecutableURL(CFBundleRef bundle) {
  return bundle != nullptr ? new __CFURL(bundle->executable) : nullptr;
}

Boolean CFBundleLoadExecutable(CFBundleRef bundle) {
  if (bundle == nullptr) return false;
  // Opens once and reuses the handle afterwards. RTLD_LOCAL keeps the module's symbols out of the
  // global namespace, so they are reached only through dlsym on this handle.
  if (bundle->handle == nullptr) bundle->handle = dlopen(bundle->executable.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (bundle->handle == nullptr) std::fprintf(stderr, "CFBundleLoadExecutable: %s\n", dlerror());
  return bundle->handle != nullptr;
}

void CFBundleUnloadExecutable(CFBundleRef bundle) {
  if (bundle == nullptr || bundle->handle == nullptr) return;
  dlclose(bundle->handle);
  bundle->handle = nullptr;
}

void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef name) {
  // Loads the executable on demand, so no prior CFBundleLoadExecutable call is needed.
  if (bundle == nullptr || name == nullptr || !CFBundleLoadExecutable(bundle)) return nullptr;
  return dlsym(bundle->handle, name->text.c_str());
}
