// XML preset engine: the file it writes, what it accepts, and its parameter list.
#include "preset_test_util.h"
#include "program_presets.h"
#include "xml_preset_engine.h"
#include "skip_report.h"

#include <cmath>
#include <cstring>
#include <sys/wait.h>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const char* const default_program_file =
    "<!-- Plugin Preset File -->\n"
    "<preset>\n"
    "    <name>KD19_compressor</name>\n"
    "    <type>QuillmarDSP-JACK</type>\n"
    "    <plugin>KD19</plugin>\n"
    "    <parameter>\n        <name>meter_sel_left</name>\n        <value>0.64646</value>\n    </parameter>\n"
    "    <parameter>\n        <name>meter_sel_right</name>\n        <value>0.64646</value>\n    </parameter>\n"
    "    <parameter>\n        <name>input_gain_left</name>\n        <value>0.30000</value>\n    </parameter>\n"
    "    <parameter>\n        <name>input_gain_right</name>\n        <value>0.30000</value>\n    </parameter>\n"
    "    <parameter>\n        <name>threshold_left</name>\n        <value>0.00000</value>\n    </parameter>\n"
    "    <parameter>\n        <name>threshold_right</name>\n        <value>0.00000</value>\n    </parameter>\n"
    "    <parameter>\n        <name>time_const_left</name>\n        <value>0.00000</value>\n    </parameter>\n"
    "    <parameter>\n        <name>time_const_right</name>\n        <value>0.00000</value>\n    </parameter>\n"
    "    <parameter>\n        <name>mode</name>\n        <value>0.64646</value>\n    </parameter>\n"
    "    <parameter>\n        <name>bypass_switch</name>\n        <value>1.00000</value>\n    </parameter>\n"
    "</preset>\n";

// Each test gets a freshly configured engine and its own temporary folder. values() reads every
// key in kd19_preset_keys order, and seed() writes one value to all of them.
struct ConfiguredEngine : ::testing::Test {
  ConfiguredEngine() { kd19_configure_preset_engine(engine); }
  std::vector<float> values() {
    std::vector<float> v;
    for (const char* key : kd19_preset_keys) v.push_back(engine.get_parameter(key));
    return v;
  }
  void seed(float value) {
    for (const char* key : kd19_preset_keys) engine.set_parameter(key, value);
  }
  XML_preset_engine engine;
  TempFolder folder;
};

std::string param(const std::string& key, const std::string& value) {
  // One parameter element on a single line; the loader must not depend on the saved file's
  // indentation.
  return "<parameter><name>" + key + "</name><value>" + value + "</value></parameter>\n";
}

std::string document(const std::string& body, const std::string& name = "KD19_compressor",
                     const std::string& type = "QuillmarDSP-JACK", const std::string& plugin = "KD19") {
  // The default identity arguments are the ones the configured engine accepts, so a case only has
  // to change the field it tests.
  return "<!-- Plugin Preset File -->\n<preset>\n<name>" + name + "</name>\n<type>" + type + "</type>\n<plugin>" +
         plugin + "</plugin>\n" + body + "</preset>\n";
}

// All ten keys with values 0.1 ... 1.0 (key i gets (i + 1) / 10).
std::string all_ten(bool reversed = false) {
  std::string body;
  for (int i = 0; i < 10; ++i) {
    int k = reversed ? 9 - i : i;
    // Writes "(k + 1)e-1", so k = 2 gives "3e-1", read as 0.3. Reversing swaps the order of the
    // elements, not the key-to-value pairing.
    body += param(kd19_preset_keys[k], std::to_string(k + 1) + "e-1");
  }
  return body;
}

TEST_F(ConfiguredEngine, SavedDefaultProgramHasExactBytes) {
  std::string path = folder.file("default.xml");
  CPlugProgram program;
  ASSERT_TRUE(kd19_save_program_preset(engine, program, path.c_str()));
  EXPECT_FALSE(engine.get_error());
  EXPECT_EQ(read_whole_file(path), default_program_file);
}

TEST_F(ConfiguredEngine, RoundTripRestoresEveryValue) {
  std::string path = folder.file("round.xml");
  // Includes values above 1, up to 99, which load accepts. The 0.000005 tolerance is half a unit
  // in the fifth decimal written.
  const float written[10] = {0.0f, 1.0f, 0.123456f, 0.999999f, 0.5f, 1e-6f, 0.3f, 64.0f / 99.0f, 99.0f, 42.424242f};
  for (int i = 0; i < 10; ++i) engine.set_parameter(kd19_preset_keys[i], written[i]);
  engine.save_preset(path.c_str());
  ASSERT_FALSE(engine.get_error());
  // Every key is overwritten with 7 before loading, so each checked value must have come from the
  // file.
  seed(7.0f);
  engine.load_preset(path.c_str());
  ASSERT_FALSE(engine.get_error());
  std::vector<float> got = values();
  for (int i = 0; i < 10; ++i) EXPECT_NEAR(got[i], written[i], 0.000005) << kd19_preset_keys[i];
}

TEST_F(ConfiguredEngine, AnIndependentParserReadsWhatWeWrite) {
  std::string path = folder.file("python.xml");
  for (int i = 0; i < 10; ++i) engine.set_parameter(kd19_preset_keys[i], 0.1f * static_cast<float>(i));
  engine.save_preset(path.c_str());
  ASSERT_FALSE(engine.get_error());
  // Stderr is merged into the pipe so the script's messages appear in the failure output.
  std::string command = "python3 " KD19_READ_PRESET_PY " " + path + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char chunk[256];
  while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) output += chunk;
  int status = pclose(pipe);
  // A shell exit status of 127 means the command was not found; that is reported as a skip, not a
  // failure.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) KD19_SKIP_UNLESS_CI("python3 is not installed");
  ASSERT_EQ(status, 0) << output;
  EXPECT_EQ(output,
            "KD19_compressor\nQuillmarDSP-JACK\nKD19\n"
            "meter_sel_left=0.00000\nmeter_sel_right=0.10000\ninput_gain_left=0.20000\n"
            "input_gain_right=0.30000\nthreshold_left=0.40000\nthreshold_right=0.50000\n"
            "time_const_left=0.60000\ntime_const_right=0.70000\nmode=0.80000\nbypass_switch=0.90000\n");
}

struct LoadCase {
  const char* what;
  std::string text;
  bool accepted;
  // key index -> expected value after an accepted load; others keep the seed
  std::vector<std::pair<int, float>> changed;
};

std::vector<std::pair<int, float>> tenths() {
  std::vector<std::pair<int, float>> v;
  // Matches all_ten: key i holds (i + 1) / 10.
  for (int i = 0; i < 10; ++i) v.emplace_back(i, 0.1f * static_cast<float>(i + 1));
  return v;
}

std::vector<LoadCase> load_cases() {
  std::string five;
  for (int i = 0; i < 5; ++i) five += param(kd19_preset_keys[i], "0.5");
  // Accepted: values from 0 to 99 including -0.0, a leading plus, surrounding blanks, exponents
  // and hex floats. Refused: any leftover text. A repeated key takes its last value. "Refused
  // halfway" checks that five good keys are not applied when a later one fails. The last case puts
  // an XML declaration in front and appends a second preset with mode 0.9, and expects 0.25, so
  // only the first preset counts.
  return {
      {"all ten keys", document(all_ten()), true, tenths()},
      {"reverse order", document(all_ten(true)), true, tenths()},
      {"five of ten", document(five), true, {{0, 0.5f}, {1, 0.5f}, {2, 0.5f}, {3, 0.5f}, {4, 0.5f}}},
      {"repeated key, last wins", document(param("mode", "0.2") + param("mode", "0.7")), true, {{8, 0.7f}}},
      {"maximum 99.0", document(param("mode", "99.0")), true, {{8, 99.0f}}},
      {"above maximum", document(param("mode", "99.00001")), false, {}},
      {"minus zero", document(param("mode", "-0.0")), true, {{8, 0.0f}}},
      {"below minimum", document(param("mode", "-0.001")), false, {}},
      {"plus sign", document(param("mode", "+0.5")), true, {{8, 0.5f}}},
      {"blanks around the number", document(param("mode", "  0.75 \n")), true, {{8, 0.75f}}},
      {"exponent", document(param("mode", "5e-1")), true, {{8, 0.5f}}},
      {"nan", document(param("mode", "nan")), false, {}},
      {"NAN", document(param("mode", "NAN")), false, {}},
      {"inf", document(param("mode", "inf")), false, {}},
      {"beyond float", document(param("mode", "1e39")), false, {}},
      {"abc", document(param("mode", "abc")), false, {}},
      {"empty value", document(param("mode", "")), false, {}},
      {"blank value", document(param("mode", "   ")), false, {}},
      {"decimal comma", document(param("mode", "0,5")), false, {}},
      {"trailing letters", document(param("mode", "0.5xyz")), false, {}},
      {"two numbers", document(param("mode", "0.5 0.6")), false, {}},
      {"two signs", document(param("mode", "+-0.5")), false, {}},
      {"hexadecimal, as strtod reads it", document(param("mode", "0x1p-1")), true, {{8, 0.5f}}},
      {"hexadecimal with a second sign", document(param("mode", "0x-1p-1")), false, {}},
      {"refused halfway", document(five + param("mode", "abc")), false, {}},
      {"unknown key", document(param("mode", "0.5") + param("volume", "0.5")), false, {}},
      {"empty key", document(param("", "0.5")), false, {}},
      {"missing value element", document("<parameter><name>mode</name></parameter>"), false, {}},
      {"missing name element", document("<parameter><value>0.5</value></parameter>"), false, {}},
      {"element after the parameters", document(all_ten() + "<comment>made by hand</comment>"), false, {}},
      {"no parameter", document(""), false, {}},
      {"type differs in one byte", document(all_ten(), "KD19_compressor", "QuillmarDSP-JACk"), false, {}},
      {"name in lower case", document(all_ten(), "kd19_compressor"), false, {}},
      {"other plugin", document(all_ten(), "KD19_compressor", "QuillmarDSP-JACK", "KD18"), false, {}},
      {"empty name", document(all_ten(), ""), false, {}},
      {"missing type",
       "<preset><name>KD19_compressor</name><plugin>KD19</plugin>" + all_ten() + "</preset>",
       false,
       {}},
      {"no preset element", "<program><name>KD19_compressor</name></program>", false, {}},
      {"not XML", "KD19_compressor 0.5", false, {}},
      {"unclosed element", document(all_ten()).substr(0, 200), false, {}},
      {"empty file", "", false, {}},
      {"comments, attributes and a second preset are ignored",
       document("<!-- hand-edited -->\n<parameter id=\"8\"><name>mode</name><value unit=\"x\">0.25</value></parameter>")
               .replace(0, 0, "<?xml version=\"1.0\"?>\n") +
           "<preset><name>KD19_compressor</name><type>QuillmarDSP-JACK</type><plugin>KD19</plugin>" +
           param("mode", "0.9") + "</preset>",
       true,
       {{8, 0.25f}}},
  };
}

TEST_F(ConfiguredEngine, LoadAcceptsOnlyWholeValidFilesAndAppliesAllOrNothing) {
  std::string path = folder.file("case.xml");
  for (const LoadCase& c : load_cases()) {
    SCOPED_TRACE(c.what);
    write_whole_file(path, c.text);
    // Re-seeded for every case so a refused load can be told apart from one that changed some
    // keys.
    seed(0.25f);
    engine.clear_error();
    engine.load_preset(path.c_str());
    EXPECT_EQ(engine.get_error(), !c.accepted);
    // Cleared before reading the values so this load's flag cannot carry into the next case.
    engine.clear_error();
    // A refused case must leave all ten keys at the seed: a load applies all or nothing.
    std::vector<float> expected(10, 0.25f);
    if (c.accepted)
      for (auto [index, value] : c.changed) expected[static_cast<std::size_t>(index)] = value;
    std::vector<float> got = values();
    for (int i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(got[i], expected[i]) << kd19_preset_keys[i];
  }
}

TEST_F(ConfiguredEngine, ProgramLoadSeedsFromTheRecordAndClamps) {
  std::string path = folder.file("program.xml");
  // An earlier file leaves 0.9 everywhere inside the engine.
  seed(0.9f);
  write_whole_file(path, document(param("mode", "5.0") + param("threshold_left", "0.4")));
  CPlugProgram program;
  program.set_program_name("Mine");
  ASSERT_TRUE(kd19_load_program_preset(engine, program, path.c_str()));
  CPlugProgram defaults;
  for (int i = 0; i < 10; ++i) {
    // Mode 5.0 is clamped to 1.0 in the record, although the engine itself accepts values up to
    // 99.
    float expected = i == 8 ? 1.0f : i == 4 ? 0.4f : defaults.get_value(i);
    EXPECT_FLOAT_EQ(program.get_value(i), expected) << kd19_preset_keys[i];
  }
  EXPECT_STREQ(program.name, "Mine");

  // A refused file leaves the record exactly as it was.
  CPlugProgram before = program;
  write_whole_file(path, document(param("mode", "0.1") + param("threshold_left", "nan")));
  EXPECT_FALSE(kd19_load_program_preset(engine, program, path.c_str()));
  EXPECT_TRUE(engine.get_error());
  EXPECT_EQ(std::memcmp(&before, &program, sizeof program), 0);
  EXPECT_FALSE(kd19_load_program_preset(engine, program, folder.file("missing.xml").c_str()));
  EXPECT_EQ(std::memcmp(&before, &program, sizeof program), 0);
}

TEST(PresetEngine, ParameterListAndLookups) {
  XML_preset_engine engine;
  EXPECT_EQ(engine.get_count(), 0);
  engine.add_parameter("a", 1.0f);
  engine.add_parameter("b", 2.0f);
  // Adding does not check for duplicates; the count grows to 3 and lookup finds the first "a" at
  // index 0.
  engine.add_parameter("a", 3.0f);  // duplicates are not tested; the first wins
  EXPECT_EQ(engine.get_count(), 3);
  EXPECT_EQ(engine.find_parameter_index("b"), 1);
  EXPECT_EQ(engine.find_parameter_index("a"), 0);
  EXPECT_FALSE(engine.get_error());
  EXPECT_FLOAT_EQ(engine.get_parameter(std::string("a")), 1.0f);
  engine.set_parameter(std::string("b"), 5.0f);
  EXPECT_FLOAT_EQ(engine.get_parameter("b"), 5.0f);
  EXPECT_FALSE(engine.get_error());

  // An unknown or null name gives -1 and sets the error flag, which stays set until it is cleared.
  EXPECT_EQ(engine.find_parameter_index("c"), -1);
  EXPECT_TRUE(engine.get_error());
  engine.clear_error();
  EXPECT_EQ(engine.find_parameter_index(nullptr), -1);
  EXPECT_TRUE(engine.get_error());
  engine.clear_error();

  engine.remove_last_parameter();
  EXPECT_EQ(engine.get_count(), 2);
  engine.clear_values();
  EXPECT_EQ(engine.get_parameter("b"), 0.0f);
  engine.clear_parameters();
  EXPECT_EQ(engine.get_count(), 0);
  // Removing from an empty list does nothing and raises no error.
  engine.remove_last_parameter();
  EXPECT_EQ(engine.get_count(), 0);
  EXPECT_FALSE(engine.get_error());
}

TEST(PresetEngine, UnknownKeysSetTheErrorAndSpeakOnlyWhenVerbose) {
  struct Call {
    void (*call)(XML_preset_engine&);
    const char* message;
  };
  const Call calls[] = {
      {[](XML_preset_engine& e) { e.set_parameter("x", 1.0f); },
       "XML preset_engine: set parameter - failed c_str parameter lookup\n"},
      {[](XML_preset_engine& e) { e.set_parameter(std::string("x"), 1.0f); },
       "XML preset_engine: set parameter - failed string parameter lookup\n"},
      {[](XML_preset_engine& e) { EXPECT_EQ(e.get_parameter("x"), 0.0f); },
       "XML preset_engine: get parameter - failed c_str parameter lookup\n"},
      {[](XML_preset_engine& e) { EXPECT_EQ(e.get_parameter(std::string("x")), 0.0f); },
       "XML preset_engine: get parameter - failed string parameter lookup\n"},
  };
  for (bool verbose : {false, true})
    for (const Call& c : calls) {
      XML_preset_engine engine;
      engine.add_parameter("a", 1.0f);
      engine.set_verbose(verbose);
      ::testing::internal::CaptureStdout();
      c.call(engine);
      // Flushes stdio's buffer so anything the engine printed reaches the captured stream before
      // it is read.
      std::fflush(stdout);
      EXPECT_EQ(::testing::internal::GetCapturedStdout(), verbose ? c.message : "");
      EXPECT_TRUE(engine.get_error());
      // A failed lookup must not disturb the parameter that does exist.
      EXPECT_FLOAT_EQ(engine.get_parameter("a"), 1.0f);
    }
}

TEST_F(ConfiguredEngine, VerboseLoadNamesTheIdentityAndTheRangeFault) {
  std::string path = folder.file("verbose.xml");
  engine.set_verbose(true);
  // 100 lies above the accepted maximum of 99, so the identity lines print before the range
  // message.
  write_whole_file(path, document(param("mode", "100")));
  ::testing::internal::CaptureStdout();
  engine.load_preset(path.c_str());
  std::fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "XML preset_engine: preset name KD19_compressor\n"
            "XML preset_engine: preset type QuillmarDSP-JACK\n"
            "XML preset_engine: preset plugin KD19\n"
            "XML preset engine: value exceeded maximum allowed\n");
  EXPECT_TRUE(engine.get_error());
}

TEST_F(ConfiguredEngine, SaveRefusesWhatItCouldNotReadBack) {
  std::string path = folder.file("bad.xml");
  struct Case {
    const char* what;
    float value;
  } cases[] = {{"nan", std::nanf("")}, {"infinity", INFINITY}, {"longer than 19 characters", 1e20f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine.clear_error();
    engine.set_parameter("mode", c.value);
    engine.save_preset(path.c_str());
    EXPECT_TRUE(engine.get_error());
    // A refused save must leave no file behind, not even a partial one.
    EXPECT_NE(access(path.c_str(), F_OK), 0);
  }
  // An identity that would break the document, and a text beyond 10000 bytes.
  XML_preset_engine other;
  // A name holding markup would end the name element early, so the save is refused.
  other.set_name("a</name><b>");
  other.add_parameter("k", 0.5f);
  other.save_preset(path.c_str());
  EXPECT_TRUE(other.get_error());
  XML_preset_engine big;
  // Each saved parameter takes about 100 bytes in the layout above, so 200 of them pass the
  // 10000-byte limit.
  for (int i = 0; i < 200; ++i) big.add_parameter(("key_number_" + std::to_string(i)).c_str(), 0.5f);
  big.save_preset(path.c_str());
  EXPECT_TRUE(big.get_error());
  EXPECT_NE(access(path.c_str(), F_OK), 0);
}

}  // namespace
