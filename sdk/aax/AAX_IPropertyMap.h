// A set of (property, value) pairs attached to a component or a meter.
#pragma once

#include "AAX.h"

class AAX_IPropertyMap {
public:
  virtual ~AAX_IPropertyMap() = default;
  virtual AAX_CBoolean GetProperty(AAX_EProperty inProperty, AAX_CPropertyValue* outValue) const = 0;
  virtual AAX_Result AddProperty(AAX_EProperty inProperty, AAX_CPropertyValue inValue) = 0;
  virtual AAX_Result RemoveProperty(AAX_EProperty inProperty) = 0;
};
