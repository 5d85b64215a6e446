// The password checks against the system's real su: root's entry in a copy
// of the shadow file that only this test's private mount namespace sees
// carries a password of the test's own, and the checks run as nobody, as an
// installer would. Needs root and su; skipped otherwise.
#include <crypt.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "installer_privileged.h"
#include "normal_user.h"
#include "skip_report.h"
#include "temp_dir.h"

namespace {

const char* const kSu[] = {"/bin/su", nullptr};
const char* const kNoSudo[] = {nullptr};
const char kRootPassword[] = "root-pw-19";

// Root's password of the test's own, for this process and its children: a
// private overlay on /etc whose shadow file is a copy of the system's with
// root's entry replaced. A file mounted over /etc/shadow itself would not
// do: whoever adds or removes a user elsewhere on the machine renames a new
// shadow file into place, and the kernel then drops mounts on the old one in
// every namespace (the system's root password would come back mid-run).
class RootPasswordOfOurOwn {
public:
  // Empty when in place, else why not.
  std::string set_up(const TempDir& tmp) {
    const std::string why_not = enter_private_mount_namespace();
    if (!why_not.empty()) return why_not;
    crypt_data data{};
    const char* hash = crypt_r(kRootPassword, "$6$kd19test$", &data);
    if (!hash || hash[0] == '*') return "crypt cannot make a SHA-512 hash here";
    std::istringstream lines(file_contents("/etc/shadow"));
    std::string line, shadow;
    bool root = false;
    while (std::getline(lines, line)) {
      if (line.rfind("root:", 0) == 0) {
        line = "root:" + std::string(hash) + line.substr(line.find(':', 5));
        root = true;
      }
      shadow += line + "\n";
    }
    if (!root) return "no root entry in /etc/shadow";
    struct stat st {};
    const std::string upper = tmp.at("etc"), work = tmp.at("work"), copy = upper + "/shadow";
    if (stat("/etc/shadow", &st) != 0 || mkdir(upper.c_str(), 0755) != 0 || mkdir(work.c_str(), 0700) != 0)
      return "cannot prepare the overlay";
    { std::ofstream(copy, std::ios::binary) << shadow; }
    if (chown(copy.c_str(), st.st_uid, st.st_gid) != 0 || chmod(copy.c_str(), st.st_mode & 07777) != 0)
      return "cannot give the copy the system file's owner and mode";
    const std::string options = "lowerdir=/etc,upperdir=" + upper + ",workdir=" + work;
    if (mount("kd19-etc", "/etc", "overlay", 0, options.c_str()) != 0)
      return std::string("no overlay filesystem here (") + strerror(errno) + ")";
    mounted = true;
    return std::string();
  }
  ~RootPasswordOfOurOwn() {
    if (mounted) umount2("/etc", MNT_DETACH);
  }

private:
  bool mounted = false;
};

// The right password is accepted every time, whenever su gets to its prompt
// (the installer's own pause, and a short one that looks while su is still
// starting); a wrong one is refused every time. Counted, so that one
// refusal in fifty shows.
TEST(RealSuPassword, RootsPasswordGivesTheSameAnswerEveryTime) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root (a private shadow file)";
  if (access("/bin/su", X_OK) != 0) KD19_SKIP_UNLESS_CI("no su here");
  TempDir tmp;
  ASSERT_FALSE(tmp.path().empty());
  RootPasswordOfOurOwn root;
  const std::string why_not = root.set_up(tmp);
  if (!why_not.empty()) GTEST_SKIP() << why_not;
  for (const int pause_ms : {kPrivilegedSettings.pause_ms, 1}) {
    SCOPED_TRACE("pause " + std::to_string(pause_ms) + " ms");
    const std::string counts = as_normal_user([&] {
      std::atomic<bool> abort_request{false};
      CPrivilegedCommands p("T", &abort_request, {kSu, kNoSudo, pause_ms, 120000, 0});
      if (!p.find_su()) return std::string("no su");
      int right = 0, wrong = 0;
      constexpr int kRight = 25, kWrong = 3;
      std::string why;
      for (int i = 0; i < kRight; ++i) {
        if (p.su_check_password(kRootPassword))
          ++right;
        else
          why += "\n[" + std::to_string(i) + "] " + p.get_last_output();
      }
      for (int i = 0; i < kWrong; ++i) wrong += p.su_check_password("root-pw-91") ? 0 : 1;
      return "right accepted " + std::to_string(right) + "/" + std::to_string(kRight) + ", wrong refused " +
             std::to_string(wrong) + "/" + std::to_string(kWrong) + why;
    });
    EXPECT_EQ(counts, "right accepted 25/25, wrong refused 3/3");
  }
}

}  // namespace
