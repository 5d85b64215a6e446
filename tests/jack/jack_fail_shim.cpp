// Preloaded into the program under test to make one JACK call fail on
// request, so the error paths can be seen end to end:
//   KD19_TEST_FAIL_PORT=<port name>   jack_port_register of that port fails
//   KD19_TEST_FAIL_ACTIVATE=1         jack_activate fails
//   KD19_TEST_SAMPLE_RATE=<n>         jack_get_sample_rate answers n
//   KD19_TEST_HOLD_SHUTDOWN=1         the server's shutdown notice never
//                                     reaches the program (as when the
//                                     library loses it)
#include <dlfcn.h>
#include <jack/jack.h>

#include <cstdlib>
#include <cstring>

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
