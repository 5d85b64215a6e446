// The layer's editor base as a host drives it: Initialize asks the host's
// controller object for its interfaces, a withdrawn container reaches the
// editor every time, and the module counts its live objects for
// ACFCanUnloadNow.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AAX_ACFEntries.h"
#include "AAX_CEffectGUI.h"
#include "AAX_IViewContainer.h"
#include "aax_fixture.h"
#include "host_unknown.h"

namespace {

// Records the order of the view-container hooks in calls, and every parameter id pushed through
// ParameterUpdated in updated.
class RecordingGUI : public AAX_CEffectGUI {
public:
  std::vector<std::string> calls;
  std::vector<std::string> updated;
  AAX_Result ParameterUpdated(AAX_CParamID id) override {
    updated.emplace_back(id);
    return AAX_SUCCESS;
  }
  // Public wrappers, so the tests can read the base's protected getters.
  AAX_IEffectParameters* parameters() const { return GetEffectParameters(); }
  AAX_IController* controller() const { return GetController(); }
  AAX_IViewContainer* container() const { return GetViewContainer(); }

protected:
  void CreateViewContents() override { calls.push_back("contents"); }
  void CreateViewContainer() override { calls.push_back("create"); }
  void DeleteViewContainer() override { calls.push_back("delete"); }
};

// A container of the NULL type with no native view; its mouse handlers answer unimplemented.
class NullContainer : public AAX_IViewContainer {
public:
  int32_t GetType() override { return AAX_eViewContainer_Type_NULL; }
  void* GetPtr() override { return nullptr; }
  AAX_Result GetModifiers(uint32_t*) override { return AAX_SUCCESS; }
  AAX_Result SetViewSize(AAX_Point&) override { return AAX_SUCCESS; }
  AAX_Result HandleParameterMouseDown(AAX_CParamID, uint32_t) override { return AAX_ERROR_UNIMPLEMENTED; }
  AAX_Result HandleParameterMouseDrag(AAX_CParamID, uint32_t) override { return AAX_ERROR_UNIMPLEMENTED; }
  AAX_Result HandleParameterMouseUp(AAX_CParamID, uint32_t) override { return AAX_ERROR_UNIMPLEMENTED; }
};

TEST(AaxEffectGui, InitializeAsksTheHostObjectForItsInterfaces) {
  std::unique_ptr<RecordingCollection> c = describe_kd19();
  FakeHost host(kd19_stereo(*c), 48000.0f);
  // All four mixes of which interfaces the host object offers. Initialize succeeds in each one and
  // runs only CreateViewContents. Because no container is set yet, CreateViewContainer is not
  // called.
  const struct { bool parameters, controller; } cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
  for (const auto& k : cases) {
    HostUnknown host_object(k.parameters ? &host.params() : nullptr, k.controller ? &host : nullptr);
    RecordingGUI gui;
    EXPECT_EQ(gui.Initialize(&host_object), AAX_SUCCESS);
    EXPECT_EQ(gui.calls, std::vector<std::string>{"contents"});
    EXPECT_EQ(gui.parameters() != nullptr, k.parameters);
    EXPECT_EQ(gui.controller() != nullptr, k.controller);
  }
  RecordingGUI gui;
  // A null host object is refused before any hook runs.
  EXPECT_EQ(gui.Initialize(nullptr), AAX_ERROR_NULL_OBJECT);
  EXPECT_TRUE(gui.calls.empty());
}

TEST(AaxEffectGui, EveryWithdrawalReachesTheEditor) {
  std::unique_ptr<RecordingCollection> c = describe_kd19();
  FakeHost host(kd19_stereo(*c), 48000.0f);
  HostUnknown host_object(&host.params(), &host);
  NullContainer container;
  RecordingGUI gui;
  gui.Initialize(&host_object);
  // Setting a container calls CreateViewContainer.
  gui.SetViewContainer(&container);
  EXPECT_EQ(gui.container(), &container);
  // Every parameter is pushed once the container is set.
  int32_t count = 0;
  host.params().GetNumberOfParameters(&count);
  EXPECT_EQ(static_cast<int32_t>(gui.updated.size()), count);
  // Each null withdrawal calls DeleteViewContainer, even when no container is left. The expected
  // list below therefore reads: contents (Initialize), create, delete, delete (the two nulls),
  // create, delete (Uninitialize).
  gui.SetViewContainer(nullptr);
  gui.SetViewContainer(nullptr);
  EXPECT_EQ(gui.container(), nullptr);
  gui.SetViewContainer(&container);
  gui.Uninitialize();
  EXPECT_EQ(gui.calls, (std::vector<std::string>{"contents", "create", "delete", "delete", "create", "delete"}));
  EXPECT_EQ(gui.container(), nullptr);
  EXPECT_EQ(gui.parameters(), nullptr);
  EXPECT_EQ(gui.controller(), nullptr);
  // Uninitialize also clears the parameters and controller pointers, as checked above.
  gui.Uninitialize();  // no container: nothing more
  EXPECT_EQ(gui.calls.size(), 6u);
}

// Counts are taken relative to before, so objects alive elsewhere in the process do not matter.
// The parameter object and the GUI each add one, and both go away when the scope closes.
TEST(AaxEffectGui, LiveObjectsAreCounted) {
  std::unique_ptr<RecordingCollection> c = describe_kd19();
  const int before = AAX_ACF_LiveObjects();
  {
    FakeHost host(kd19_stereo(*c), 48000.0f);  // makes the effect's parameter object
    EXPECT_EQ(AAX_ACF_LiveObjects(), before + 1);
    RecordingGUI gui;
    EXPECT_EQ(AAX_ACF_LiveObjects(), before + 2);
  }
  EXPECT_EQ(AAX_ACF_LiveObjects(), before);
}

}  // namespace
