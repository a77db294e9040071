// The library's side of a session, played against a runtime library's entry
// points as the library plays them: the API version, the runtime info into
// a zeroed record, the environment call with a zeroed table, a JavaEnvInfo
// record, 1 and 12; then the registrations of the five handlers, the texts
// and configuration texts with the library's capacities, the device
// queries, the preview, and a frame loop of the render frame (vsync, head
// pose and derived pose for a display time two periods ahead, the hand
// count, each hand's pinch state and skeleton), paced by the runtime's
// vsync as the simulator's frame loop is; then the stop, the clears and
// the closes.
//
// Everything the library's side saw is kept in order: each answer with its
// exact bits and a digest of what the runtime wrote into the buffers, and
// each handler call with its arguments.
#ifndef KAVRO_TESTS_INSPECTOR_LIBRARY_SIDE_H
#define KAVRO_TESTS_INSPECTOR_LIBRARY_SIDE_H

#include <functional>
#include <string>
#include <vector>

#include "kavroxr/runtime_api.h"

namespace inspector_test {

// A runtime library's three entry points by their C names (null when
// missing), opened as the library opens a runtime.
struct EntryPoints {
  void* handle = nullptr;
  KavroGetApiVersionFn api_version = nullptr;
  KavroGetRuntimeInfoFn runtime_info = nullptr;
  KavroGetEnvironmentFn environment = nullptr;
};
EntryPoints OpenRuntime(const std::string& path);

struct Script {
  int frames = 45;
  void* user_data = nullptr;  // the library registers with null
  bool paced = true;          // wait for each vsync as the frame loop does
  // What the handlers must have received before the preview stops and the
  // handlers are cleared (each only when its slots are filled).
  int usb_events = 1;
  int brightness_events = 1;
  int sensor_events = 3;
  int camera_frames = 3;
  // Runs while the handlers are registered, after the frame loop: makes
  // the runtime deliver events (for a runtime that does not by itself).
  std::function<void()> provoke;
  // Runs at the end: waits for every delivery of the runtime to be over.
  std::function<void()> settle;
};

struct Seen {
  std::vector<std::string> answers;  // entry points and slot calls, in call order
  std::vector<std::string> events;   // handler calls, in arrival order
  std::vector<const void*> frame_addresses;
};

class LibrarySide {
 public:
  explicit LibrarySide(const EntryPoints& entry);
  ~LibrarySide();
  LibrarySide(const LibrarySide&) = delete;
  LibrarySide& operator=(const LibrarySide&) = delete;

  // The three entry points in the library's order.
  void Start();
  // The session's slot calls, registrations and events.
  void Play(const Script& script);

  const RuntimeApi& table() const { return *table_; }
  Seen seen() const;

 private:
  void Note(std::string answer);
  void Registrations(const Script& script);
  void Queries();
  void FrameLoop(const Script& script);
  void AwaitEvents(const Script& script);
  void Shutdown();

  EntryPoints entry_;
  RuntimeApi* table_;
  JavaEnvInfo* java_env_;
  std::vector<std::string> answers_;
};

}  // namespace inspector_test

#endif  // KAVRO_TESTS_INSPECTOR_LIBRARY_SIDE_H
