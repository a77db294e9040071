// A runtime whose every answer is a fixed function of the slot, the number
// of the call and the values of its arguments: two sessions that make the
// same calls get the same answers, bit for bit, whether they reach this
// runtime directly or through the inspector. The answers carry what a
// careless pass-through could change: NaN floats with payloads, negative
// and out-of-range lengths, bytes after a text's terminator, whole buffers.
//
// Every callable slot is filled, made from the slot list. echoFireEvents
// calls every handler it was given from a thread of its own, in a fixed
// order with fixed values; echoFrameAddress is the memory of its frames.
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <tuple>
#include <type_traits>

#include "kavroxr/runtime_api.h"
#include "tests/inspector/kept_handlers.h"

#define ECHO_EXPORT __attribute__((visibility("default")))

namespace {

constexpr uint16_t kFrameWidth = 64;
constexpr uint16_t kFrameHeight = 48;
constexpr uint32_t kFrameBytes = uint32_t{kFrameWidth} * kFrameHeight * 3 / 2;
constexpr size_t kPassThroughBytes = 64;

uint64_t Mix(uint64_t h, uint64_t v) {
  uint64_t z = h ^ (v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// An argument's part in the answer: its value; a text by its bytes; any
// other pointer not at all (addresses differ between sessions).
template <typename T>
uint64_t ValueBits(T value) {
  if constexpr (std::is_same_v<T, const char*>) {
    uint64_t h = 1;
    for (const char* p = value; p != nullptr && *p != '\0'; ++p)
      h = Mix(h, static_cast<uint8_t>(*p));
    return h;
  } else if constexpr (std::is_pointer_v<T>) {
    return 0;
  } else if constexpr (std::is_floating_point_v<T>) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
  } else {
    return static_cast<uint64_t>(static_cast<int64_t>(value));
  }
}

// A float that is a NaN with a payload, every other time.
float FloatFrom(uint64_t seed) {
  uint32_t bits = static_cast<uint32_t>(seed);
  if ((seed >> 40) & 1) bits |= 0x7f800001u;
  float f;
  std::memcpy(&f, &bits, sizeof(f));
  return f;
}

void FillBytes(uint64_t seed, void* out, size_t size) {
  auto* bytes = static_cast<unsigned char*>(out);
  for (size_t i = 0; i < size; ++i) {
    if (i % 8 == 0) seed = Mix(seed, i);
    bytes[i] = static_cast<unsigned char>(seed >> (8 * (i % 8)));
  }
}

// A text with its terminator and bytes after it, within the capacity.
void FillText(uint64_t seed, char* buffer, int32_t capacity) {
  if (buffer == nullptr || capacity <= 0) return;
  FillBytes(seed, buffer, static_cast<size_t>(capacity));
  const auto length = static_cast<size_t>(seed % static_cast<uint64_t>(capacity));
  for (size_t i = 0; i < length; ++i) buffer[i] = static_cast<char>('a' + (buffer[i] & 15));
  buffer[length] = '\0';
}

struct Handlers : inspector_test::KeptHandlers {
  std::mutex mutex;
  uint8_t frame[kFrameBytes];
};
Handlers& H() {
  static auto* handlers = new Handlers();
  return *handlers;
}

template <int Index, typename T>
void Keep(T value, void* user) {
  Handlers& h = H();
  std::lock_guard<std::mutex> lock(h.mutex);
  if constexpr (Index == KAVRO_SLOT_setOnUsbStatusUpdate) {
    h.usb = value;
    h.usb_user = user;
  } else if constexpr (Index == KAVRO_SLOT_setOnGlassBrightUpdate) {
    h.bright = value;
    h.bright_user = user;
  } else if constexpr (Index == KAVRO_SLOT_setOnCameraDataUpdate) {
    h.camera = value;
    h.camera_user = user;
  }
}

std::atomic<uint64_t> g_calls[KAVRO_RUNTIME_SLOT_COUNT];

template <int Index, typename Fn>
struct Echo;
template <int Index, typename R, typename... A>
struct Echo<Index, R (*)(A...)> {
  using Fn = R (*)(A...);

  static R Call(A... args) {
    uint64_t seed = Mix(Index, g_calls[Index].fetch_add(1) + 1);
    ((seed = Mix(seed, ValueBits(args))), ...);
    Write(seed, args...);
    if constexpr (std::is_same_v<R, float>) {
      return FloatFrom(seed);
    } else if constexpr (!std::is_void_v<R>) {
      return static_cast<R>(seed);
    }
  }

  static void Write(uint64_t seed, A... args) {
    if constexpr (std::is_same_v<Fn, int32_t (*)(char*, int32_t)>) {
      FillText(seed, args...);
    } else if constexpr (std::is_same_v<Fn, int32_t (*)(const char*, char*, int32_t)>) {
      const auto values = std::make_tuple(args...);
      FillText(seed, std::get<1>(values), std::get<2>(values));
    } else if constexpr (std::is_same_v<Fn, void (*)(KavroSensorHandler, KavroRotationHandler,
                                                     void*)>) {
      const auto values = std::make_tuple(args...);
      Handlers& h = H();
      std::lock_guard<std::mutex> lock(h.mutex);
      h.sensor = std::get<0>(values);
      h.rotation = std::get<1>(values);
      h.stream_user = std::get<2>(values);
    } else if constexpr (sizeof...(A) == 2 && ((std::is_same_v<A, KavroUsbStatusHandler> ||
                                                std::is_same_v<A, KavroCameraDataHandler>) ||
                                               ...)) {
      Keep<Index>(args...);
    } else {
      (WriteThrough(seed, args), ...);
    }
  }

  template <typename T>
  static void WriteThrough(uint64_t seed, T value) {
    if constexpr (std::is_same_v<T, RuntimePose*>) {
      if (value != nullptr) FillBytes(seed, value, sizeof(RuntimePose));
    } else if constexpr (std::is_same_v<T, uint16_t*>) {
      if (value != nullptr) FillBytes(seed, value, sizeof(uint16_t));
    } else if constexpr (std::is_same_v<T, void*>) {
      if (value != nullptr) FillBytes(seed, value, kPassThroughBytes);
    }
  }
};

void Fill(RuntimeApi* table) {
#define ECHO_FILL_(index, name, result, params) \
  table->name = &Echo<index, decltype(table->name)>::Call;
#define ECHO_LEAVE_(index, name)
  KAVRO_RUNTIME_SLOTS(ECHO_FILL_, ECHO_LEAVE_)
#undef ECHO_FILL_
#undef ECHO_LEAVE_
}

void FireAll() {
  Handlers& h = H();
  std::unique_lock<std::mutex> lock(h.mutex);
  auto usb = h.usb;
  auto usb_user = h.usb_user;
  auto bright = h.bright;
  auto bright_user = h.bright_user;
  auto sensor = h.sensor;
  auto rotation = h.rotation;
  auto stream_user = h.stream_user;
  auto camera = h.camera;
  auto camera_user = h.camera_user;
  lock.unlock();
  auto word = [](uint64_t bits) { return reinterpret_cast<void*>(static_cast<uintptr_t>(bits)); };
  if (usb != nullptr) {
    usb(1, usb_user);
    usb(-7, usb_user);
  }
  if (bright != nullptr) bright(INT32_MIN, bright_user);
  if (sensor != nullptr) {
    sensor(word(1), word(0xdeadbeefull), word(~0ull), word(0x8000000000000000ull), stream_user);
  }
  if (rotation != nullptr) rotation(word(0x7ff8000000000001ull), word(0), word(42), stream_user);
  if (camera != nullptr) {
    FillBytes(7, h.frame, kFrameBytes);
    camera(h.frame, kFrameBytes, kFrameWidth, kFrameHeight, INT64_MIN + 5, camera_user);
    camera(h.frame, kFrameBytes - 1, kFrameHeight, kFrameWidth, -1, camera_user);
  }
}

}  // namespace

extern "C" {

ECHO_EXPORT int32_t getKavroXRAPIVersion(void) { return -123456; }

ECHO_EXPORT void getKavroXRRuntimeInfo(RuntimeInfo* info) {
  if (info == nullptr) return;
  FillBytes(99, info, sizeof(RuntimeInfo));
  std::memcpy(info->name, "echo runtime", 13);
  std::memcpy(info->author, "kavro tests", 12);
}

ECHO_EXPORT void getKavroXREnvironment2(RuntimeApi* table, JavaEnvInfo*, int32_t, int32_t) {
  if (table != nullptr) Fill(table);
}

// Calls every handler it was given, from a thread of its own, and returns
// when they all returned.
ECHO_EXPORT void echoFireEvents() { std::thread(FireAll).join(); }

ECHO_EXPORT const void* echoFrameAddress() { return H().frame; }

}  // extern "C"
