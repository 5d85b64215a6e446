// The AAX GUI object of the macOS plug-in. It draws nothing itself: it loads
// the view bundle QuillmarKD19GUI from the plug-in's resources, puts the
// bundle's front-panel view into the host's NSView container and hands it the
// host's interfaces and the current values; from then on the view talks to
// the host directly. Everything runs on the host's main thread.
#pragma once

#include "kd19_objc_mrr.h"

#import <Foundation/Foundation.h>

#include "AAX_CEffectGUI.h"
#import "KD19_ViewBundleProtocol.h"

class CEditorGUI : public AAX_CEffectGUI {
public:
  CEditorGUI();
  ~CEditorGUI() override;

  AAX_Result GetViewSize(AAX_Point* oEffectViewSize) const override;
  // 0 for one of the ten control parameters (whether or not its value
  // could be read), -20001 for any other or without effect parameters.
  AAX_Result ParameterUpdated(AAX_CParamID inParamID) override;

protected:
  void CreateViewContents() override;
  // Shows the view in the host's new container; a view still shown in an
  // earlier container is taken down first, and a factory released with an
  // earlier container is loaded again.
  void CreateViewContainer() override;
  // Safe without a view and when called again: the host's base class calls
  // it whenever the container is taken away.
  void DeleteViewContainer() override;
  void AddViewContents();

private:
  bool ViewTakenAway();
  // The host deleted the object: the view stops polling the host at once.
  void closing() noexcept override;
  // Stops the view and takes it out of its container; the factory stays.
  void TakeDownView();
  // Stops and removes the view and releases the factory, when all exist.
  void RemoveView();

  // Last normalised values, indexed as the view numbers its controls.
  float mValues[10] = {};
  NSView* mContainer = nil;                        // the host's, not owned
  NSView<KD19_AAX_View>* mView = nil;              // owned by its superview
  NSObject<KD19_AAX_ViewFactory>* mFactory = nil;  // owned
};
