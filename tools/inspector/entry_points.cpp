// The three entry points the library resolves in its XR runtime, forwarded
// to the inspected runtime. The environment call is where the inspection
// begins: the runtime fills the library's table, and the inspector puts its
// wrappers into the slots it filled before the library sees the table.
// kavroxr/runtime_api.h declares them, as for every runtime.
#include <cstring>

#include "kavroxr/runtime_api.h"
#include "tools/foundation/boot_clock.h"
#include "tools/inspector/call_in_progress.h"
#include "tools/inspector/findings.h"
#include "tools/inspector/guarded_buffers.h"
#include "tools/inspector/inspected_runtime.h"
#include "tools/inspector/java_state.h"
#include "tools/inspector/recording_mode.h"
#include "tools/inspector/session_observer.h"
#include "tools/inspector/slot_wrappers.h"

using namespace kavro::inspector;

extern "C" {

// Without the entry point in the inspected runtime: 0 (the library only logs
// the version).
int32_t getKavroXRAPIVersion(void) {
  // Marked from before the load: the first entry point runs the runtime's
  // constructors.
  const CallInProgress mark(kEntryPointCall, kEntryPointNames[0]);
  const InspectedRuntime& runtime = Inspected();
  if (runtime.get_api_version == nullptr) return 0;
  const int32_t version = runtime.get_api_version();
  Identity& identity = Found().identity;
  std::lock_guard<std::mutex> lock(identity.mutex);
  identity.api_version_answered = true;
  identity.api_version = version;
  return version;
}

// Without the entry point the record stays as the library zero-filled it.
void getKavroXRRuntimeInfo(RuntimeInfo* info) {
  const CallInProgress mark(kEntryPointCall, kEntryPointNames[1]);
  const InspectedRuntime& runtime = Inspected();
  if (runtime.get_runtime_info == nullptr) return;
  // The record reaches the runtime as a guarded copy, as the slots' do.
  GuardedCopy guarded;
  runtime.get_runtime_info(static_cast<RuntimeInfo*>(guarded.Begin(
      kRuntimeInfoCall, kavro::tools::Role::kOutputRecord, info, sizeof(RuntimeInfo))));
  if (guarded.guarded()) {
    JudgeGuardedCall(kRuntimeInfoCall, guarded.End(0, kavro::tools::Role::kOutputRecord));
  }
  if (info == nullptr) return;
  Identity& identity = Found().identity;
  std::lock_guard<std::mutex> lock(identity.mutex);
  identity.runtime_info_answered = true;
  std::memcpy(&identity.runtime_info, info, sizeof(RuntimeInfo));
}

// Without the entry point the table stays empty, as the library left it.
void getKavroXREnvironment2(RuntimeApi* table, JavaEnvInfo* java_env, int32_t a, int32_t b) {
  const CallInProgress mark(kEntryPointCall, kEntryPointNames[2]);
  // The recording mode, as the settings of the process ask (its report
  // lines say so even when there is no session to record).
  StartRecordingIfAsked();
  // The pass-through buffers' sizes, known before a wrapper can run.
  ReadPassThroughSizes();
  const InspectedRuntime& runtime = Inspected();
  if (runtime.get_environment == nullptr) return;
  const int64_t begin = kavro::tools::BootTimeNs();
  runtime.get_environment(table, java_env, a, b);
  const int64_t end = kavro::tools::BootTimeNs();
  CheckJavaStateAfter(kEntryPointNames[2], java_env != nullptr ? java_env->env : nullptr);
  Findings& found = Found();
  {
    std::lock_guard<std::mutex> lock(found.identity.mutex);
    ++found.identity.environment_calls;
    found.identity.environment_call_ns = end - begin;
    if (table != nullptr) {
      const void* const* slots = reinterpret_cast<const void* const*>(table);
      for (int i = 0; i < kavro::tools::kSlotCount; ++i)
        found.identity.filled[i] = slots[i] != nullptr;
    }
  }
  if (table == nullptr) return;
  // The place where a recording of the session begins: it sees the table as
  // the runtime filled it.
  if (SessionObserver* observer = CurrentSessionObserver()) {
    SessionView session{false, 0, nullptr, table, java_env};
    RuntimeInfo info{};
    {
      std::lock_guard<std::mutex> lock(found.identity.mutex);
      session.api_version_answered = found.identity.api_version_answered;
      session.api_version = found.identity.api_version;
      info = found.identity.runtime_info;
      if (found.identity.runtime_info_answered) session.runtime_info = &info;
    }
    observer->OnEnvironment(session);
  }
  InstallSlotWrappers(table);
}

}  // extern "C"

KAVRO_CHECK_RUNTIME_ENTRY_POINTS();
