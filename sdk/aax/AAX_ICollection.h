// The host's collection of effects offered by one plug-in package.
#pragma once

#include "AAX.h"

class AAX_IEffectDescriptor;
class AAX_IPropertyMap;

class AAX_ICollection {
public:
  virtual ~AAX_ICollection() = default;

  virtual AAX_IEffectDescriptor* NewDescriptor() = 0;
  virtual AAX_Result AddEffect(const char* inEffectID, AAX_IEffectDescriptor* inEffectDescriptor) = 0;
  virtual AAX_Result SetManufacturerName(const char* inPackageName) = 0;
  virtual AAX_Result AddPackageName(const char* inPackageName) = 0;
  virtual AAX_Result SetPackageVersion(uint32_t inVersion) = 0;
  virtual AAX_IPropertyMap* NewPropertyMap() = 0;
  virtual AAX_Result SetProperties(AAX_IPropertyMap* inProperties) = 0;
};

// Defined by the plug-in; called once by the registration with the host's collection.
AAX_Result GetEffectDescriptions(AAX_ICollection* outCollection);
