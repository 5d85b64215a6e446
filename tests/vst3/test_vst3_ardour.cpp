// A real host: Ardour 7. Its VST3 scanner must report the bundle's name,
// vendor and 2 in / 2 out; a headless Lua session on the dummy backend
// records the backend's sine through the plug-in: heavy settings lower the
// level, the plug-in's "Bypass" and the host's bypass restore it, and the
// meter output parameters follow the gain reduction.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

const char* kScanner = "/usr/lib/ardour7/ardour-vst3-scanner";
const char* kLua = "/usr/bin/ardour7-lua";

bool executable(const char* path) { return access(path, X_OK) == 0; }

std::string quote(const std::string& s) { return "'" + s + "'"; }

// Runs a shell command (bounded by `timeout`, which ends only the command it
// started) and returns its merged output.
std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (p == nullptr)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

struct Sandbox {
    fs::path root;
    std::string env;
    Sandbox() {
        char tmpl[] = "/tmp/kd19-ardour-XXXXXX";
        root = mkdtemp(tmpl);
        fs::create_directories(root / "home/.vst3");
        fs::create_symlink(KD19_VST3_BUNDLE, root / "home/.vst3/KD19.vst3");
        const std::string home = (root / "home").string();
        env = "env HOME=" + quote(home) + " XDG_CONFIG_HOME=" + quote(home + "/.config") +
              " XDG_CACHE_HOME=" + quote(home + "/.cache") + " LD_LIBRARY_PATH=/usr/lib/ardour7";
    }
    ~Sandbox() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

std::string attribute(const std::string& text, const std::string& name) {
    std::smatch m;
    std::regex re(" " + name + "=\"([^\"]*)\"");
    return std::regex_search(text, m, re) ? m[1].str() : std::string("(missing)");
}

double sox_rms(const fs::path& wav) {
    std::string out = run("sox " + quote(wav.string()) + " -n stat");
    std::smatch m;
    std::regex re("RMS +amplitude: +([0-9.eE+-]+)");
    return std::regex_search(out, m, re) ? std::stod(m[1].str()) : -1.0;
}

}  // namespace

TEST(Vst3Ardour, ScannerAndRecordedSession) {
    if (!executable(kScanner) || !executable(kLua))
        GTEST_SKIP() << "Ardour 7 is not installed";
    Sandbox box;

    // 1. The scanner loads the bundle and describes it.
    const std::string scan =
        run(box.env + " timeout -k 5 60 " + kScanner + " -f -v " + quote((box.root / "home/.vst3/KD19.vst3").string()));
    ASSERT_NE(scan.find("<VST3Info"), std::string::npos) << scan;
    EXPECT_EQ(attribute(scan, "name"), "Quillmar KD19 VST3");
    EXPECT_EQ(attribute(scan, "vendor"), "Quillmar DSP");
    EXPECT_EQ(attribute(scan, "category"), "Fx|Dynamics");
    EXPECT_EQ(attribute(scan, "n_inputs"), "2");
    EXPECT_EQ(attribute(scan, "n_outputs"), "2");

    // 2. A session records through the plug-in.
    const fs::path session = box.root / "sess";
    const std::string log = run(box.env + " timeout -k 5 150 " + kLua + " " + quote(KD19_ARDOUR_SESSION_SCRIPT) +
                                " " + quote(session.string()));
    std::map<std::string, int> take_number;
    std::map<std::string, std::pair<double, double>> meters;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream w(line);
        std::string tag, kind, name;
        w >> tag >> kind;
        if (tag != "KD19")
            continue;
        if (kind == "take") {
            int n = 0;
            w >> n >> name;
            take_number[name] = n;
        } else if (kind == "meter") {
            double l = 0, r = 0;
            w >> name >> l >> r;
            meters[name] = {l, r};
        }
    }
    ASSERT_EQ(take_number.size(), 4u) << log;
    ASSERT_EQ(meters.size(), 2u) << log;

    fs::path files;
    for (const auto& entry : fs::recursive_directory_iterator(session / "interchange"))
        if (entry.path().filename() == "audiofiles")
            files = entry.path();
    ASSERT_FALSE(files.empty()) << log;
    std::map<std::string, std::pair<double, double>> rms;
    for (const auto& [name, n] : take_number) {
        const std::string stem = "Take" + std::to_string(n) + "_rec-1%";
        rms[name] = {sox_rms(files / (stem + "L.wav")), sox_rms(files / (stem + "R.wav"))};
    }
    const auto raw = rms["raw"];
    ASSERT_GT(raw.first, 0.3) << "the dummy sine reached the track";
    ASSERT_GT(raw.second, 0.3);
    EXPECT_LT(rms["heavy"].first, 0.5 * raw.first) << "heavy settings lower the level";
    EXPECT_LT(rms["heavy"].second, 0.5 * raw.second);
    for (const char* restored : {"effect_out", "host_bypass"}) {
        EXPECT_NEAR(rms[restored].first, raw.first, 0.02 * raw.first) << restored;
        EXPECT_NEAR(rms[restored].second, raw.second, 0.02 * raw.second) << restored;
    }
    // The meters (tags 9 and 10) sit near the -20 dB floor under heavy gain
    // reduction and near 0 dB without it.
    EXPECT_LT(meters["heavy"].first, 0.3);
    EXPECT_LT(meters["heavy"].second, 0.3);
    EXPECT_GT(meters["light"].first, 0.7);
    EXPECT_GT(meters["light"].second, 0.7);
}
