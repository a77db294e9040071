// A writer that cannot write holds no producer up: with the capture going to
// a pipe nobody reads, the writer thread blocks in write(2) while holding
// what it took from the queue, the queue fills, and every later record is
// dropped at once and counted. Once the pipe is read, the file holds the
// queued records and Drops records that add up to exactly the drops.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

#include "tests/capture/capture_test_support.h"
#include "tests/rig/scratch_folder.h"

namespace {

using namespace kavro::capture;  // NOLINT

struct Counts {
  uint64_t queued[3] = {};
  uint64_t dropped[3] = {};
};

TEST(CaptureDrops, AFullQueueDropsAndCountsWithoutBlockingProducers) {
  const std::string path = capture_test::ScratchPath("stuck.fifo");
  unlink(path.c_str());
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  // Opened before the recorder, so that its open for writing does not wait.
  const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::string error;
  auto recorder = Recorder::Open(path, capture_test::SettingsFrom("queue=64K,flush=1"),
                                 capture_test::SampleSession(), &error);
  ASSERT_NE(recorder, nullptr) << error;

  // Far more than the queue and the pipe hold together. A producer that
  // waited for the writer would never finish: the watchdog below says so.
  const std::vector<uint8_t> frame = capture_test::NoiseFrame(3);
  auto produce = std::async(std::launch::async, [&] {
    Counts counts;
    const uint64_t words[4] = {1, 2, 3, 4};
    for (int i = 0; i < 3000; ++i) {
      SlotCall call(KAVRO_SLOT_getVsyncData, i, i + 1);
      call.SetResult(Integer(i));
      const Appended results[3] = {
          recorder->Append(call),
          recorder->AppendEvent(EventKind::kSensor, words, 4, i),
          i % 10 == 0 ? recorder->AppendCameraFrame(
                            frame.data(), static_cast<uint32_t>(frame.size()), 64, 48, i, i)
                      : Appended::kSkipped,
      };
      for (int kind = 0; kind < 3; ++kind) {
        if (results[kind] == Appended::kQueued) ++counts.queued[kind];
        if (results[kind] == Appended::kDropped) ++counts.dropped[kind];
      }
    }
    return counts;
  });
  if (produce.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    // The producer cannot be stopped: end the process with the verdict.
    std::fprintf(stderr, "FAILED: a producer blocked while the writer could not write\n");
    rig::RemoveScratchFolder();
    std::_Exit(1);
  }
  const Counts counts = produce.get();
  EXPECT_GT(counts.dropped[0], 0u);
  EXPECT_GT(counts.dropped[1], 0u);
  EXPECT_GT(counts.dropped[2], 0u);
  // Visible at once, while the writer is still held up.
  const EndRecord live = recorder->totals();
  EXPECT_EQ(live.dropped_slot_calls, counts.dropped[0]);
  EXPECT_EQ(live.dropped_events, counts.dropped[1]);
  EXPECT_EQ(live.dropped_camera_frames, counts.dropped[2]);

  // Read the pipe to its end while the recorder closes.
  ASSERT_EQ(fcntl(reader, F_SETFL, 0), 0);
  auto drain = std::async(std::launch::async, [reader] {
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    ssize_t n = 0;
    while ((n = read(reader, chunk, sizeof chunk)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    return bytes;
  });
  EXPECT_TRUE(recorder->Close()) << recorder->error();
  ASSERT_EQ(drain.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  const std::vector<uint8_t> bytes = drain.get();
  close(reader);
  unlink(path.c_str());

  const capture_test::ReadBack back = capture_test::ReadAll(bytes);
  EXPECT_EQ(back.ending, Ending::kClean);
  Counts in_file;
  uint64_t drops_records = 0;
  for (const Record& r : back.records) {
    if (r.kind == RecordKind::kSlotCall) ++in_file.queued[0];
    if (r.kind == RecordKind::kEvent) ++in_file.queued[1];
    if (r.kind == RecordKind::kCameraFrame) ++in_file.queued[2];
    if (r.kind != RecordKind::kDrops) continue;
    ++drops_records;
    in_file.dropped[0] += r.drops.slot_calls;
    in_file.dropped[1] += r.drops.events;
    in_file.dropped[2] += r.drops.camera_frames;
  }
  EXPECT_GT(drops_records, 0u);
  for (int kind = 0; kind < 3; ++kind) {
    EXPECT_EQ(in_file.queued[kind], counts.queued[kind]) << "kind " << kind;
    EXPECT_EQ(in_file.dropped[kind], counts.dropped[kind]) << "kind " << kind;
  }
  const EndRecord& end = back.records.back().end;
  EXPECT_EQ(end.dropped_slot_calls, counts.dropped[0]);
  EXPECT_EQ(end.dropped_events, counts.dropped[1]);
  EXPECT_EQ(end.dropped_camera_frames, counts.dropped[2]);
  EXPECT_EQ(recorder->totals().dropped_camera_frames, counts.dropped[2]);
}

TEST(CaptureDrops, ARecordLargerThanTheQueueIsDroppedAndCounted) {
  const std::string path = capture_test::ScratchPath("too-large.kxcap");
  std::string error;
  std::mutex mutex;
  std::vector<EndRecord> told;  // what the writer told of drops, as it noted them
  auto recorder =
      Recorder::Open(path, capture_test::SettingsFrom("queue=64K"), capture_test::SampleSession(),
                     &error, [&](const EndRecord& dropped) {
                       std::lock_guard<std::mutex> lock(mutex);
                       told.push_back(dropped);
                     });
  ASSERT_NE(recorder, nullptr) << error;
  const std::vector<uint8_t> frame(640 * 480 * 3 / 2, 7);
  EXPECT_EQ(recorder->AppendCameraFrame(frame.data(), static_cast<uint32_t>(frame.size()), 640, 480,
                                        0, 0),
            Appended::kDropped);
  EXPECT_EQ(recorder->totals().dropped_camera_frames, 1u) << "counted at once";
  recorder->Flush();
  {
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(told.size(), 1u) << "told by the first flush after the drop, not at the end";
    EXPECT_EQ(told[0].dropped_camera_frames, 1u);
    EXPECT_EQ(told[0].dropped_slot_calls + told[0].dropped_events, 0u);
  }
  ASSERT_TRUE(recorder->Close());
  EXPECT_EQ(told.size(), 1u) << "nothing more to tell";
  const capture_test::ReadBack back = capture_test::ReadAll(path);
  ASSERT_GE(back.records.size(), 2u);
  EXPECT_EQ(back.records[0].kind, RecordKind::kDrops);
  EXPECT_EQ(back.records[0].drops.camera_frames, 1u);
  EXPECT_EQ(back.records.back().end.dropped_camera_frames, 1u);
}

}  // namespace
