// The connected glasses' connection, identifiers, texts and brightness.
#include "kavroxr/api/glass_info.h"

#include "base/log.h"
#include "loader/output_buffers.h"
#include "loader/slot_call.h"

namespace {

namespace rt = kavro::rt;
using kavro::buffers::OutputBuffer;

// The brightness the library reports when the runtime gives none.
constexpr int32_t kDefaultBrightness = 80;

// The text getters' one pattern: the slot writes into the getter's buffer
// and its length is only logged. Null when the runtime does not offer the
// text, and likewise while the buffers are not installed (no surface).
template <auto Slot>
const char* FetchGlassText(const char* name, OutputBuffer which) {
  KAVRO_LOGI("%s", name);
  const auto slot = rt::Get<Slot>();
  if (slot == nullptr) return nullptr;
  int32_t length = 0;
  const char* text = kavro::buffers::FillOutputBuffer(
      which, [&](char* buffer, int32_t capacity) { length = slot(buffer, capacity); });
  if (text == nullptr) return nullptr;
  KAVRO_LOGI("len-%d", length);
  return text;
}

}  // namespace

extern "C" {

bool isUsbConnect(void) { return rt::IsTrue(rt::CallOr<&RuntimeApi::isUsbConnect>(0)); }

int32_t getGlassProductId(void) {
  KAVRO_LOGI("getGlassProductId");
  return rt::CallOr<&RuntimeApi::getGlassProductId>(0);
}

const char* getGlassName(void) {
  return FetchGlassText<&RuntimeApi::getGlassName>("getGlassName", OutputBuffer::kName);
}

const char* getGlassTypeId(void) {
  return FetchGlassText<&RuntimeApi::getGlassTypeId>("getGlassTypeId", OutputBuffer::kTypeId);
}

const char* getGlassSeed(void) {
  return FetchGlassText<&RuntimeApi::getGlassSeed>("getGlassSeed", OutputBuffer::kSeed);
}

const char* getGlassSn(void) {
  return FetchGlassText<&RuntimeApi::getGlassSn>("getGlassSn", OutputBuffer::kSn);
}

const char* getGlassFirmwareVersion(void) {
  return FetchGlassText<&RuntimeApi::getGlassFirmwareVersion>("getGlassFirmwareVersion",
                                                              OutputBuffer::kFirmwareVersion);
}

void setGlassBrightness(int32_t brightness) {
  rt::Call<&RuntimeApi::setGlassBrightness>(brightness);
}

int32_t getGlassBrightness(void) {
  return rt::CallOr<&RuntimeApi::getGlassBrightness>(kDefaultBrightness);
}

}  // extern "C"
