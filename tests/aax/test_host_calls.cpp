// The parameter object's entries that call the host: GenerateCoefficients
// posts every changed value to the host's controller. Inside a post the host
// may uninitialize the object, delete it, or both: the entry comes back
// without touching what went, and nothing more reaches the host.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "AAX_CEffectParameters.h"
#include "AAX_IController.h"
#include "KD19_Defs.h"
#include "aax_fixture.h"

namespace {

class ClosingController : public AAX_IController {
public:
  AAX_Result GetEffectID(AAX_IString*) const override { return AAX_SUCCESS; }
  AAX_Result GetSampleRate(AAX_CSampleRate* rate) const override {
    *rate = 48000.0f;
    return AAX_SUCCESS;
  }
  AAX_Result PostPacket(AAX_CFieldIndex, const void*, uint32_t) override {
    if (acted) ++late;
    if (++posts == nth && act) {
      act();
      acted = true;
    }
    return AAX_SUCCESS;
  }
  AAX_Result GetCurrentMeterValue(AAX_CTypeID, float*) const override { return AAX_SUCCESS; }

  int nth = 1;
  int posts = 0;
  int late = 0;
  bool acted = false;
  std::function<void()> act;
};

TEST(AaxHostCalls, TheHostClosesTheParameterObjectInsideAPacketPost) {
  std::unique_ptr<RecordingCollection> c = describe_kd19();
  auto create = reinterpret_cast<AAX_IEffectParameters* (*)()>(
      kd19_stereo(*c).proc_ptrs.at(AAX_eProcPtrID_Create_EffectParameters));
  const char* const actions[] = {"nothing", "Uninitialize", "delete", "Uninitialize and delete"};
  int rows = 0;
  // The first post of a fresh object's first dispatch (every value) and a
  // later one of the same.
  for (int nth : {1, 5})
    for (int action = 0; action < 4; ++action) {
      ++rows;
      SCOPED_TRACE(std::string(actions[action]) + " in post " + std::to_string(nth));
      ClosingController host;
      AAX_IEffectParameters* params = create();
      ASSERT_NE(params, nullptr);
      ASSERT_EQ(params->Initialize(&host), AAX_SUCCESS);
      host.nth = nth;
      bool deleted = false;
      host.act = [&] {
        if (action == 1 || action == 3) params->Uninitialize();
        if (action >= 2) {
          delete params;
          deleted = true;
        }
      };
      params->GenerateCoefficients();
      EXPECT_TRUE(host.acted);
      if (action == 0) {
        EXPECT_EQ(host.posts, 11);
      } else {
        EXPECT_EQ(host.late, 0);
      }
      if (!deleted) {
        params->Uninitialize();
        delete params;
      }
    }
  EXPECT_EQ(rows, 8);
}

}  // namespace
