// Links libGfxPluginKavroXRLoader.so from the installed kit and calls it
// before any initialisation: the library must load from the kit's folder
// (finding what it needs there) and answer with its documented defaults.
#include <cstdio>

#include "kavroxr/loader_api.h"

int main() {
  int failures = 0;
  auto expect = [&](bool holds, const char* what) {
    if (!holds) {
      std::printf("FAILED: %s\n", what);
      ++failures;
    }
  };
  expect(getSlamState() == 1, "getSlamState() gives 1 without a runtime");
  expect(getGlassBrightness() == 80, "getGlassBrightness() gives 80 without a runtime");
  expect(runtimeApi == nullptr, "no runtime table before initialisation");
  expect(KavroLoaderApi(nullptr).Get<QVS::kGetVsyncData>() == nullptr, "no function without a map");
  if (failures == 0) std::printf("loader_consumer: the installed library answers\n");
  return failures == 0 ? 0 : 1;
}
