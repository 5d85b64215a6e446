// The audio path between the four JACK ports and the limiter core: each host
// buffer is cut into blocks of at most 64 frames, and the meter values of the
// buffer's last frame go to the editor through a lock-free mailbox.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

// The core's ramps are set up per block; short blocks keep them short.
constexpr uint32_t host_block_frames = 64;

struct HostBuffers {
  const float* in_left;
  const float* in_right;
  float* out_left;
  float* out_right;
};

// Runs one host buffer through the core. Returns true and leaves the meter
// values of the last frame in *meter_left / *meter_right when it processed at
// least one frame. A missing buffer (a port that does not exist) silences
// the outputs that do exist and processes nothing.
template <class Core>
bool host_process_buffer(Core& core, const HostBuffers& b, uint32_t nframes, float* meter_left, float* meter_right) {
  if (b.in_left == nullptr || b.in_right == nullptr || b.out_left == nullptr || b.out_right == nullptr) {
    if (b.out_left != nullptr) std::memset(b.out_left, 0, nframes * sizeof(float));
    if (b.out_right != nullptr) std::memset(b.out_right, 0, nframes * sizeof(float));
    return false;
  }
  uint32_t frame = 0;
  while (frame < nframes) {
    const uint32_t left = nframes - frame;
    const uint32_t n = left < host_block_frames ? left : host_block_frames;
    core.qv_run_block(b.in_left + frame, b.in_right + frame, b.out_left + frame, b.out_right + frame,
                      static_cast<int>(n), meter_left, meter_right);
    frame += n;
  }
  return nframes > 0;
}

// A meter value in dB as the editor wants it: clamped to -20 ... +3 and
// mapped to (m + 20) / 20, so 0 ... 1.15. NaN reads as the floor.
inline float host_meter_fraction(float m) {
  if (!(m >= -20.0f))  // also catches NaN
    m = -20.0f;
  else if (m > 3.0f)
    m = 3.0f;
  return (m + 20.0f) / 20.0f;
}

// One pair of meter fractions handed from the audio thread to the main
// thread. Both values travel in one 64-bit atomic, so a reader never sees
// the left meter of one buffer with the right meter of another, and neither
// side ever waits.
class CMeterMailbox {
public:
  // Audio thread: replaces whatever was not taken yet.
  void publish(float left, float right) noexcept { slot.store(pack(left, right), std::memory_order_relaxed); }
  // Main thread: true and the newest pair when one arrived since the last take.
  bool take(float* left, float* right) noexcept {
    const uint64_t v = slot.exchange(empty, std::memory_order_relaxed);
    if (v == empty) return false;
    uint32_t l = static_cast<uint32_t>(v >> 32), r = static_cast<uint32_t>(v);
    std::memcpy(left, &l, sizeof l);
    std::memcpy(right, &r, sizeof r);
    return true;
  }

private:
  // Two all-ones NaNs: never a meter fraction, which is always finite.
  static constexpr uint64_t empty = ~uint64_t{0};
  static uint64_t pack(float left, float right) noexcept {
    uint32_t l, r;
    std::memcpy(&l, &left, sizeof l);
    std::memcpy(&r, &right, sizeof r);
    return (static_cast<uint64_t>(l) << 32) | r;
  }
  std::atomic<uint64_t> slot{empty};
  static_assert(std::atomic<uint64_t>::is_always_lock_free);
};

// One host buffer end to end: process, then post the last frame's meters.
// Zero frames post nothing: there is no last frame.
template <class Core>
void host_run_buffer(Core& core, const HostBuffers& b, uint32_t nframes, CMeterMailbox& meters) {
  float meter_left = -20.0f, meter_right = -20.0f;
  if (host_process_buffer(core, b, nframes, &meter_left, &meter_right))
    meters.publish(host_meter_fraction(meter_left), host_meter_fraction(meter_right));
}
