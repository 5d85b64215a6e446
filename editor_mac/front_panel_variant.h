// What differs between the bundles that compile the front-panel view: the
// Objective-C class name (each bundle registers its own), the tag of its log
// lines and the version text of its banner. One definition per build.
#pragma once

#if defined(KD19_VIEW_VARIANT_VST3)
#define KD19_VIEW_CLASS QuillmarKD19VST3CocoaView
#define KD19_VIEW_LOG_TAG "KD19-VST3"
#define KD19_VIEW_VERSION_TEXT "Quillmar KD19  V2.3.6 - 64Bit  (VST3)"
#elif defined(KD19_VIEW_VARIANT_AU)
// The Audio Unit bundle derives its own QuillmarKD19CocoaView from this class.
#define KD19_VIEW_CLASS QuillmarKD19CocoaViewBase
#define KD19_VIEW_LOG_TAG "KD19-AU"
#define KD19_VIEW_VERSION_TEXT "Quillmar KD19 Vintage Limiter : V2.3.4 - 64Bit"
#elif defined(KD19_VIEW_VARIANT_AAX)
// The AAX view bundle derives its own view class from this one.
#define KD19_VIEW_CLASS QuillmarKD19_AAX_CocoaViewBase
#define KD19_VIEW_LOG_TAG "KD19-AAX"
#define KD19_VIEW_VERSION_TEXT "Quillmar KD19 Brackmoor Limiter  V2.3.5 - 64Bit"
#elif defined(KD19_VIEW_VARIANT_VST2)
// KD19-VST registers QuillmarKD19VSTCocoaView, a subclass of the shared view
// (plugins/vst2/mac) that adds what the VST2 bundle does differently.
#define KD19_VIEW_CLASS QuillmarKD19VSTCocoaViewShared
#define KD19_VIEW_LOG_TAG "KD19-VST"
#define KD19_VIEW_VERSION_TEXT "Quillmar KD19 Brackmoor Limiter  V2.3.4 - VST 64Bit"
#else
#error "define the front-panel view's build variant (KD19_VIEW_VARIANT_VST3)"
#endif
