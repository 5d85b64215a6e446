#import "KD19_GUI_Mac.h"

#import <AppKit/AppKit.h>

#include <cstring>

#include "AAX_IController.h"
#include "AAX_IEffectParameters.h"
#include "AAX_IViewContainer.h"
#include "KD19_Defs.h"
#include "KD19_GUI.h"
#include "KD19_HostEntry.h"

#ifndef KD19_AAX_BUNDLE_ID
#define KD19_AAX_BUNDLE_ID "com.quillmardsp.QuillmarKD19"
#endif

namespace {

// The view's numbering: index i is kIds[i].
const AAX_CParamID kIds[10] = {MeterL, MeterR, GainL, GainR, ThreshL, ThreshR, TCLeft, TCRight, Mode, In};

// The order in which the values are read from the host, and then sent.
const int kReadOrder[10] = {2, 3, 0, 1, 4, 5, 6, 7, 8, 9};
const int kSendOrder[10] = {2, 3, 0, 1, 6, 7, 4, 5, 8, 9};

constexpr int kMeterLeftIndex = 10;
constexpr int kMeterRightIndex = 11;

}  // namespace

CEditorGUI::CEditorGUI() = default;

// The view as at DeleteViewContainer, and a factory that never made a view
// (or whose view was taken down for a new container) is released too.
CEditorGUI::~CEditorGUI() {
  RemoveView();
  [mFactory release];
  mFactory = nil;
}

void CEditorGUI::CreateViewContents() {
  NSBundle* own = [NSBundle bundleWithIdentifier:@KD19_AAX_BUNDLE_ID];
  if (own == nil) return;
  NSString* path = [[own resourcePath] stringByAppendingPathComponent:@"QuillmarKD19GUI.bundle"];
  NSBundle* bundle = [NSBundle bundleWithPath:path];
  NSError* error = nil;
  NSLog(@"%d", static_cast<int>([bundle preflightAndReturnError:&error]));
  Class factory = [bundle principalClass];
  if (factory != Nil) mFactory = [[factory alloc] init];
}

void CEditorGUI::CreateViewContainer() {
  // A host may offer a new container without taking the old one away: the
  // view shown there would keep polling the host through this object.
  TakeDownView();
  mContainer = nil;
  AAX_IViewContainer* container = GetViewContainer();
  if (container == nullptr || container->GetType() != AAX_eViewContainer_Type_NSView) return;
  mContainer = static_cast<NSView*>(container->GetPtr());
  // The factory goes with the container it served: a host that keeps this
  // object across closing and opening its window offers a new container to
  // a GUI object without one.
  if (mFactory == nil) CreateViewContents();
  AddViewContents();
}

// The host may take the container away, uninitialize or delete this object
// inside any of its calls below: the view is then gone (RemoveView), and no
// further call goes to the host.
bool CEditorGUI::ViewTakenAway() { return mView == nil || closed_by_host(); }

void CEditorGUI::AddViewContents() {
  if (mContainer == nil || mFactory == nil) return;
  mView = static_cast<NSView<KD19_AAX_View>*>([mFactory uiViewForAAX]);
  AAX_IEffectParameters* parameters = GetEffectParameters();
  AAX_IViewContainer* container = GetViewContainer();
  AAX_IController* controller = GetController();
  if (parameters != nullptr)
    for (int index : kReadOrder) {
      double value = 0.0;
      if (parameters->GetParameterNormalizedValue(kIds[index], &value) == AAX_SUCCESS)
        mValues[index] = static_cast<float>(value);
      if (ViewTakenAway()) return;
    }
  [mView setEffectParameterPtr:parameters];
  [mView setViewContainerPtr:container];
  [mView setEffectControllerPtr:controller];
  for (int index : kSendOrder) [mView setParameter:index:mValues[index]];
  if (controller != nullptr) {
    float meters[2] = {0.0f, 0.0f};
    for (int m = 0; m < 2; ++m) {
      if (controller->GetCurrentMeterValue(cKD19_MeterID[m], &meters[m]) != AAX_SUCCESS) meters[m] = 0.0f;
      if (ViewTakenAway()) return;
    }
    [mView setParameter:kMeterLeftIndex:meters[0]];
    [mView setParameter:kMeterRightIndex:meters[1]];
  }
  [mView startEditorMain];
  [mContainer addSubview:mView];
}

AAX_Result CEditorGUI::ParameterUpdated(AAX_CParamID inParamID) {
  AAX_Result result = AAX_ERROR_INVALID_PARAMETER_ID;
  AAX_IEffectParameters* parameters = GetEffectParameters();
  if (inParamID == nullptr || parameters == nullptr) return result;
  for (int index = 0; index < 10; ++index) {
    if (std::strcmp(inParamID, kIds[index]) != 0) continue;
    double value = 0.0;
    if (parameters->GetParameterNormalizedValue(kIds[index], &value) == AAX_SUCCESS) {
      mValues[index] = static_cast<float>(value);
      if (mView != nil) [mView setParameter:index:mValues[index]];
    }
    result = AAX_SUCCESS;
  }
  return result;
}

AAX_Result CEditorGUI::GetViewSize(AAX_Point* oEffectViewSize) const {
  if (mView != nil && oEffectViewSize != nullptr) {
    const NSRect frame = [mView frame];
    oEffectViewSize->vert = static_cast<float>(frame.size.height);
    oEffectViewSize->horz = static_cast<float>(frame.size.width);
  }
  return AAX_SUCCESS;
}

void CEditorGUI::DeleteViewContainer() { RemoveView(); }

// The factory goes with the object.
void CEditorGUI::closing() noexcept { TakeDownView(); }

void CEditorGUI::TakeDownView() {
  if (mView == nil) return;
  [mView stopEditor];
  [mView removeFromSuperview];
  mView = nil;
}

void CEditorGUI::RemoveView() {
  if (mContainer == nil || mView == nil || mFactory == nil) return;
  TakeDownView();
  [mFactory release];
  mFactory = nil;
}

// The host gets the editor behind the plug-in's one door.
AAX_IEffectGUI* AAX_CALLBACK KD19_GUI_Create() {
  return kd19_module_entry([]() -> AAX_IEffectGUI* { return new KD19_HostGUI<CEditorGUI>(); });
}
