#include "tools/sim/host/managed_callbacks.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "tools/sim/host/delivery_log.h"

namespace kavro::simhost {
namespace {

// No frame the host keeps is larger than a 4096x4096 ARGB picture.
constexpr uint32_t kLargestKeptFrame = 4096u * 4096u * 4u;

struct CallbackState {
  std::mutex mutex;
  EventCounts counts;
  CameraFrameCopy last[kCameraForms];
  std::atomic<CameraForm> form{CameraForm::kArgb};
};

CallbackState& State() {
  static auto* state = new CallbackState();  // runtime threads may call until exit
  return *state;
}

uint64_t Word(const void* word) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(word)); }

}  // namespace

const char* CameraFormName(CameraForm form) {
  switch (form) {
    case CameraForm::kArgb:
      return "argb";
    case CameraForm::kNv21:
      return "nv21";
    case CameraForm::kDirect:
      return "direct";
  }
  return "?";
}

void ManagedCallbacks::OnUsb(bool connected) {
  std::lock_guard<std::mutex> lock(State().mutex);
  ++State().counts.usb;
  if (connected) ++State().counts.usb_connected;
  DeliveryLog::Number("usb_status", connected ? 1 : 0);
}

void ManagedCallbacks::OnBright(int32_t brightness) {
  std::lock_guard<std::mutex> lock(State().mutex);
  ++State().counts.brightness;
  State().counts.last_brightness = brightness;
  DeliveryLog::Number("brightness", brightness);
}

// The values' meaning is the runtime's; a script of another runtime would
// read them differently, so the host only counts them and logs the words.
void ManagedCallbacks::OnSensor(void* a, void* b, void* c, void* d) {
  const uint64_t words[4] = {Word(a), Word(b), Word(c), Word(d)};
  std::lock_guard<std::mutex> lock(State().mutex);
  ++State().counts.sensor;
  DeliveryLog::Words("sensor", words, 4);
}

void ManagedCallbacks::OnRotation(void* a, void* b, void* c) {
  const uint64_t words[3] = {Word(a), Word(b), Word(c)};
  std::lock_guard<std::mutex> lock(State().mutex);
  ++State().counts.rotation;
  DeliveryLog::Words("rotation", words, 3);
}

void ManagedCallbacks::OnCamera(uint8_t* frame, uint32_t size, int32_t width, int32_t height,
                                int64_t value) {
  CallbackState& s = State();
  const CameraForm form = s.form.load();
  const int index = CameraFormIndex(form);
  const uint64_t pixels =
      static_cast<uint64_t>(std::max(width, 0)) * static_cast<uint64_t>(std::max(height, 0));
  const uint64_t expected = form == CameraForm::kArgb ? pixels * 4 : pixels * 3 / 2;
  // The digest before the lock (the frame is the caller's until it
  // returns), of a frame whose size is its form's only: another size may
  // not be the buffer's.
  const bool whole = size == expected && frame != nullptr;
  const uint64_t digest = whole ? Fnv1a64(frame, size) : 0;
  std::lock_guard<std::mutex> lock(s.mutex);
  ++s.counts.camera[index];
  DeliveryLog::Frame(CameraFormName(form), width, height, size, digest, value);
  if (!whole) {
    ++s.counts.camera_bad_size[index];
    return;
  }
  CameraFrameCopy& copy = s.last[index];
  const uint32_t kept = std::min(size, kLargestKeptFrame);
  if (copy.bytes.size() != kept) copy.bytes.resize(kept);  // once per size, not per frame
  std::memcpy(copy.bytes.data(), frame, kept);
  copy.width = width;
  copy.height = height;
  copy.size = size;
  copy.value = value;
}

void ManagedCallbacks::SetCameraForm(CameraForm form) { State().form.store(form); }

EventCounts ManagedCallbacks::Counts() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().counts;
}

CameraFrameCopy ManagedCallbacks::LastFrame(CameraForm form) {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().last[CameraFormIndex(form)];
}

}  // namespace kavro::simhost
