// KD19.vst3 in a JUCE 7 host (the VST3 hosting of Debian's juce-modules-source).
// JUCE answers an edit on its message thread by setting the parameter on the
// controller again, passes parameters to the processor from its own cache,
// selects program k as k / (programs - 1) of the program parameter, and keeps
// its state as the two halves' streams. Every factory program is selected by
// index and through "Preset"; parameters, state, .vstpreset data and audio
// are checked; an assertion JUCE logs fails the test.
#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kBlock = 512;

// The factory programs: tags 0 ... 8, then the effect.
const float kPrograms[6][10] = {
    {0.5f, 0.5f, 0.3f, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 1.0f},
    {0.5f, 0.5f, 0.3f, 0.3f, 0.39f, 0.39f, 0.2f, 0.2f, 0.5f, 1.0f},
    {0.5f, 0.5f, 0.4f, 0.4f, 0.68f, 0.68f, 0.2f, 0.2f, 0.5f, 1.0f},
    {0.5f, 0.5f, 0.6f, 0.6f, 0.6f, 0.6f, 0.0f, 0.0f, 0.5f, 1.0f},
    {0.5f, 0.5f, 0.4f, 0.4f, 0.39f, 0.39f, 0.4f, 0.4f, 0.5f, 1.0f},
    {0.5f, 0.5f, 0.3f, 0.3f, 0.7f, 0.3f, 0.4f, 0.4f, 1.0f, 1.0f},
};
const char* const kProgramTitles[10] = {"Meter Sel:L", "Meter Sel:R",  "Inp Gain:L",  "Inp Gain:R", "Threshold:L",
                                        "Threshold:R", "Time Const:L", "TimeConst:R", "Mode",       "Bypass"};
const int kProgramSlots[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 11};  // where each sits in the component state

// Collects the assertions JUCE logs (it is built with JUCE_LOG_ASSERTIONS).
class AssertionLog : public juce::Logger {
public:
  void logMessage(const juce::String& message) override {
    if (message.contains("Assertion")) assertions.add(message);
  }
  juce::StringArray assertions;
};

AssertionLog* g_log = nullptr;

class JuceEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    init = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    g_log = new AssertionLog;
    juce::Logger::setCurrentLogger(g_log);
  }
  void TearDown() override {
    juce::Logger::setCurrentLogger(nullptr);
    delete g_log;
    g_log = nullptr;
    init.reset();
  }

private:
  std::unique_ptr<juce::ScopedJuceInitialiser_GUI> init;
};

[[maybe_unused]] ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new JuceEnvironment);

// Runs JUCE's message loop until the condition holds (or a generous deadline
// passes on a loaded machine); true when it held.
bool pump_until(const std::function<bool()>& condition) {
  const auto deadline = juce::Time::getMillisecondCounter() + 30000;
  while (!condition()) {
    if (juce::Time::getMillisecondCounter() > deadline) return false;
    juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
  }
  return true;
}

void pump_for(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

struct Plugin {
  std::unique_ptr<juce::AudioPluginInstance> instance;
  juce::MidiBuffer midi;
  long frames = 0;  // processed so far, for a continuous test signal

  Plugin() {
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, KD19_VST3_BUNDLE);
    if (types.size() != 1) {
      ADD_FAILURE() << "JUCE found " << types.size() << " plug-ins in " << KD19_VST3_BUNDLE;
      return;
    }
    juce::String error;
    instance = format.createInstanceFromDescription(*types[0], 48000.0, kBlock, error);
    if (instance == nullptr) {
      ADD_FAILURE() << "JUCE could not create the plug-in: " << error;
      return;
    }
    instance->setPlayConfigDetails(2, 2, 48000.0, kBlock);
    instance->prepareToPlay(48000.0, kBlock);
  }
  ~Plugin() {
    if (instance != nullptr) instance->releaseResources();
    instance.reset();
    pump_for(20);  // let JUCE finish what it queued for the instance
  }

  juce::AudioProcessorParameter* param(const char* title) const {
    for (auto* p : instance->getParameters())
      if (p->getName(64) == title) return p;
    ADD_FAILURE() << "no parameter " << title;
    return nullptr;
  }
  float value(const char* title) const { return param(title)->getValue(); }
  std::string text(const char* title) const {
    auto* p = param(title);
    return p->getText(p->getValue(), 64).toStdString();
  }

  // Processes `blocks` blocks of a sine at -3 dBFS and returns the output.
  std::vector<float> process(int blocks) {
    std::vector<float> out;
    juce::AudioBuffer<float> buffer(2, kBlock);
    for (int b = 0; b < blocks; ++b) {
      for (int i = 0; i < kBlock; ++i) {
        const float s = 0.7f * std::sin(6.2831853f * 220.0f * static_cast<float>(frames + i) / 48000.0f);
        buffer.setSample(0, i, s);
        buffer.setSample(1, i, 0.5f * s);
      }
      frames += kBlock;
      instance->processBlock(buffer, midi);
      for (int i = 0; i < kBlock; ++i) out.push_back(buffer.getSample(0, i)), out.push_back(buffer.getSample(1, i));
    }
    return out;
  }

  // The component state as JUCE saves it: 13 floats.
  std::vector<float> component_state() const {
    juce::MemoryBlock block;
    instance->getStateInformation(block);
    auto xml = juce::AudioProcessor::getXmlFromBinary(block.getData(), static_cast<int>(block.getSize()));
    std::vector<float> v;
    if (xml == nullptr || xml->getChildByName("IComponent") == nullptr) {
      ADD_FAILURE() << "no component state in JUCE's state";
      return v;
    }
    juce::MemoryBlock bytes;
    bytes.fromBase64Encoding(xml->getChildByName("IComponent")->getAllSubText());
    v.resize(bytes.getSize() / 4);
    std::memcpy(v.data(), bytes.getData(), v.size() * 4);
    return v;
  }

  // The ten values of a program, as the controller shows them and as the
  // processor holds them.
  void expect_program_values(const float* values, const std::string& what) const {
    const std::vector<float> state = component_state();
    ASSERT_EQ(state.size(), 13u) << what;
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(value(kProgramTitles[i]), values[i]) << what << ": " << kProgramTitles[i] << " on the controller";
      EXPECT_EQ(state[static_cast<size_t>(kProgramSlots[i])], values[i])
          << what << ": " << kProgramTitles[i] << " in the processor";
    }
  }

  // Waits until JUCE's cache shows the controller's values for a program.
  bool shows(const float* values) const {
    return pump_until([&] {
      for (int i = 0; i < 10; ++i)
        if (value(kProgramTitles[i]) != values[i]) return false;
      return true;
    });
  }
};

struct VST3PresetAccess : juce::ExtensionsVisitor {
  std::function<void(const VST3Client&)> use;
  void visitVST3Client(const VST3Client& client) override { use(client); }
};

class Vst3Juce : public ::testing::Test {
protected:
  void TearDown() override {
    pump_for(20);
    if (g_log != nullptr) {
      EXPECT_TRUE(g_log->assertions.isEmpty()) << g_log->assertions.joinIntoString("\n");
      g_log->assertions.clear();
    }
  }
};

}  // namespace

// A fresh instance shows and declares the processor's real settings.
TEST_F(Vst3Juce, FreshInstanceDefaults) {
  Plugin p;
  ASSERT_NE(p.instance, nullptr);
  EXPECT_EQ(p.instance->getName(), "Quillmar KD19 VST3");
  EXPECT_EQ(p.text("Meter Sel:L"), "Zero");
  EXPECT_EQ(p.text("Inp Gain:R"), "-14 dB");
  EXPECT_EQ(p.text("Mode"), "Linked");
  EXPECT_EQ(p.text("Bypass"), "In ");
  struct Default {
    const char* title;
    float value;
  } defaults[] = {{"Meter Sel:L", 64.0f / 99.0f}, {"Inp Gain:L", 0.3f},    {"Threshold:L", 0.0f},
                  {"Time Const:L", 0.0f},         {"Mode", 64.0f / 99.0f}, {"Bypass", 1.0f}};
  for (const Default& d : defaults) {
    EXPECT_EQ(p.param(d.title)->getDefaultValue(), d.value) << d.title;
    EXPECT_EQ(p.value(d.title), d.value) << d.title;
  }
  const std::vector<float> state = p.component_state();
  ASSERT_EQ(state.size(), 13u);
  EXPECT_EQ(state[2], 0.3f);
  EXPECT_EQ(state[8], 64.0f / 99.0f);
}

// All six programs by index and through "Preset" (k / 5): no crash, each
// with its own values in both halves, JUCE's current program and names, and
// the same audio either way.
TEST_F(Vst3Juce, EveryProgramByIndexAndByPreset) {
  std::vector<std::vector<float>> by_index(6), by_preset(6);
  for (int k = 0; k < 6; ++k) {
    for (bool through_preset : {false, true}) {
      const std::string what = "program " + std::to_string(k) + (through_preset ? " through Preset" : "");
      Plugin p;
      ASSERT_NE(p.instance, nullptr);
      ASSERT_EQ(p.instance->getNumPrograms(), 6);
      EXPECT_EQ(p.instance->getProgramName(k),
                k == 0 ? juce::String("Factory Defaults") : "Factory Preset 0" + juce::String(k));
      if (through_preset)
        p.param("Preset")->setValueNotifyingHost(static_cast<float>(k) / 5.0f);
      else
        p.instance->setCurrentProgram(k);
      std::vector<float> out = p.process(1);  // the processor loads the program from this call on
      ASSERT_TRUE(p.shows(kPrograms[k])) << what << ": the controller never showed the program";
      EXPECT_EQ(p.instance->getCurrentProgram(), k) << what;
      p.expect_program_values(kPrograms[k], what);
      std::vector<float> more = p.process(40);
      out.insert(out.end(), more.begin(), more.end());
      for (float s : out) ASSERT_TRUE(std::isfinite(s)) << what;
      (through_preset ? by_preset : by_index)[static_cast<size_t>(k)] = out;
    }
    EXPECT_EQ(by_index[static_cast<size_t>(k)], by_preset[static_cast<size_t>(k)]) << "program " << k;
  }
  EXPECT_NE(by_index[0], by_index[2]) << "a heavier program changes the audio";
  EXPECT_NE(by_index[2], by_index[5]);
}

// Parameters set by the host reach the processor and the controller; the
// state JUCE saves brings them back in a new instance, also when that
// instance had a program selected first (the restored state wins), and the
// .vstpreset data does the same.
TEST_F(Vst3Juce, ParametersStateAndPresetData) {
  Plugin a;
  ASSERT_NE(a.instance, nullptr);
  a.instance->setCurrentProgram(2);
  a.process(1);
  ASSERT_TRUE(a.shows(kPrograms[2]));
  a.param("Threshold:L")->setValueNotifyingHost(0.77f);
  a.param("Mode")->setValueNotifyingHost(1.0f);
  a.param("Inp Gain:R")->setValueNotifyingHost(0.9f);
  a.process(2);
  float edited[10];
  std::memcpy(edited, kPrograms[2], sizeof(edited));
  edited[4] = 0.77f, edited[8] = 1.0f, edited[3] = 0.9f;
  pump_for(100);  // JUCE passes the values to the controller from its message loop
  a.expect_program_values(edited, "edited");
  EXPECT_EQ(a.text("Threshold:L"), "7.7");
  EXPECT_EQ(a.text("Mode"), "Lat / Vert");

  juce::MemoryBlock saved;
  a.instance->getStateInformation(saved);
  for (bool program_first : {false, true}) {
    Plugin b;
    ASSERT_NE(b.instance, nullptr);
    if (program_first) {
      b.instance->setCurrentProgram(2);
      b.process(1);
      ASSERT_TRUE(b.shows(kPrograms[2]));
    }
    b.instance->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    b.process(2);
    ASSERT_TRUE(b.shows(edited));
    b.expect_program_values(edited, program_first ? "restored after a program" : "restored");
  }

  juce::MemoryBlock preset;
  VST3PresetAccess get;
  get.use = [&](const juce::ExtensionsVisitor::VST3Client& c) { preset = c.getPreset(); };
  a.instance->getExtensions(get);
  ASSERT_GT(preset.getSize(), 52u);
  EXPECT_EQ(std::memcmp(preset.getData(), "VST3", 4), 0);
  Plugin c;
  ASSERT_NE(c.instance, nullptr);
  bool loaded = false;
  VST3PresetAccess set;
  set.use = [&](const juce::ExtensionsVisitor::VST3Client& client) { loaded = client.setPreset(preset); };
  c.instance->getExtensions(set);
  EXPECT_TRUE(loaded);
  c.process(2);
  ASSERT_TRUE(c.shows(edited));
  c.expect_program_values(edited, ".vstpreset");
}

namespace {

// What JUCE's parameter listeners hear, per parameter title: value changes
// and the gestures around them.
struct ListenerCounts : juce::AudioProcessorParameter::Listener {
  explicit ListenerCounts(juce::AudioPluginInstance& p) : plugin(p) {
    for (auto* param : plugin.getParameters()) param->addListener(this);
  }
  ~ListenerCounts() override {
    for (auto* param : plugin.getParameters()) param->removeListener(this);
  }
  void parameterValueChanged(int index, float) override { ++values[title(index)]; }
  void parameterGestureChanged(int index, bool starting) override { ++(starting ? begins : ends)[title(index)]; }
  std::string title(int index) const { return plugin.getParameters()[index]->getName(64).toStdString(); }
  void clear() { values.clear(), begins.clear(), ends.clear(); }

  juce::AudioPluginInstance& plugin;
  std::map<std::string, int> values, begins, ends;
};

}  // namespace

// A program change reaches JUCE's listeners once per value, each inside a
// gesture, as a host recording automation needs it (JUCE answers each edit
// by setting the parameter on the controller again: no recursion, no second
// report). A state load reaches them once per value, without gestures: it
// is no edit of the user's.
TEST_F(Vst3Juce, ListenersHearEachValueOnce) {
  for (int how = 0; how < 3; ++how) {
    const char* what = how == 0 ? "program by index" : how == 1 ? "program through Preset" : "state";
    juce::MemoryBlock saved;
    if (how == 2) {
      Plugin a;
      ASSERT_NE(a.instance, nullptr);
      a.instance->setCurrentProgram(4);
      a.process(1);
      ASSERT_TRUE(a.shows(kPrograms[4]));
      a.instance->getStateInformation(saved);
    }
    Plugin p;
    ASSERT_NE(p.instance, nullptr);
    p.process(2);
    pump_for(100);
    ListenerCounts heard(*p.instance);
    if (how == 0) p.instance->setCurrentProgram(4);
    if (how == 1) p.param("Preset")->setValueNotifyingHost(0.8f);
    if (how == 2) p.instance->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    p.process(4);
    ASSERT_TRUE(p.shows(kPrograms[4])) << what;
    pump_for(200);  // JUCE passes values to the controller from its timer
    p.process(4);
    pump_for(200);
    for (const char* title : kProgramTitles) {
      EXPECT_EQ(heard.values[title], 1) << what << ": " << title;
      EXPECT_EQ(heard.begins[title], how == 2 ? 0 : 1) << what << ": " << title;
      EXPECT_EQ(heard.ends[title], how == 2 ? 0 : 1) << what << ": " << title;
    }
    p.expect_program_values(kPrograms[4], what);
  }
}

// Meter readings saved in a state are history: a state saved with meters
// at 0.5 (-10 dB) goes into a running instance whose audio keeps its
// meters at 0 dB; the host's meters read 0 dB afterwards, as a fresh
// instance's do with the same settings and audio.
TEST_F(Vst3Juce, MetersFollowTheAudioAfterAStateLoad) {
  Plugin fresh, running;
  ASSERT_NE(fresh.instance, nullptr);
  ASSERT_NE(running.instance, nullptr);
  for (Plugin* p : {&fresh, &running}) {
    p->param("Threshold:L")->setValueNotifyingHost(0.0f);
    p->process(40);
    pump_for(100);
  }
  ASSERT_EQ(running.value("VUMeter:L"), 1.0f) << "no gain reduction: the meters at 0 dB";

  juce::MemoryBlock block;
  running.instance->getStateInformation(block);
  auto xml = juce::AudioProcessor::getXmlFromBinary(block.getData(), static_cast<int>(block.getSize()));
  ASSERT_NE(xml, nullptr);
  juce::XmlElement* component = xml->getChildByName("IComponent");
  ASSERT_NE(component, nullptr);
  juce::MemoryBlock bytes;
  bytes.fromBase64Encoding(component->getAllSubText());
  ASSERT_EQ(bytes.getSize(), 52u);
  const float half = 0.5f;
  bytes.copyFrom(&half, 9 * 4, 4);
  bytes.copyFrom(&half, 10 * 4, 4);
  component->deleteAllTextElements();
  component->addTextElement(bytes.toBase64Encoding());
  juce::MemoryBlock patched;
  juce::AudioProcessor::copyXmlToBinary(*xml, patched);

  running.instance->setStateInformation(patched.getData(), static_cast<int>(patched.getSize()));
  for (Plugin* p : {&fresh, &running}) {
    p->process(20);
    pump_for(100);
  }
  for (const char* meter : {"VUMeter:L", "VUMeter:R"}) {
    EXPECT_EQ(running.value(meter), fresh.value(meter)) << meter;
    EXPECT_EQ(running.text(meter), "0.0 dB") << meter;
  }
}
