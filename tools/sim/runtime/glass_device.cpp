// The glasses as a device: identity texts, product id, USB connection,
// display brightness, and the named configuration texts, which come from the
// sample files in the data folder.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>

#include "tools/sim/runtime/sim_runtime.h"

namespace kavro::simrt {
namespace {

constexpr int32_t kProductId = 0x5A01;
constexpr int32_t kInitialBrightness = 50;

std::atomic<int32_t> g_brightness{kInitialBrightness};
std::atomic<int32_t> g_usb_connected{0};

int32_t GetGlassName(char* buffer, int32_t capacity) {
  return CopyText("Kavro Sim Glass", buffer, capacity);
}
int32_t GetGlassTypeId(char* buffer, int32_t capacity) {
  return CopyText("KSG-1", buffer, capacity);
}
int32_t GetGlassSeed(char* buffer, int32_t capacity) {
  return CopyText("5eed0001", buffer, capacity);
}
int32_t GetGlassSn(char* buffer, int32_t capacity) {
  return CopyText("KSIM-2026-000042", buffer, capacity);
}
int32_t GetGlassFirmwareVersion(char* buffer, int32_t capacity) {
  return CopyText("sim-fw 1.4.2", buffer, capacity);
}
int32_t GetGlassProductId() { return kProductId; }
int32_t IsUsbConnect() { return g_usb_connected.load(); }
int32_t GetGlassBrightness() { return g_brightness.load(); }

// The display takes 0..100; the change is reported through the brightness
// event, as the glasses' controller confirms it.
void SetGlassBrightness(int32_t brightness) {
  const int32_t value = brightness < 0 ? 0 : (brightness > 100 ? 100 : brightness);
  g_brightness.store(value);
  PostBrightnessEvent(value);
}

// Configuration texts by key, read from their files once and kept.
struct ConfigTexts {
  std::mutex mutex;
  std::map<std::string, std::string> loaded;
};

ConfigTexts& Configs() {
  static auto* configs = new ConfigTexts();
  return *configs;
}

const char* FileForKey(const char* key) {
  static const std::pair<const char*, const char*> kFiles[] = {
      {KAVRO_CONFIG_KEY_YY_OST, "yy_ost.json"},
      {KAVRO_CONFIG_KEY_ZQ_OST, "zq_ost.json"},
      {KAVRO_CONFIG_KEY_EZ_CALIB, "ez_calib.txt"},
      {KAVRO_CONFIG_KEY_AG_CALIB, "ag_calib.txt"},
  };
  for (const auto& [name, file] : kFiles) {
    if (std::strcmp(name, key) == 0) return file;
  }
  return nullptr;
}

// Writes at most capacity - 1 bytes and a terminating zero (some callers read
// the buffer as a C text); returns the number of text bytes written, 0 for an
// unknown key or a missing file.
int32_t GetConfigByName(const char* key, char* buffer, int32_t capacity) {
  if (key == nullptr || buffer == nullptr || capacity <= 0) return 0;
  const char* file = FileForKey(key);
  if (file == nullptr) return 0;
  ConfigTexts& c = Configs();
  std::lock_guard<std::mutex> lock(c.mutex);
  auto it = c.loaded.find(key);
  if (it == c.loaded.end()) {
    const std::string path = CurrentSettings().data_dir + "/" + file;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      SIMRT_LOGW("configuration %s: cannot read %s", key, path.c_str());
      return 0;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    it = c.loaded.emplace(key, std::move(text)).first;
  }
  const std::string& text = it->second;
  const size_t n = std::min(text.size(), static_cast<size_t>(capacity - 1));
  if (n < text.size()) SIMRT_LOGW("configuration %s cut to %zu bytes", key, n);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<int32_t>(n);
}

}  // namespace

void ConnectGlasses() {
  g_usb_connected.store(1);
  g_brightness.store(kInitialBrightness);
}

void FillGlassDevice(RuntimeApi* table) {
  table->getGlassName = &GetGlassName;
  table->getGlassTypeId = &GetGlassTypeId;
  table->getGlassSeed = &GetGlassSeed;
  table->getGlassSn = &GetGlassSn;
  table->getGlassFirmwareVersion = &GetGlassFirmwareVersion;
  table->getGlassProductId = &GetGlassProductId;
  table->isUsbConnect = &IsUsbConnect;
  table->getGlassBrightness = &GetGlassBrightness;
  table->setGlassBrightness = &SetGlassBrightness;
  table->getConfigByName = &GetConfigByName;
}

}  // namespace kavro::simrt
