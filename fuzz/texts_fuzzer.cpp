// The text and configuration getters against a runtime whose contents and
// answered lengths come from the input: any bytes, a fill that may omit the
// terminator or write nothing, any int32 length, with the output buffers
// present or not. Checked: every text getter answers null or a text that
// ends within its buffer, and a configuration string holds exactly the
// reported bytes up to the capacity (and is left alone for lengths of 0 or
// less).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "kavroxr/loader_api.h"
#include "tests/hostile/hostile_runtime.h"

namespace {

struct TextGetter {
  int slot;
  int32_t capacity;
  const char* (*get)();
};
const TextGetter kTexts[] = {
    {KAVRO_SLOT_getGlassName, 50, &getGlassName},
    {KAVRO_SLOT_getGlassTypeId, 50, &getGlassTypeId},
    {KAVRO_SLOT_getGlassSeed, 50, &getGlassSeed},
    {KAVRO_SLOT_getGlassSn, 50, &getGlassSn},
    {KAVRO_SLOT_getGlassFirmwareVersion, 50, &getGlassFirmwareVersion},
    {KAVRO_SLOT_getDebugInfo, 600, &getDebugInfo},
    {KAVRO_SLOT_getConfigByName, 3000, &getGlassCalFile},
};

struct ConfigGetter {
  int32_t capacity;
  void (*get)(std::string*);
};
const ConfigGetter kConfigs[] = {
    {40000, &getYyOstConfig},
    {40000, &getZqOstConfig},
    {3000, &getEzCalConfig},
};

bool g_surface = false;

void SetSurface(bool present) {
  if (present) {
    Java_com_kavro_qvsunityplugin_atw_QVSATWActivity_nativeCreateSurface(nullptr, nullptr, nullptr);
  } else {
    Java_com_kavro_qvsunityplugin_atw_QVSATWActivity_nativeDestroySurface(nullptr, nullptr,
                                                                          nullptr);
  }
  g_surface = present;
}

hostile::TextBehaviour Behaviour(FuzzedDataProvider& input) {
  hostile::TextBehaviour behaviour;
  behaviour.fill = static_cast<hostile::Fill>(input.ConsumeIntegralInRange<int>(0, 3));
  if (input.ConsumeBool()) behaviour.length = input.ConsumeIntegral<int32_t>();
  behaviour.bytes = input.ConsumeRandomLengthString(45000);
  return behaviour;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  hostile::Install();
  SetSurface(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
  FuzzedDataProvider input(bytes, length);
  while (input.remaining_bytes() > 0) {
    const int step = input.ConsumeIntegralInRange<int>(0, 9);
    if (step == 0) {
      SetSurface(!g_surface);
      continue;
    }
    const hostile::TextBehaviour behaviour = Behaviour(input);
    const int32_t answered = behaviour.length.value_or(-1);
    if (step <= 6) {
      const TextGetter& getter = kTexts[input.ConsumeIntegralInRange<size_t>(0, 6)];
      hostile::SetText(getter.slot, behaviour);
      const char* text = getter.get();
      if (text != nullptr) {
        FUZZ_CHECK(strnlen(text, getter.capacity) < static_cast<size_t>(getter.capacity));
      }
    } else {
      const ConfigGetter& getter = kConfigs[input.ConsumeIntegralInRange<size_t>(0, 2)];
      hostile::SetText(KAVRO_SLOT_getConfigByName, behaviour);
      std::string out = "untouched";
      getter.get(&out);
      if (behaviour.length && answered <= 0) {
        FUZZ_CHECK(out == "untouched");
      } else if (behaviour.length) {
        FUZZ_CHECK(out.size() == static_cast<size_t>(std::min(answered, getter.capacity)));
      }
    }
  }
  return 0;
}
