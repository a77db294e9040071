// Bounded stress, meant for the tsan stage above all: producer threads
// append slot calls, events and camera frames of varied sizes at once into a
// small queue (so that records wrap around the ring's end and some are
// dropped) while the writer drains it. Every record in the file is whole and
// exactly as its producer made it, each producer's records keep their order,
// and the queued and dropped counts add up.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "tests/capture/capture_test_support.h"

namespace {

using namespace kavro::capture;  // NOLINT

constexpr int kProducers = 4;
constexpr int kRecordsEach = 3000;

// The bytes record `sequence` of producer `producer` carries.
std::vector<uint8_t> Payload(int producer, int sequence, size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(producer * 31 + sequence + i);
  return bytes;
}

struct Tally {
  uint64_t queued[3] = {};
  uint64_t dropped[3] = {};
};

Tally Produce(Recorder& recorder, int producer, std::atomic<bool>& go) {
  while (!go.load()) std::this_thread::yield();
  Tally tally;
  for (int sequence = 0; sequence < kRecordsEach; ++sequence) {
    const int kind = sequence % 3;
    const size_t size = static_cast<size_t>((sequence * 7919) % 3001);
    const std::vector<uint8_t> bytes = Payload(producer, sequence, size);
    Appended result = Appended::kSkipped;
    if (kind == 0) {
      SlotCall call(KAVRO_SLOT_getTrackingHandSkeletonCAM, sequence, sequence + producer);
      call.AddArguments(producer, sequence);
      call.AddOutput(1, bytes.data(), static_cast<uint32_t>(size));
      result = recorder.Append(call);
    } else if (kind == 1) {
      const uint64_t words[4] = {static_cast<uint64_t>(producer), static_cast<uint64_t>(sequence),
                                 size, ~size};
      result = recorder.AppendEvent(EventKind::kSensor, words, 4, sequence);
    } else {
      // The producer and sequence in width and height; the bytes as the frame.
      result = recorder.AppendCameraFrame(bytes.data(), static_cast<uint32_t>(size),
                                          static_cast<uint16_t>(producer),
                                          static_cast<uint16_t>(sequence), sequence, sequence);
    }
    if (result == Appended::kQueued) ++tally.queued[kind];
    if (result == Appended::kDropped) {
      ++tally.dropped[kind];
      // Give the writer a moment, so that most records are queued and the
      // ring wraps around many times.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  return tally;
}

TEST(CaptureProducers, ManyProducersAtOnceLoseNothingThatWasQueued) {
  const std::string path = capture_test::ScratchPath("producers.kxcap");
  std::string error;
  auto recorder = Recorder::Open(path, capture_test::SettingsFrom("queue=64K,flush=1"),
                                 capture_test::SampleSession(), &error);
  ASSERT_NE(recorder, nullptr) << error;
  std::atomic<bool> go{false};
  Tally tallies[kProducers];
  std::vector<std::thread> threads;
  for (int p = 0; p < kProducers; ++p) {
    threads.emplace_back([&, p] { tallies[p] = Produce(*recorder, p, go); });
  }
  go.store(true);
  for (std::thread& t : threads) t.join();
  ASSERT_TRUE(recorder->Close()) << recorder->error();

  Tally total;
  for (const Tally& t : tallies) {
    for (int kind = 0; kind < 3; ++kind) {
      total.queued[kind] += t.queued[kind];
      total.dropped[kind] += t.dropped[kind];
    }
  }
  const capture_test::ReadBack back = capture_test::ReadAll(path);
  ASSERT_EQ(back.ending, Ending::kClean);
  Tally in_file;
  std::map<int, int> last_sequence;  // by producer
  const auto in_order = [&](int producer, int sequence) {
    const auto last = last_sequence.find(producer);
    const bool ok = last == last_sequence.end() || last->second < sequence;
    last_sequence[producer] = sequence;
    return ok;
  };
  for (const Record& r : back.records) {
    if (r.kind == RecordKind::kSlotCall) {
      const SlotCallRecord& c = r.slot_call;
      ASSERT_EQ(c.arguments.size(), 2u);
      const int producer = static_cast<int>(c.arguments[0].integer);
      const int sequence = static_cast<int>(c.arguments[1].integer);
      EXPECT_TRUE(in_order(producer, sequence)) << producer << " " << sequence;
      ASSERT_EQ(c.outputs.size(), 1u);
      EXPECT_EQ(c.outputs[0].bytes, Payload(producer, sequence, c.outputs[0].bytes.size()));
      EXPECT_EQ(c.outputs[0].bytes.size(), static_cast<size_t>((sequence * 7919) % 3001));
      EXPECT_EQ(c.duration_ns, producer);
      ++in_file.queued[0];
    } else if (r.kind == RecordKind::kEvent) {
      const EventRecord& e = r.event;
      ASSERT_EQ(e.words.size(), 4u);
      EXPECT_TRUE(in_order(static_cast<int>(e.words[0]), static_cast<int>(e.words[1])));
      EXPECT_EQ(e.words[2], ~e.words[3]);
      ++in_file.queued[1];
    } else if (r.kind == RecordKind::kCameraFrame) {
      const CameraFrameRecord& f = r.camera_frame;
      const int producer = static_cast<int>(f.width);
      const int sequence = static_cast<int>(f.height);
      EXPECT_TRUE(in_order(producer, sequence));
      EXPECT_EQ(f.data, Payload(producer, sequence, f.size));
      ++in_file.queued[2];
    } else if (r.kind == RecordKind::kDrops) {
      in_file.dropped[0] += r.drops.slot_calls;
      in_file.dropped[1] += r.drops.events;
      in_file.dropped[2] += r.drops.camera_frames;
    }
  }
  for (int kind = 0; kind < 3; ++kind) {
    EXPECT_EQ(in_file.queued[kind], total.queued[kind]) << "kind " << kind;
    EXPECT_EQ(in_file.dropped[kind], total.dropped[kind]) << "kind " << kind;
    EXPECT_EQ(total.queued[kind] + total.dropped[kind], uint64_t{kProducers} * kRecordsEach / 3);
  }
}

}  // namespace
