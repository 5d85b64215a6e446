// A real host: Ardour 7. Its VST3 scanner must report the bundle's name,
// vendor and 2 in / 2 out; a headless Lua session on the dummy backend
// records the backend's sine through the plug-in: heavy settings lower the
// level, the plug-in's "Bypass" and the host's bypass restore it, and the
// meter output parameters follow the gain reduction.
#include <gtest/gtest.h>

#include "ardour_host.h"

using namespace kd19_test;

TEST(Vst3Ardour, ScannerAndRecordedSession) {
    if (!ardour_available())
        GTEST_SKIP() << "Ardour 7 or sox is not installed";
    ArdourSandbox box;
    const auto bundle = box.install(".vst3/KD19.vst3", KD19_VST3_BUNDLE);

    // 1. The scanner loads the bundle and describes it.
    const std::string scan = box.run("/usr/lib/ardour7/ardour-vst3-scanner -f -v " + quote(bundle.string()), 60);
    ASSERT_NE(scan.find("<VST3Info"), std::string::npos) << scan;
    EXPECT_EQ(xml_attribute(scan, "name"), "Quillmar KD19 VST3");
    EXPECT_EQ(xml_attribute(scan, "vendor"), "Quillmar DSP");
    EXPECT_EQ(xml_attribute(scan, "category"), "Fx|Dynamics");
    EXPECT_EQ(xml_attribute(scan, "n_inputs"), "2");
    EXPECT_EQ(xml_attribute(scan, "n_outputs"), "2");

    // 2. A session records through the plug-in. Parameter indices in Ardour:
    //    0 ... 8 the controls, 9 and 10 the meters, 11 "Bypass" (effect in).
    const RecordedSession s = record_through_plugin(box, {"Quillmar KD19 VST3", "VST3", 11, 9, 10});
    ASSERT_EQ(s.rms.size(), 4u) << s.log;
    ASSERT_EQ(s.meters.size(), 2u) << s.log;
    const auto raw = s.rms.at("raw");
    ASSERT_GT(raw.first, 0.3) << "the dummy sine reached the track";
    ASSERT_GT(raw.second, 0.3);
    EXPECT_LT(s.rms.at("heavy").first, 0.5 * raw.first) << "heavy settings lower the level";
    EXPECT_LT(s.rms.at("heavy").second, 0.5 * raw.second);
    for (const char* restored : {"effect_out", "host_bypass"}) {
        EXPECT_NEAR(s.rms.at(restored).first, raw.first, 0.02 * raw.first) << restored;
        EXPECT_NEAR(s.rms.at(restored).second, raw.second, 0.02 * raw.second) << restored;
    }
    // The meters (tags 9 and 10) sit near the -20 dB floor under heavy gain
    // reduction and near 0 dB without it.
    EXPECT_LT(s.meters.at("heavy").first, 0.3);
    EXPECT_LT(s.meters.at("heavy").second, 0.3);
    EXPECT_GT(s.meters.at("light").first, 0.7);
    EXPECT_GT(s.meters.at("light").second, 0.7);
}
