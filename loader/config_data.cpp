// The calibration file and the optical configuration texts, fetched by key
// through the runtime's getConfigByName slot.
#include "kavroxr/api/config_data.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "base/log.h"
#include "kavroxr/runtime_api.h"
#include "loader/output_buffers.h"
#include "loader/slot_call.h"

namespace {

namespace rt = kavro::rt;

constexpr int32_t kOstCapacity = KAVRO_OPTICAL_CONFIG_CAPACITY;
constexpr int32_t kEzCalibCapacity = KAVRO_CALIBRATION_CAPACITY;

enum class LogTextLength { kNo, kYes };

// The three string getters' one pattern. The runtime writes into a fresh
// zero-filled buffer, so that a runtime reporting more bytes than it wrote
// hands on zeros, never stale heap contents. Exactly the reported number of
// bytes (at most the capacity, zero bytes included) becomes the caller's
// string; a length of 0 or less leaves it as it was.
void FetchConfigText(const char* name, const char* key, int32_t capacity, LogTextLength log_text,
                     std::string* out) {
  KAVRO_LOGI("%s", name);
  const auto slot = rt::Get<&RuntimeApi::getConfigByName>();
  if (slot == nullptr || out == nullptr) return;
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[capacity]());
  if (!buffer) return;
  const int32_t length = slot(key, buffer.get(), capacity);
  KAVRO_LOGI("len-%d", length);
  if (length <= 0) return;
  if (log_text == LogTextLength::kYes) {
    KAVRO_LOG(ANDROID_LOG_DEBUG, kavro::log::kCardboardUtilTag, "len-%zu",
              strnlen(buffer.get(), static_cast<size_t>(capacity)));
  }
  std::string text(buffer.get(), static_cast<size_t>(std::min(length, capacity)));
  buffer.reset();
  // An allocation failure inside the caller's string propagates to the
  // caller, who owns the string.
  *out = std::move(text);
  KAVRO_LOGI("config-%s", out->c_str());
}

}  // namespace

extern "C" {

const char* getGlassCalFile(void) {
  KAVRO_LOGI("getGlassCalFile");
  const auto slot = rt::Get<&RuntimeApi::getConfigByName>();
  if (slot == nullptr) return nullptr;
  int32_t length = 0;
  const char* text = kavro::buffers::FillOutputBuffer(
      kavro::buffers::OutputBuffer::kCalibration, [&](char* buffer, int32_t capacity) {
        length = slot(KAVRO_CONFIG_KEY_AG_CALIB, buffer, capacity);
      });
  if (text == nullptr) return nullptr;
  KAVRO_LOGI("len-%d", length);
  return text;
}

void getYyOstConfig(std::string* out) {
  FetchConfigText("getYyOstConfig", KAVRO_CONFIG_KEY_YY_OST, kOstCapacity, LogTextLength::kNo, out);
}

void getZqOstConfig(std::string* out) {
  FetchConfigText("getZqOstConfig", KAVRO_CONFIG_KEY_ZQ_OST, kOstCapacity, LogTextLength::kYes,
                  out);
}

void getEzCalConfig(std::string* out) {
  FetchConfigText("getEzCalConfig", KAVRO_CONFIG_KEY_EZ_CALIB, kEzCalibCapacity, LogTextLength::kNo,
                  out);
}

}  // extern "C"
