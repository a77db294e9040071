// The handlers the library registers reach the runtime as wrappers: the
// runtime calls the wrapper, which notes the call (its thread, the time, a
// camera frame's size), hands it to the session observer and calls the
// library's handler with the very arguments it got, user-data word
// included.
//
// One wrapper per handler kind, fixed for the process: the library's
// handler of the latest registration is the one called.
#ifndef KAVRO_INSPECTOR_HANDLER_WRAPPERS_H
#define KAVRO_INSPECTOR_HANDLER_WRAPPERS_H

#include "kavroxr/runtime_api.h"
#include "tools/inspector/findings.h"

namespace kavro::inspector {

// Each takes the library's handler on its way to the runtime and returns
// what the runtime gets instead: the wrapper, or null for a null handler.
// Notes the registration and its thread.
KavroUsbStatusHandler WrapUsbHandler(KavroUsbStatusHandler library);
KavroGlassBrightHandler WrapBrightnessHandler(KavroGlassBrightHandler library);
KavroSensorHandler WrapSensorHandler(KavroSensorHandler library);
KavroRotationHandler WrapRotationHandler(KavroRotationHandler library);
KavroCameraDataHandler WrapCameraHandler(KavroCameraDataHandler library);

}  // namespace kavro::inspector

#endif  // KAVRO_INSPECTOR_HANDLER_WRAPPERS_H
