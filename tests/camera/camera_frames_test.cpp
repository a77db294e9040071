// Camera frames reach the managed frame callback in the form chosen at
// registration. The test plays the runtime: it takes the frame handler the
// library handed to the registration slot and calls it on threads of its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "kavroxr/loader_api.h"
#include "tests/events/handler_support.h"
#include "tests/rig/log_capture.h"
#include "tests/runtime/recording_runtime.h"

namespace {

using events_test::FinishesWhileLockIsHeld;
using events_test::IsFree;
using events_test::RegisteredHandler;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr uint8_t kArgb = KAVRO_CAMERA_DATA_ARGB;
constexpr uint8_t kNv21 = KAVRO_CAMERA_DATA_NV21;
constexpr uint8_t kDirect = KAVRO_CAMERA_DATA_DIRECT;

struct Delivery {
  const uint8_t* data;
  uint32_t size;
  int32_t width;
  int32_t height;
  int64_t value;
  std::vector<uint8_t> bytes;
  bool lock_held;
};
std::mutex g_mutex;
std::vector<Delivery> g_deliveries;

void OnFrame(uint8_t* data, uint32_t size, int32_t width, int32_t height, int64_t value) {
  Delivery d{data, size, width, height, value, {}, !IsFree(mutexCamera)};
  if (data != nullptr) d.bytes.assign(data, data + size);
  std::lock_guard<std::mutex> hold(g_mutex);
  g_deliveries.push_back(std::move(d));
}

std::vector<Delivery> TakeDeliveries() {
  std::lock_guard<std::mutex> hold(g_mutex);
  std::vector<Delivery> out;
  out.swap(g_deliveries);
  return out;
}

uint32_t Nv21Size(uint16_t w, uint16_t h) { return static_cast<uint32_t>(w * h * 3 / 2); }

std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<uint8_t>((i * 7 + seed * 31 + i / 640) & 0xff);
  return bytes;
}

std::vector<uint8_t> ArgbOf(std::vector<uint8_t> nv21, uint16_t w, uint16_t h) {
  nv21.resize(std::max<size_t>(nv21.size(), Nv21Size(w, h)), 0x80);
  std::vector<uint8_t> argb(size_t{w} * h * 4);
  EXPECT_EQ(nv21ToArgb(nv21.data(), argb.data(), w, h), 0);
  return argb;
}

class CameraFramesTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    recrt::FillAll();
    events_test::InstallFreshTable();
  }
  void SetUp() override {
    clearOnCameraDataUpdate();
    TakeDeliveries();
    recrt::ClearCalls();
    rig::ClearLogs();
  }
  void TearDown() override { clearOnCameraDataUpdate(); }

  void Register(uint8_t form) {
    recrt::ClearCalls();
    setOnCameraDataUpdate(&OnFrame, form);
    const std::vector<recrt::Call> calls = recrt::CallsTo(KAVRO_SLOT_setOnCameraDataUpdate);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args.at(1).p, nullptr);
    handler_ = RegisteredHandler<KavroCameraDataHandler>(KAVRO_SLOT_setOnCameraDataUpdate);
    ASSERT_NE(handler_, nullptr);
  }

  // One frame from a runtime thread; the lock is free again afterwards.
  void Fire(const uint8_t* frame, uint32_t size, uint16_t w, uint16_t h, int64_t value = 7) {
    recrt::RunOnRuntimeThread(
        [&] { handler_(const_cast<uint8_t*>(frame), size, w, h, value, nullptr); });
    EXPECT_TRUE(IsFree(mutexCamera));
  }
  void Fire(const std::vector<uint8_t>& frame, uint16_t w, uint16_t h, int64_t value = 7) {
    Fire(frame.data(), static_cast<uint32_t>(frame.size()), w, h, value);
  }

  KavroCameraDataHandler handler_ = nullptr;
};

TEST_F(CameraFramesTest, Nv21FramesOfExactlyTheNv21SizeGoDirectFromTheSecondFrame) {
  Register(kNv21);
  const std::vector<uint8_t> frame = Pattern(460800, 1);
  rig::ClearLogs();
  Fire(frame, 640, 480);
  EXPECT_THAT(TakeDeliveries(), IsEmpty());
  EXPECT_TRUE(sendDataDirect);
  EXPECT_EQ(cameraDataSizeNv21, 460800u);
  EXPECT_EQ(cameraDataNv21, nullptr);
  EXPECT_EQ(cameraData, nullptr);

  Fire(frame, 640, 480, -5);
  Fire(frame, 640, 480, INT64_MAX);
  const std::vector<Delivery> got = TakeDeliveries();
  ASSERT_EQ(got.size(), 2u);
  for (const Delivery& d : got) {
    EXPECT_EQ(d.data, frame.data());  // the runtime's own memory
    EXPECT_EQ(d.size, 460800u);
    EXPECT_EQ(d.width, 640);
    EXPECT_EQ(d.height, 480);
    EXPECT_TRUE(d.lock_held);
  }
  EXPECT_EQ(got[0].value, -5);
  EXPECT_EQ(got[1].value, INT64_MAX);
  EXPECT_THAT(rig::Logs(), IsEmpty());  // the frame path logs nothing
}

TEST_F(CameraFramesTest, ShortNv21FramesArriveInTheWorkBufferOverNeutralChroma) {
  Register(kNv21);
  const std::vector<uint8_t> luminance = Pattern(307200, 2);
  Fire(luminance, 640, 480);
  EXPECT_THAT(TakeDeliveries(), IsEmpty());
  EXPECT_FALSE(sendDataDirect);
  ASSERT_NE(cameraDataNv21, nullptr);
  EXPECT_EQ(cameraData, nullptr);

  Fire(luminance, 640, 480);
  std::vector<Delivery> got = TakeDeliveries();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].data, cameraDataNv21);
  EXPECT_EQ(got[0].size, 460800u);
  EXPECT_TRUE(std::equal(luminance.begin(), luminance.end(), got[0].bytes.begin()));
  EXPECT_EQ(std::count(got[0].bytes.begin() + 307200, got[0].bytes.end(), 0x80), 153600);

  // A longer frame is cut at the buffer; a shorter one after it leaves the
  // longer frame's bytes past its end.
  const std::vector<uint8_t> longer = Pattern(500000, 3);
  Fire(longer, 640, 480);
  const std::vector<uint8_t> shorter = Pattern(307200, 4);
  Fire(shorter, 640, 480);
  got = TakeDeliveries();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].size, 460800u);
  EXPECT_TRUE(std::equal(got[0].bytes.begin(), got[0].bytes.end(), longer.begin()));
  EXPECT_TRUE(std::equal(shorter.begin(), shorter.end(), got[1].bytes.begin()));
  EXPECT_TRUE(
      std::equal(got[1].bytes.begin() + 307200, got[1].bytes.end(), longer.begin() + 307200));
}

TEST_F(CameraFramesTest, ArgbFramesAreConvertedFromTheSecondFrameOn) {
  Register(kArgb);
  const std::vector<uint8_t> frame = Pattern(460800, 5);
  Fire(frame, 640, 480);
  EXPECT_THAT(TakeDeliveries(), IsEmpty());
  ASSERT_NE(cameraData, nullptr);
  ASSERT_NE(cameraDataNv21, nullptr);  // allocated though frames of this size skip it
  EXPECT_EQ(cameraDataSize, 1228800u);
  EXPECT_EQ(cameraDataSizeNv21, 460800u);

  Fire(frame, 640, 480, 99);
  std::vector<Delivery> got = TakeDeliveries();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].data, cameraData);
  EXPECT_EQ(got[0].size, 1228800u);
  EXPECT_EQ(got[0].value, 99);
  EXPECT_TRUE(got[0].lock_held);
  EXPECT_EQ(got[0].bytes, ArgbOf(frame, 640, 480));
  // Converted straight from the runtime's frame: the NV21 buffer is unused.
  EXPECT_EQ(std::count(cameraDataNv21, cameraDataNv21 + 460800, 0x80), 460800);

  // Luminance alone, over the neutral colour planes, gives a grey picture.
  const std::vector<uint8_t> luminance = Pattern(307200, 6);
  Fire(luminance, 640, 480);
  got = TakeDeliveries();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].bytes, ArgbOf(luminance, 640, 480));
  bool grey = true;
  for (size_t i = 0; i < got[0].bytes.size(); i += 4) {
    grey = grey && got[0].bytes[i] == got[0].bytes[i + 1] && got[0].bytes[i] == got[0].bytes[i + 2];
  }
  EXPECT_TRUE(grey);
}

TEST_F(CameraFramesTest, DirectFormDeliversEveryFrameAndAllocatesNothing) {
  Register(kDirect);
  const std::vector<uint8_t> a = Pattern(460800, 7);
  const std::vector<uint8_t> b = Pattern(1000, 8);
  Fire(a, 640, 480, 1);
  Fire(b, 640, 480, 2);
  Fire(a, 320, 240, 3);
  Fire(nullptr, 0, 16, 16, 4);
  const std::vector<Delivery> got = TakeDeliveries();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].data, a.data());
  EXPECT_EQ(got[0].size, 460800u);
  EXPECT_EQ(got[1].data, b.data());
  EXPECT_EQ(got[1].size, 1000u);
  EXPECT_EQ(got[2].width, 320);
  EXPECT_EQ(got[2].height, 240);
  EXPECT_EQ(got[3].data, nullptr);
  EXPECT_EQ(got[3].value, 4);
  EXPECT_EQ(cameraData, nullptr);
  EXPECT_EQ(cameraDataNv21, nullptr);
  EXPECT_FALSE(sendDataDirect);
}

TEST_F(CameraFramesTest, FormsWithoutDeliveryNeverDeliver) {
  for (uint8_t form : {uint8_t{0}, uint8_t{4}, uint8_t{255}}) {
    SCOPED_TRACE(int{form});
    Register(form);
    const std::vector<uint8_t> frame = Pattern(460800, form);
    Fire(frame, 640, 480);
    EXPECT_NE(cameraDataNv21, nullptr);  // the first frame still prepares
    EXPECT_EQ(cameraData, nullptr);
    Fire(frame, 640, 480);
    Fire(frame, 640, 480);
    EXPECT_THAT(TakeDeliveries(), IsEmpty());
    clearOnCameraDataUpdate();
  }
}

TEST_F(CameraFramesTest, ClearingFreesTheBuffersAndTheNextRegistrationPreparesAgain) {
  const std::vector<uint8_t> luminance = Pattern(307200, 9);
  const std::vector<uint8_t> exact = Pattern(460800, 10);
  for (const std::vector<uint8_t>* frame : {&luminance, &exact}) {
    SCOPED_TRACE(frame->size());
    for (int registration = 0; registration < 2; ++registration) {
      Register(kNv21);
      Fire(*frame, 640, 480);
      EXPECT_THAT(TakeDeliveries(), IsEmpty());
      Fire(*frame, 640, 480);
      EXPECT_EQ(TakeDeliveries().size(), 1u);

      recrt::ClearCalls();
      rig::ClearLogs();
      clearOnCameraDataUpdate();
      EXPECT_THAT(rig::LogTexts(), ElementsAre("clearOnCameraDataUpdate"));
      EXPECT_THAT(recrt::Calls(), IsEmpty());  // the runtime is not told
      EXPECT_EQ(notifyCSharpCamera, nullptr);
      EXPECT_EQ(cameraDataNv21, nullptr);
      EXPECT_FALSE(sendDataDirect);
      EXPECT_EQ(cameraDataType, kNv21);        // kept
      EXPECT_EQ(cameraDataSizeNv21, 460800u);  // kept
      // Later frames are dropped without touching the lock.
      EXPECT_TRUE(FinishesWhileLockIsHeld(mutexCamera, [&] {
        handler_(const_cast<uint8_t*>(frame->data()), static_cast<uint32_t>(frame->size()), 640,
                 480, 0, nullptr);
      }));
      EXPECT_THAT(TakeDeliveries(), IsEmpty());
      EXPECT_EQ(cameraDataNv21, nullptr);
    }
  }
}

TEST_F(CameraFramesTest, AFrameOfANewSizeIsHandledLikeAFirstFrame) {
  // NV21 copies: the work buffer is rebuilt for the new size.
  Register(kNv21);
  Fire(Pattern(307200, 11), 640, 480);
  Fire(Pattern(307200, 11), 640, 480);
  EXPECT_EQ(TakeDeliveries().size(), 1u);
  const std::vector<uint8_t> small = Pattern(76800, 12);
  Fire(small, 320, 240);
  EXPECT_THAT(TakeDeliveries(), IsEmpty());
  EXPECT_EQ(cameraDataSizeNv21, 115200u);
  Fire(small, 320, 240);
  std::vector<Delivery> got = TakeDeliveries();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].size, 115200u);
  EXPECT_TRUE(std::equal(small.begin(), small.end(), got[0].bytes.begin()));
  EXPECT_EQ(std::count(got[0].bytes.begin() + 76800, got[0].bytes.end(), 0x80), 38400);
  clearOnCameraDataUpdate();

  // NV21 direct: a new size drops direct mode and prepares again.
  Register(kNv21);
  Fire(Pattern(460800, 13), 640, 480);
  const std::vector<uint8_t> small_exact = Pattern(115200, 14);
  Fire(small_exact, 320, 240);
  EXPECT_THAT(TakeDeliveries(), IsEmpty());
  EXPECT_TRUE(sendDataDirect);
  Fire(small_exact, 320, 240);
  got = TakeDeliveries();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].data, small_exact.data());
  clearOnCameraDataUpdate();

  // ARGB: both buffers are rebuilt, larger and then smaller.
  Register(kArgb);
  Fire(Pattern(460800, 15), 640, 480);
  Fire(Pattern(460800, 15), 640, 480);
  EXPECT_EQ(TakeDeliveries().size(), 1u);
  for (const auto& [w, h] : {std::pair<uint16_t, uint16_t>{1280, 720}, {64, 48}}) {
    SCOPED_TRACE(w);
    const std::vector<uint8_t> frame = Pattern(Nv21Size(w, h), w);
    Fire(frame, w, h);
    EXPECT_THAT(TakeDeliveries(), IsEmpty());
    EXPECT_EQ(cameraDataSize, uint32_t{w} * h * 4);
    Fire(frame, w, h);
    got = TakeDeliveries();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].width, w);
    EXPECT_EQ(got[0].size, uint32_t{w} * h * 4);
    EXPECT_EQ(got[0].bytes, ArgbOf(frame, w, h));
  }
}

// A change of the width alone or of the height alone is a new size too, in
// every delivery form: the buffers prepared for the old size would be too
// small (the conversion would write past the ARGB buffer) or the wrong size.
// Smaller sizes come first: a missed change then fails on the delivered size
// before a larger one could overrun a buffer.
struct SizeChange {
  const char* name;
  uint16_t width;
  uint16_t height;
};
constexpr uint16_t kFirstWidth = 64;
constexpr uint16_t kFirstHeight = 48;
const SizeChange kSizeChanges[] = {
    {"narrower", 32, kFirstHeight},
    {"shorter", kFirstWidth, 24},
    {"wider", 96, kFirstHeight},
    {"taller", kFirstWidth, 72},
};

struct FormCase {
  const char* name;
  uint8_t form;
  bool luminance_only;  // frames of w x h bytes rather than the NV21 size
};
const FormCase kFormCases[] = {
    {"argb converting the frame", kArgb, false},
    {"argb converting a copy", kArgb, true},
    {"nv21 copy", kNv21, true},
    {"nv21 direct", kNv21, false},
    {"direct", kDirect, false},
};

TEST_F(CameraFramesTest, AChangeOfTheWidthOrTheHeightAloneIsANewSize) {
  for (const FormCase& f : kFormCases) {
    for (const SizeChange& change : kSizeChanges) {
      SCOPED_TRACE(testing::Message() << f.name << ", " << change.name);
      const auto frame_of = [&](uint16_t w, uint16_t h, uint32_t seed) {
        return Pattern(f.luminance_only ? size_t{w} * h : Nv21Size(w, h), seed);
      };
      Register(f.form);
      const std::vector<uint8_t> first = frame_of(kFirstWidth, kFirstHeight, 30);
      Fire(first, kFirstWidth, kFirstHeight);
      Fire(first, kFirstWidth, kFirstHeight);
      TakeDeliveries();

      const std::vector<uint8_t> changed = frame_of(change.width, change.height, 31);
      Fire(changed, change.width, change.height, 1);
      Fire(changed, change.width, change.height, 2);
      std::vector<Delivery> got = TakeDeliveries();
      if (f.form == kDirect) {
        ASSERT_EQ(got.size(), 2u);  // every frame, as the runtime sent it
        EXPECT_EQ(got[0].data, changed.data());
      } else {
        // The first frame of the new size prepares; the next is delivered.
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].value, 2);
      }
      const Delivery& d = got.back();
      EXPECT_EQ(d.width, change.width);
      EXPECT_EQ(d.height, change.height);
      if (f.form == kArgb) {
        ASSERT_EQ(d.size, uint32_t{change.width} * change.height * 4);
        EXPECT_EQ(d.bytes, ArgbOf(changed, change.width, change.height));
      } else if (f.form == kNv21 && f.luminance_only) {
        ASSERT_EQ(d.size, Nv21Size(change.width, change.height));
        EXPECT_TRUE(std::equal(changed.begin(), changed.end(), d.bytes.begin()));
        EXPECT_EQ(std::count(d.bytes.begin() + changed.size(), d.bytes.end(), 0x80),
                  static_cast<std::ptrdiff_t>(d.size - changed.size()));
      } else {
        EXPECT_EQ(d.data, changed.data());
        ASSERT_EQ(d.size, changed.size());
      }
      clearOnCameraDataUpdate();
    }
  }
}

TEST_F(CameraFramesTest, ARegistrationWithAnotherFormStartsAtTheFirstFrame) {
  const std::vector<uint8_t> frame = Pattern(460800, 16);
  Register(kNv21);
  Fire(frame, 640, 480);
  ASSERT_TRUE(sendDataDirect);

  // Direct mode from the NV21 registration would otherwise skip the ARGB
  // buffers entirely.
  Register(kArgb);
  EXPECT_FALSE(sendDataDirect);
  Fire(frame, 640, 480);
  EXPECT_THAT(TakeDeliveries(), IsEmpty());
  Fire(frame, 640, 480);
  std::vector<Delivery> got = TakeDeliveries();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].size, 1228800u);
  EXPECT_EQ(got[0].bytes, ArgbOf(frame, 640, 480));

  // The same form again keeps what was prepared.
  Register(kArgb);
  Fire(frame, 640, 480);
  EXPECT_EQ(TakeDeliveries().size(), 1u);

  // NV21 work buffers left by a form without delivery would lack the ARGB
  // buffer.
  Register(0);
  Fire(Pattern(307200, 17), 640, 480);
  ASSERT_NE(cameraDataNv21, nullptr);
  ASSERT_EQ(cameraData, nullptr);
  Register(kArgb);
  EXPECT_EQ(cameraDataNv21, nullptr);
  Fire(frame, 640, 480);
  Fire(frame, 640, 480);
  got = TakeDeliveries();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].bytes, ArgbOf(frame, 640, 480));
}

// With an odd width or height the conversion reads V/U bytes past the NV21
// size; they come from the work buffer, never from beyond the frame.
TEST_F(CameraFramesTest, OddSizesNeverConvertBytesPastTheFrame) {
  for (const auto& [w, h] : {std::pair<uint16_t, uint16_t>{3, 3}, {5, 4}, {4, 5}, {7, 1}}) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    Register(kArgb);
    const uint32_t nv21_size = Nv21Size(w, h);
    // The frame sits in a larger block whose bytes past it would change the
    // colours if they were read.
    std::vector<uint8_t> block = Pattern(nv21_size, w * h);
    block.resize(nv21_size + 16, 0x00);
    Fire(block.data(), nv21_size, w, h);
    EXPECT_EQ(cameraDataSizeNv21, nv21_size);
    Fire(block.data(), nv21_size, w, h);
    const std::vector<Delivery> got = TakeDeliveries();
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].size, uint32_t{w} * h * 4);
    std::vector<uint8_t> padded(block.begin(), block.begin() + nv21_size);
    padded.resize(nv21_size + 16, 0x80);
    std::vector<uint8_t> expected(size_t{w} * h * 4);
    ASSERT_EQ(nv21ToArgb(padded.data(), expected.data(), w, h), 0);
    EXPECT_EQ(got[0].bytes, expected);
    clearOnCameraDataUpdate();
  }
  // The NV21 form tells the callback the NV21 size: 3 × 3 gives 13.
  Register(kNv21);
  const std::vector<uint8_t> frame = Pattern(9, 18);
  Fire(frame, 3, 3);
  Fire(frame, 3, 3);
  const std::vector<Delivery> got = TakeDeliveries();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].size, 13u);
}

TEST_F(CameraFramesTest, NullFramesCopyNothing) {
  Register(kNv21);
  const std::vector<uint8_t> luminance = Pattern(307200, 19);
  Fire(luminance, 640, 480);
  Fire(luminance, 640, 480);
  Fire(nullptr, 460800, 640, 480);
  Register(kArgb);
  Fire(nullptr, 460800, 640, 480);
  Fire(nullptr, 460800, 640, 480);
  const std::vector<Delivery> got = TakeDeliveries();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[1].bytes, got[0].bytes);  // the buffer as the last frame left it
  EXPECT_EQ(got[2].size, 1228800u);
}

// Sizes that do not fit the callback's 32-bit size: nothing is allocated and
// nothing delivered; a frame of a usable size then prepares as usual.
TEST_F(CameraFramesTest, FramesTooLargeForThe32BitSizesAreDropped) {
  const std::vector<uint8_t> tiny = Pattern(16, 20);
  for (uint8_t form : {kArgb, kNv21, uint8_t{0}}) {
    SCOPED_TRACE(int{form});
    Register(form);
    const uint16_t side = form == kArgb ? 32768 : 65535;  // ARGB 4 GiB; NV21 6 GiB
    Fire(tiny, side, side);
    Fire(tiny, side, side);
    EXPECT_EQ(cameraData, nullptr);
    EXPECT_EQ(cameraDataNv21, nullptr);
    EXPECT_FALSE(sendDataDirect);
    EXPECT_THAT(TakeDeliveries(), IsEmpty());
    Fire(Pattern(307200, 21), 640, 480);
    EXPECT_NE(cameraDataNv21, nullptr);
    clearOnCameraDataUpdate();
  }
}

// Clearing waits for a frame in delivery, whose work buffer stays valid for
// the whole callback.
std::atomic<bool> g_slow_entered{false};
std::atomic<bool> g_clear_starting{false};
std::atomic<bool> g_clear_returned{false};
std::atomic<bool> g_cleared_during_callback{false};
std::atomic<uint64_t> g_bytes_sum{0};

void SlowFrame(uint8_t* data, uint32_t size, int32_t, int32_t, int64_t) {
  g_slow_entered = true;
  while (!g_clear_starting.load()) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  uint64_t sum = 0;
  for (uint32_t i = 0; i < size; ++i) sum += data[i];
  g_bytes_sum = sum;
  g_cleared_during_callback = g_clear_returned.load();
}

TEST_F(CameraFramesTest, ClearingWaitsForAFrameInDelivery) {
  setOnCameraDataUpdate(&SlowFrame, kNv21);
  handler_ = RegisteredHandler<KavroCameraDataHandler>(KAVRO_SLOT_setOnCameraDataUpdate);
  std::vector<uint8_t> luminance(64 * 48, 1);
  Fire(luminance, 64, 48);  // prepares
  std::thread runtime_thread([&] { handler_(luminance.data(), 64 * 48, 64, 48, 0, nullptr); });
  while (!g_slow_entered.load()) std::this_thread::yield();
  g_clear_starting = true;
  clearOnCameraDataUpdate();
  g_clear_returned = true;
  runtime_thread.join();
  EXPECT_FALSE(g_cleared_during_callback.load());
  EXPECT_EQ(g_bytes_sum.load(), 64u * 48u + 0x80u * 64u * 24u);
}

}  // namespace
