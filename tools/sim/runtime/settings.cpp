// The runtime's settings: refresh rate, camera size and the folder of the
// configuration texts, from the environment (see common/sim_interfaces.h).
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "tools/sim/common/sim_interfaces.h"
#include "tools/sim/runtime/sim_runtime.h"

#ifndef KAVRO_SIM_DEFAULT_DATA_DIR
#error "the build names the default data folder"
#endif

namespace kavro::simrt {
namespace {

Settings& Current() {
  static auto* settings = new Settings();  // read by runtime threads until exit
  return *settings;
}

int32_t RefreshFrom(const char* text) {
  if (text == nullptr || text[0] == '\0') return 60;
  if (std::strcmp(text, "60") == 0) return 60;
  if (std::strcmp(text, "72") == 0) return 72;
  if (std::strcmp(text, "90") == 0) return 90;
  SIMRT_LOGW("%s=%s is not 60, 72 or 90; using 60", KAVRO_SIM_ENV_REFRESH_HZ, text);
  return 60;
}

bool ParseDimension(const char* begin, const char* end, uint16_t* out) {
  if (begin == end || end - begin > 4) return false;
  int value = 0;
  for (const char* p = begin; p != end; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + (*p - '0');
  }
  // NV21 halves both dimensions for its colour plane: both must be even.
  if (value < 16 || value > 4096 || value % 2 != 0) return false;
  *out = static_cast<uint16_t>(value);
  return true;
}

void CameraSizeFrom(const char* text, Settings* settings) {
  if (text == nullptr || text[0] == '\0') return;
  const char* x = std::strchr(text, 'x');
  uint16_t w = 0, h = 0;
  if (x != nullptr && ParseDimension(text, x, &w) &&
      ParseDimension(x + 1, x + std::strlen(x), &h)) {
    settings->camera_width = w;
    settings->camera_height = h;
    return;
  }
  SIMRT_LOGW("%s=%s is not WxH with even sizes of 16 to 4096; using 640x480",
             KAVRO_SIM_ENV_CAMERA_SIZE, text);
}

}  // namespace

void LoadSettings() {
  Settings settings;
  settings.refresh_hz = RefreshFrom(std::getenv(KAVRO_SIM_ENV_REFRESH_HZ));
  CameraSizeFrom(std::getenv(KAVRO_SIM_ENV_CAMERA_SIZE), &settings);
  const char* data_dir = std::getenv(KAVRO_SIM_ENV_DATA_DIR);
  settings.data_dir =
      data_dir != nullptr && data_dir[0] != '\0' ? data_dir : KAVRO_SIM_DEFAULT_DATA_DIR;
  // Settings change only inside the environment call, before any slot of the
  // new table is used; the threads read the sizes they were started with.
  Current() = settings;
  SIMRT_LOGI("settings: %d Hz, camera %ux%u, data %s", settings.refresh_hz, settings.camera_width,
             settings.camera_height, settings.data_dir.c_str());
}

const Settings& CurrentSettings() { return Current(); }

}  // namespace kavro::simrt
