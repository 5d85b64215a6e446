// kd19-vst-installer and kd19-jack-installer: one source, built once per
// edition (KD19_INSTALLER_JACK picks the JACK edition) with its payload.
#include <cstdlib>
#include <string>

#include "CInstaller.h"
#include "kd19_resources.h"

extern "C" {
extern const unsigned char kd19_installer_payload[];
extern const unsigned int kd19_installer_payload_len;
}

namespace {

#if defined(KD19_INSTALLER_TEST_HOOKS)
// Test builds only: the tests point the run at their own helpers, lock and
// temporary folder, and shorten the pauses. The programs never read these.
const char* test_setting(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v ? v : fallback;
}
int test_number(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v ? std::atoi(v) : fallback;
}
// KD19_TEST_ROOT: the edition's system folders below a folder of the test's.
installer_config config_below(const installer_config& c, const char* root) {
  static std::string folders[3];
  folders[0] = std::string(root) + c.default_install_folder;
  folders[1] = std::string(root) + c.icon_folder;
  folders[2] = std::string(root) + c.applications_folder;
  installer_config moved = c;
  moved.default_install_folder = folders[0].c_str();
  moved.icon_folder = folders[1].c_str();
  moved.applications_folder = folders[2].c_str();
  return moved;
}
void apply_test_hooks(installer_environment* env) {
  static const char* su[2] = {nullptr, nullptr};
  static const char* sudo[2] = {nullptr, nullptr};
  su[0] = test_setting("KD19_TEST_SU", nullptr);
  sudo[0] = test_setting("KD19_TEST_SUDO", nullptr);
  env->privileged.su_candidates = su;
  env->privileged.sudo_candidates = sudo;
  // The stand-in su takes its settings from the environment.
  if (su[0]) env->privileged.su_environment = nullptr;
  env->lock_path = test_setting("KD19_TEST_LOCK", env->lock_path);
  env->temp_parent = test_setting("KD19_TEST_TMPDIR", env->temp_parent);
  env->splash_ms = test_number("KD19_TEST_SPLASH_MS", env->splash_ms);
  env->privileged.extract_wait_ms = test_number("KD19_TEST_EXTRACT_WAIT_MS", env->privileged.extract_wait_ms);
}
#endif

}  // namespace

int main() {
#if defined(KD19_INSTALLER_JACK)
  static installer_config config = kJackInstallerConfig;
#else
  static installer_config config = kVstInstallerConfig;
#endif
  static const installer_payload payload = {kd19_installer_payload, kd19_installer_payload_len,
                                            kd19_img_desktop_icon,  kd19_img_desktop_icon_len,
                                            KD19_INSTALLER_MEMBER,  KD19_INSTALLER_MEMBER_MODE};
  static installer_environment env = kInstallerEnvironment;
#if defined(KD19_INSTALLER_TEST_HOOKS)
  apply_test_hooks(&env);
  if (const char* root = std::getenv("KD19_TEST_ROOT")) config = config_below(config, root);
#endif
  static CInstaller installer(config, payload, env);
  return installer.installer_main();
}
