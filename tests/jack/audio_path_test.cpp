// Block splitting of host buffers, the meter mapping and the meter hand-over.
#include "audio_path.h"
#include "host_editor_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Records how the host drives the core. Output = 2 x input so the test can
// see every frame go through exactly once; the meters count frames.
struct RecordingCore {
  // Each qv_recalc pushes n to blocks and a zero to frames_in, which qv_prc then counts up. The
  // two vectors are equal only when every block received exactly the frames it announced.
  std::vector<int> blocks;     // n of each qv_recalc
  std::vector<int> frames_in;  // qv_prc calls after each qv_recalc
  // frame keeps counting across blocks, so after a whole buffer the meters hold nframes - 1 and
  // its negative.
  int frame = 0;
  void qv_recalc(int n) {
    blocks.push_back(n);
    frames_in.push_back(0);
  }
  void qv_prc(float inL, float inR, float* outL, float* outR, float* meterL, float* meterR) {
    // An ASSERT here returns from qv_prc alone, leaving the outputs unwritten, but the test is
    // still marked as failed.
    ASSERT_FALSE(frames_in.empty()) << "qv_prc before any qv_recalc";
    frames_in.back()++;
    *outL = 2.0f * inL;
    *outR = 2.0f * inR;
    *meterL = static_cast<float>(frame);
    *meterR = -static_cast<float>(frame);
    frame++;
  }
  void qv_prc_block(const float* inL, const float* inR, float* outL, float* outR, int n, float* meterL, float* meterR) {
    for (int i = 0; i < n; ++i) qv_prc(inL[i], inR[i], &outL[i], &outR[i], meterL, meterR);
  }
  void qv_run_block(const float* inL, const float* inR, float* outL, float* outR, int n, float* meterL, float* meterR) {
    // qv_recalc runs before the block is processed, which is the order frames_in depends on:
    // otherwise a block's frames would be counted into the previous entry.
    qv_recalc(n);
    qv_prc_block(inL, inR, outL, outR, n, meterL, meterR);
  }
};

struct Buffers {
  std::vector<float> in_l, in_r, out_l, out_r;
  // Outputs start at 99 so a frame the host never writes stays visible. The left input counts up
  // and the right is -i - 0.5 (frame 2 gives -2.5), so swapped or shifted channels are caught.
  explicit Buffers(size_t n) : in_l(n), in_r(n), out_l(n, 99.0f), out_r(n, 99.0f) {
    for (size_t i = 0; i < n; ++i) {
      in_l[i] = static_cast<float>(i);
      in_r[i] = -static_cast<float>(i) - 0.5f;
    }
  }
  HostBuffers host() { return {in_l.data(), in_r.data(), out_l.data(), out_r.data()}; }
};

// Each buffer is cut into 64-frame blocks with the remainder last: 130 frames give 64, 64 and 2,
// and 64 frames give one block, not an empty trailing one.
TEST(AudioPath, SplitsEachBufferIntoBlocksOfAtMost64Frames) {
  const std::vector<std::pair<uint32_t, std::vector<int>>> cases = {
      {256, {64, 64, 64, 64}}, {100, {64, 36}}, {64, {64}}, {65, {64, 1}}, {1, {1}}, {130, {64, 64, 2}},
  };
  for (const auto& [nframes, expected] : cases) {
    RecordingCore core;
    Buffers b(nframes);
    float ml = 0, mr = 0;
    EXPECT_TRUE(host_process_buffer(core, b.host(), nframes, &ml, &mr));
    EXPECT_EQ(core.blocks, expected) << nframes << " frames";
    EXPECT_EQ(core.frames_in, expected) << "each block gets exactly n frames";
    for (uint32_t i = 0; i < nframes; ++i) {
      ASSERT_EQ(b.out_l[i], 2.0f * b.in_l[i]) << "frame " << i;
      ASSERT_EQ(b.out_r[i], 2.0f * b.in_r[i]) << "frame " << i;
    }
    // For 100 frames the meters read 99 and -99, the values of the final frame of the second
    // block.
    EXPECT_EQ(ml, static_cast<float>(nframes - 1)) << "meters of the last frame";
    EXPECT_EQ(mr, -static_cast<float>(nframes - 1));
  }
}

TEST(AudioPath, ZeroFramesProcessNothingAndPostNoMeters) {
  RecordingCore core;
  Buffers b(1);
  float ml = 5.0f, mr = 5.0f;
  // Zero frames make host_process_buffer return false without one qv_recalc call, and
  // host_run_buffer then publishes no meter pair.
  EXPECT_FALSE(host_process_buffer(core, b.host(), 0, &ml, &mr));
  EXPECT_TRUE(core.blocks.empty());
  CMeterMailbox meters;
  host_run_buffer(core, b.host(), 0, meters);
  float l, r;
  EXPECT_FALSE(meters.take(&l, &r));
}

TEST(AudioPath, AMissingPortBufferSilencesTheOutputsAndSkipsTheCore) {
  // Values 0 and 1 null an input, and 2 and 3 null an output. In every case the core is skipped
  // and no meters are posted, each present output is zeroed, and a nulled one keeps its initial
  // 99.
  for (int missing = 0; missing < 4; ++missing) {
    RecordingCore core;
    Buffers b(256);
    HostBuffers h = b.host();
    const float** inputs[] = {&h.in_left, &h.in_right};
    float** outputs[] = {&h.out_left, &h.out_right};
    if (missing < 2)
      *inputs[missing] = nullptr;
    else
      *outputs[missing - 2] = nullptr;
    CMeterMailbox meters;
    host_run_buffer(core, h, 256, meters);
    EXPECT_TRUE(core.blocks.empty()) << "missing " << missing;
    for (int k = 0; k < 2; ++k) {
      const std::vector<float>& out = k == 0 ? b.out_l : b.out_r;
      const bool present = missing != 2 + k;
      for (float v : out) ASSERT_EQ(v, present ? 0.0f : 99.0f) << "missing " << missing;
    }
    float l, r;
    EXPECT_FALSE(meters.take(&l, &r));
  }
}

TEST(AudioPath, MapsMeterDecibelsToEditorFractions) {
  // -20 dB and below give 0, 0 dB gives 1 and -10 dB gives 0.5; 3 dB, 10 dB and +infinity all give
  // 1.15. NaN of either sign gives 0.
  const std::vector<std::pair<float, float>> cases = {
      {-100.0f, 0.0f}, {-20.0f, 0.0f}, {-10.0f, 0.5f}, {0.0f, 1.0f},      {3.0f, 1.15f},
      {10.0f, 1.15f},  {NAN, 0.0f},    {-NAN, 0.0f},   {INFINITY, 1.15f}, {-INFINITY, 0.0f},
  };
  for (const auto& [db, fraction] : cases) EXPECT_FLOAT_EQ(host_meter_fraction(db), fraction) << db << " dB";
}

TEST(AudioPath, PostsTheLastFramesMetersAsFractions) {
  struct FixedMeters {
    float l, r;
    // This core writes silence and fixed meters, so the posted pair can come only from the
    // mapping: -100 dB gives 0 and 10 dB gives 1.15.
    void qv_run_block(const float*, const float*, float* ol, float* orr, int n, float* ml, float* mr) {
      std::fill_n(ol, n, 0.0f);
      std::fill_n(orr, n, 0.0f);
      *ml = l;
      *mr = r;
    }
  } core{-100.0f, 10.0f};
  Buffers b(256);
  CMeterMailbox meters;
  host_run_buffer(core, b.host(), 256, meters);
  float l = -1, r = -1;
  ASSERT_TRUE(meters.take(&l, &r));
  EXPECT_FLOAT_EQ(l, 0.0f);
  EXPECT_FLOAT_EQ(r, 1.15f);
  EXPECT_FALSE(meters.take(&l, &r)) << "a pair is handed over once";
}

// publish overwrites an unread pair instead of queueing it, and take empties the mailbox.
TEST(MeterMailbox, KeepsOnlyTheNewestPair) {
  CMeterMailbox meters;
  float l, r;
  EXPECT_FALSE(meters.take(&l, &r));
  meters.publish(0.1f, 0.2f);
  meters.publish(0.3f, 0.4f);
  ASSERT_TRUE(meters.take(&l, &r));
  EXPECT_EQ(l, 0.3f);
  EXPECT_EQ(r, 0.4f);
  EXPECT_FALSE(meters.take(&l, &r));
}

// The writer publishes equal values only, so a take returning l != r could only be a mix of two
// publishes.
TEST(MeterMailbox, NeverTearsAPairAcrossThreads) {
  CMeterMailbox meters;
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; !stop.load(std::memory_order_relaxed); ++i) {
      const float v = static_cast<float>(i % 1000) / 1000.0f;
      meters.publish(v, v);
    }
  });
  // seen counts successful takes only, so the loop ends after 20000 pairs however often take finds
  // the mailbox empty.
  for (int seen = 0; seen < 20000;) {
    float l, r;
    if (meters.take(&l, &r)) {
      ++seen;
      if (l != r) {
        // The writer must be stopped and joined before FAIL returns from the test, or destroying a
        // joinable std::thread would terminate the program.
        stop = true;
        writer.join();
        FAIL() << "torn pair " << l << " / " << r;
      }
    }
  }
  stop = true;
  writer.join();
}

struct RecordingEditor : CHostEditorLink {
  std::vector<std::pair<int, float>> calls;
  void setParameter(int index, float value) override { calls.push_back({index, value}); }
};

// The left meter goes to parameter 9 and the right to parameter 10. With a null editor the pending
// pair is still taken and then dropped, so the next call finds nothing to forward.
TEST(MeterMailbox, ForwardsMetersToTheEditorAsParameters9And10) {
  CMeterMailbox meters;
  RecordingEditor editor;
  EXPECT_FALSE(host_forward_meters(meters, &editor));
  meters.publish(0.25f, 1.15f);
  EXPECT_TRUE(host_forward_meters(meters, &editor));
  const std::vector<std::pair<int, float>> expected = {{9, 0.25f}, {10, 1.15f}};
  EXPECT_EQ(editor.calls, expected);
  meters.publish(0.5f, 0.5f);
  EXPECT_FALSE(host_forward_meters(meters, nullptr)) << "no panel: dropped";
  EXPECT_FALSE(host_forward_meters(meters, &editor));
  EXPECT_EQ(editor.calls.size(), 2u);
}

}  // namespace
