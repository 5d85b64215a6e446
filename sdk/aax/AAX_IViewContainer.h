// The host's container for an effect's editor: the native view or window it
// offers, and the mouse-down hooks through which the host may take a click on
// a parameter's control (automation shortcuts and the like).
#pragma once

#include "AAX.h"
#include "AAX_GUITypes.h"

class AAX_IViewContainer {
public:
  virtual ~AAX_IViewContainer() = default;

  // AAX_EViewContainer_Type of GetPtr's object.
  virtual int32_t GetType() = 0;
  virtual void* GetPtr() = 0;
  virtual AAX_Result GetModifiers(uint32_t* outModifiers) = 0;
  // The editor asks the host to take its new size.
  virtual AAX_Result SetViewSize(AAX_Point& inSize) = 0;
  // AAX_SUCCESS: the host has handled the event and the editor leaves it.
  virtual AAX_Result HandleParameterMouseDown(AAX_CParamID inParamID, uint32_t inModifiers) = 0;
  virtual AAX_Result HandleParameterMouseDrag(AAX_CParamID inParamID, uint32_t inModifiers) = 0;
  virtual AAX_Result HandleParameterMouseUp(AAX_CParamID inParamID, uint32_t inModifiers) = 0;
};
