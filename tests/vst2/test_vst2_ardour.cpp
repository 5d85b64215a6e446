// A real host: Ardour 7. Its VST2 scanner must report KD19's name, vendor
// and 2 in / 2 out; a headless session records the dummy backend's sine
// through KD19.so: heavy settings lower the level, the effect switch and the
// host's bypass restore it.
#include <gtest/gtest.h>

#include "ardour_host.h"

using namespace kd19_test;

TEST(Vst2Ardour, ScannerAndRecordedSession)
{
    if (!ardour_available())
        GTEST_SKIP() << "Ardour 7 or sox is not installed";
    ArdourSandbox box;
    const auto module = box.install(".lxvst/KD19.so", KD19_VST2_MODULE);

    // 1. The scanner loads the module, describes it and leaves its cache in
    //    the sandbox, where the session finds it.
    const std::string scan = box.run("/usr/lib/ardour7/ardour-vst-scanner -f -v " + quote(module.string()), 60);
    ASSERT_NE(scan.find("<VST2Info"), std::string::npos) << scan;
    EXPECT_EQ(xml_attribute(scan, "name"), "KD19");
    EXPECT_EQ(xml_attribute(scan, "creator"), "QuillmarDSP");
    EXPECT_EQ(xml_attribute(scan, "n_inputs"), "2");
    EXPECT_EQ(xml_attribute(scan, "n_outputs"), "2");
    EXPECT_EQ(xml_attribute(scan, "id"), std::to_string(0x6b643165)); // kd1e
    EXPECT_EQ(xml_attribute(scan, "can_process_replace"), "1");
    EXPECT_EQ(xml_attribute(scan, "has_editor"), "1") << "the X11 panel";

    // 2. A session records through the plug-in (effect switch: parameter 9).
    const RecordedSession s = record_through_plugin(
        box, {"KD19", "LXVST", 9}, "LXVST_PATH=" + quote((box.home / ".lxvst").string()));
    ASSERT_EQ(s.rms.size(), 4u) << s.log;
    const auto raw = s.rms.at("raw");
    ASSERT_GT(raw.first, 0.3) << "the dummy sine reached the track";
    ASSERT_GT(raw.second, 0.3);
    EXPECT_LT(s.rms.at("heavy").first, 0.5 * raw.first) << "heavy settings lower the level";
    EXPECT_LT(s.rms.at("heavy").second, 0.5 * raw.second);
    for (const char* restored : {"effect_out", "host_bypass"}) {
        EXPECT_NEAR(s.rms.at(restored).first, raw.first, 0.02 * raw.first) << restored;
        EXPECT_NEAR(s.rms.at(restored).second, raw.second, 0.02 * raw.second) << restored;
    }
}
