// The handlers a test runtime was given through the registration slots,
// with their user-data words, as a runtime keeps them to call them later.
#ifndef KAVRO_TESTS_INSPECTOR_KEPT_HANDLERS_H
#define KAVRO_TESTS_INSPECTOR_KEPT_HANDLERS_H

#include "kavroxr/runtime_api.h"

namespace inspector_test {

struct KeptHandlers {
  KavroUsbStatusHandler usb = nullptr;
  void* usb_user = nullptr;
  KavroGlassBrightHandler bright = nullptr;
  void* bright_user = nullptr;
  KavroSensorHandler sensor = nullptr;
  KavroRotationHandler rotation = nullptr;
  void* stream_user = nullptr;
  KavroCameraDataHandler camera = nullptr;
  void* camera_user = nullptr;
};

}  // namespace inspector_test

#endif  // KAVRO_TESTS_INSPECTOR_KEPT_HANDLERS_H
