// The Linux test bundle as a host sees it: the three exported entry points,
// the factory and its class information, and audio through the loaded
// module equal to the bare core.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "factory_race.h"
#include "reference_core.h"
#include "vst3_test_host.h"

using namespace vst3host;

namespace {
const std::string kBinary = bundle_binary(KD19_VST3_BUNDLE);

// Identifiers as the published words in this platform's byte order.
const unsigned char kProcessorBytes[16] = {0x5F, 0x6A, 0xD8, 0xCF, 0xFF, 0x76, 0x4E, 0x09,
                                           0x89, 0x5E, 0x2A, 0x96, 0xC5, 0xA2, 0x42, 0x0D};
const unsigned char kControllerBytes[16] = {0xA6, 0x5A, 0x7E, 0x18, 0x21, 0xE0, 0x4A, 0x6E,
                                            0xBD, 0x38, 0x27, 0x30, 0x37, 0x33, 0xE3, 0x9D};
}  // namespace

TEST(Vst3Bundle, ExportsOnlyTheEntryPoints) {
  void* dl = dlopen(kBinary.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(dl, nullptr) << dlerror();
  EXPECT_NE(dlsym(dl, "GetPluginFactory"), nullptr);
  EXPECT_NE(dlsym(dl, "ModuleEntry"), nullptr);
  EXPECT_NE(dlsym(dl, "ModuleExit"), nullptr);
  EXPECT_EQ(dlsym(dl, "_Z23kd19_get_plugin_factoryv"), nullptr);
  EXPECT_EQ(dlsym(dl, "_ZN5CQvFx6qv_prcEffPfS0_S0_S0_"), nullptr);
  auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(dl, "ModuleEntry"));
  auto exit_fn = reinterpret_cast<bool (*)()>(dlsym(dl, "ModuleExit"));
  EXPECT_TRUE(entry(dl));
  EXPECT_TRUE(entry(dl));
  EXPECT_TRUE(exit_fn());
  EXPECT_TRUE(exit_fn());
  EXPECT_FALSE(exit_fn()) << "more exits than entries";
  dlclose(dl);
}

// A host and its scanners enter and leave the module on threads of their
// own: every entry counts, so exactly as many exits succeed as there were
// entries, however the threads' calls interleave.
TEST(Vst3Bundle, EntriesAndExitsOnSeveralThreadsAtOnceAllCount) {
  void* dl = dlopen(kBinary.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(dl, nullptr) << dlerror();
  auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(dl, "ModuleEntry"));
  auto exit_fn = reinterpret_cast<bool (*)()>(dlsym(dl, "ModuleExit"));
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(exit_fn, nullptr);
  constexpr int kThreads = 4;
  constexpr int kCalls = 500000;
  std::atomic<int> ready{0};
  std::atomic<int> failed_exits{0};
  // Each thread starts once all are there, so that the calls overlap.
  auto all_at_once = [&ready] {
    ready.fetch_add(1);
    while (ready.load() < kThreads) {
    }
  };
  auto on_threads = [](const std::function<void()>& work) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(work);
    for (std::thread& t : threads) t.join();
  };
  on_threads([&] {
    all_at_once();
    for (int i = 0; i < kCalls; ++i) entry(dl);
  });
  ready.store(0);
  on_threads([&] {
    all_at_once();
    for (int i = 0; i < kCalls; ++i)
      if (!exit_fn()) failed_exits.fetch_add(1);
  });
  EXPECT_EQ(failed_exits.load(), 0) << "entries lost between the threads";
  EXPECT_FALSE(exit_fn()) << "more exits than entries succeeded";
  dlclose(dl);
}

TEST(Vst3Bundle, FactoryAndClassInformation) {
  Module m;
  ASSERT_TRUE(m.load(kBinary));
  IPluginFactory* f = m.factory();
  auto get = reinterpret_cast<GetFactoryProc>(dlsym(m.handle(), "GetPluginFactory"));
  IPluginFactory* again = get();
  EXPECT_EQ(again, f) << "one factory per module";
  EXPECT_EQ(f->addRef(), 3u) << "the second request added a reference";
  f->release();
  again->release();

  PFactoryInfo fi{};
  ASSERT_EQ(f->getFactoryInfo(&fi), kResultOk);
  EXPECT_STREQ(fi.vendor, "Quillmar DSP");
  EXPECT_EQ(fi.flags, 16);
  EXPECT_EQ(std::string(fi.email).rfind("mailto:", 0), 0u);
  ASSERT_EQ(f->countClasses(), 2);

  PClassInfo ci{};
  ASSERT_EQ(f->getClassInfo(0, &ci), kResultOk);
  EXPECT_EQ(std::memcmp(ci.cid, kProcessorBytes, 16), 0);
  EXPECT_STREQ(ci.category, "Audio Module Class");
  EXPECT_STREQ(ci.name, "Quillmar KD19 VST3");
  EXPECT_EQ(ci.cardinality, 0x7FFFFFFF);
  ASSERT_EQ(f->getClassInfo(1, &ci), kResultOk);
  EXPECT_EQ(std::memcmp(ci.cid, kControllerBytes, 16), 0);
  EXPECT_STREQ(ci.category, "Component Controller Class");
  EXPECT_STREQ(ci.name, "Quillmar KD19 VST3Controller");
  EXPECT_NE(f->getClassInfo(2, &ci), kResultOk);

  IPluginFactory3* f3 = nullptr;
  ASSERT_EQ(f->queryInterface(IPluginFactory3::iid, reinterpret_cast<void**>(&f3)), kResultOk);
  PClassInfo2 c2{};
  ASSERT_EQ(f3->getClassInfo2(0, &c2), kResultOk);
  EXPECT_STREQ(c2.subCategories, "Fx|Dynamics");
  EXPECT_EQ(c2.classFlags, 1u);
  EXPECT_STREQ(c2.vendor, "");
  EXPECT_STREQ(c2.version, "2.3.6.0");
  EXPECT_STREQ(c2.sdkVersion, "VST 3.5.2");
  ASSERT_EQ(f3->getClassInfo2(1, &c2), kResultOk);
  EXPECT_STREQ(c2.subCategories, "");
  EXPECT_EQ(c2.classFlags, 0u);
  PClassInfoW cw{};
  ASSERT_EQ(f3->getClassInfoUnicode(1, &cw), kResultOk);
  EXPECT_EQ(to_utf8(cw.name), "Quillmar KD19 VST3Controller");
  EXPECT_EQ(to_utf8(cw.version), "2.3.6.0");
  f3->release();

  // Creation asks for a given interface; wrong classes or interfaces fail.
  void* obj = reinterpret_cast<void*>(1);
  EXPECT_EQ(f->createInstance(reinterpret_cast<const char*>(kProcessorBytes), IPlugView::iid, &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(f->createInstance(IComponent::iid, IComponent::iid, &obj), kNoInterface);
  ASSERT_EQ(f->createInstance(reinterpret_cast<const char*>(kControllerBytes), IEditController::iid, &obj), kResultOk);
  static_cast<IEditController*>(obj)->release();
}

// Audio through the loaded module equals the bare core.
// A host and its scanner load the bundle's module and ask it for the
// factory from two threads at once, 250 fresh loads.
TEST(Vst3Bundle, FactoryAskedFromTwoThreadsAtOnce) {
  void* dl = nullptr;
  const std::string fault = factory_race::run(
      250,
      [&]() -> factory_race::GetFactory {
        dl = dlopen(kBinary.c_str(), RTLD_NOW | RTLD_LOCAL);
        return dl != nullptr ? reinterpret_cast<factory_race::GetFactory>(dlsym(dl, "GetPluginFactory")) : nullptr;
      },
      [&] { dlclose(dl); });
  EXPECT_EQ(fault, "");
}

TEST(Vst3Bundle, ProcessesLikeTheCore) {
  Module m;
  ASSERT_TRUE(m.load(kBinary));
  PluginInstance inst;
  ASSERT_TRUE(inst.create(m.factory()));
  ASSERT_TRUE(inst.setup(48000.0, 1024));
  ASSERT_TRUE(inst.activate());
  ParameterChanges changes;
  changes.set(2, 0.9);
  changes.set(4, 0.9);
  std::vector<float> l = sine(6000, 440.0f, 0.9f), r = sine(6000, 220.0f, 0.9f), ol(6000), orr(6000);
  for (int start = 0; start < 6000; start += 1000) {
    float* in[2] = {l.data() + start, r.data() + start};
    float* out[2] = {ol.data() + start, orr.data() + start};
    ASSERT_EQ(inst.process(in, 2, out, 2, 1000, start == 0 ? &changes : nullptr), kResultOk);
  }
  ReferenceCore ref(true);
  ref.core.qvs_input_attenL(18);
  ref.core.qvs_ac_threshL(9.0f);
  std::vector<float> rl, rr;
  ref.process(l, r, rl, rr, 1000);
  EXPECT_EQ(ol, rl);
  EXPECT_EQ(orr, rr);
  inst.destroy();
}

// Both byte orders of an identifier: Windows keeps the COM GUID layout, the
// other platforms the four words big-endian.
TEST(Vst3Identifiers, ByteOrderPerPlatform) {
  const unsigned char com[16] = {0x31, 0xFF, 0x31, 0xE8, 0xD5, 0xF2, 0x01, 0x43,
                                 0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02};
  const unsigned char plain[16] = {0xE8, 0x31, 0xFF, 0x31, 0xF2, 0xD5, 0x43, 0x01,
                                   0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02};
  EXPECT_EQ(std::memcmp(make_uid_com(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802).bytes, com, 16), 0);
  EXPECT_EQ(std::memcmp(make_uid_plain(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802).bytes, plain, 16), 0);
  EXPECT_EQ(std::memcmp(IComponent::iid.bytes, plain, 16), 0) << "this platform stores the words big-endian";
}
