// Preloaded into the program under test to make one JACK call fail on
// request, so the error paths can be seen end to end:
//   KD19_TEST_FAIL_PORT=<port name>   jack_port_register of that port fails
//   KD19_TEST_FAIL_ACTIVATE=1         jack_activate fails
//   KD19_TEST_SAMPLE_RATE=<n>         jack_get_sample_rate answers n
//   KD19_TEST_HOLD_SHUTDOWN=1         the server's shutdown notice never
//                                     reaches the program (as when the
//                                     library loses it)
//   KD19_TEST_TURN_AWAY_ONCE=<path>   jack_client_open fails as with a
//                                     starved server when no file is at
//                                     path, and makes one there
#include <dlfcn.h>
#include <fcntl.h>
#include <jack/jack.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

extern "C" jack_client_t* jack_client_open(const char* client_name, jack_options_t options, jack_status_t* status,
                                           ...) {
  if (const char* mark = std::getenv("KD19_TEST_TURN_AWAY_ONCE")) {
    const int fd = open(mark, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      if (status != nullptr) *status = static_cast<jack_status_t>(JackFailure | JackServerFailed);
      return nullptr;
    }
  }
  // The optional arguments, in the order the options name them.
  const char* extra[4] = {};
  int n = 0;
  va_list ap;
  va_start(ap, status);
  for (const int option : {JackServerName, JackLoadName, JackLoadInit, JackSessionID})
    if ((options & option) != 0) extra[n++] = va_arg(ap, const char*);
  va_end(ap);
  using real_t = jack_client_t* (*)(const char*, jack_options_t, jack_status_t*, ...);
  auto real = reinterpret_cast<real_t>(dlsym(RTLD_NEXT, "jack_client_open"));
  return real(client_name, options, status, extra[0], extra[1], extra[2], extra[3]);
}

extern "C" jack_port_t* jack_port_register(jack_client_t* client, const char* port_name, const char* port_type,
                                           unsigned long flags, unsigned long buffer_size) {
  const char* fail = std::getenv("KD19_TEST_FAIL_PORT");
  if (fail != nullptr && std::strcmp(fail, port_name) == 0) return nullptr;
  using real_t = jack_port_t* (*)(jack_client_t*, const char*, const char*, unsigned long, unsigned long);
  auto real = reinterpret_cast<real_t>(dlsym(RTLD_NEXT, "jack_port_register"));
  return real(client, port_name, port_type, flags, buffer_size);
}

extern "C" int jack_activate(jack_client_t* client) {
  if (std::getenv("KD19_TEST_FAIL_ACTIVATE") != nullptr) return -1;
  using real_t = int (*)(jack_client_t*);
  auto real = reinterpret_cast<real_t>(dlsym(RTLD_NEXT, "jack_activate"));
  return real(client);
}

extern "C" jack_nframes_t jack_get_sample_rate(jack_client_t* client) {
  if (const char* rate = std::getenv("KD19_TEST_SAMPLE_RATE"))
    return static_cast<jack_nframes_t>(std::strtoul(rate, nullptr, 10));
  using real_t = jack_nframes_t (*)(jack_client_t*);
  auto real = reinterpret_cast<real_t>(dlsym(RTLD_NEXT, "jack_get_sample_rate"));
  return real(client);
}

extern "C" void jack_on_shutdown(jack_client_t* client, JackShutdownCallback callback, void* arg) {
  if (std::getenv("KD19_TEST_HOLD_SHUTDOWN") != nullptr) return;
  using real_t = void (*)(jack_client_t*, JackShutdownCallback, void*);
  auto real = reinterpret_cast<real_t>(dlsym(RTLD_NEXT, "jack_on_shutdown"));
  real(client, callback, arg);
}

extern "C" void jack_on_info_shutdown(jack_client_t* client, JackInfoShutdownCallback callback, void* arg) {
  if (std::getenv("KD19_TEST_HOLD_SHUTDOWN") != nullptr) return;
  using real_t = void (*)(jack_client_t*, JackInfoShutdownCallback, void*);
  auto real = reinterpret_cast<real_t>(dlsym(RTLD_NEXT, "jack_on_info_shutdown"));
  real(client, callback, arg);
}
