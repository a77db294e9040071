#include "tools/plugin_inspector/java_state.h"

#include <jni.h>

#include <cstdint>
#include <mutex>

#include "kavroxr/xr_plugin_api.h"
#include "tools/foundation/java_throwable.h"
#include "tools/foundation/report_writing.h"
#include "tools/plugin_inspector/map_counters.h"

namespace kavro::plugininspector {
namespace {

struct JavaState {
  std::mutex mutex;
  uint64_t examined = 0;  // entry points that returned on a thread with an env
  uint64_t pending = 0;   // of them, those that left an exception pending
  std::string first;      // the first one, in words
};
JavaState& State() {
  static auto* state = new JavaState();  // entry points may come until the process ends
  return *state;
}

// The calling thread's env when it is attached to the app's VM, which the
// library's map gives; null otherwise (nothing to judge: a thread that is
// not attached holds no Java exception).
JNIEnv* AttachedEnv() {
  const auto get_vm =
      reinterpret_cast<KavroLoaderApiFunction<QVS::kGetJavaVM>>(LibraryEntry(QVS::kGetJavaVM));
  JavaVM* vm = get_vm != nullptr ? get_vm() : nullptr;
  JNIEnv* env = nullptr;
  if (vm == nullptr || vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK)
    return nullptr;
  return env;
}

}  // namespace

void CheckJavaStateAfter(const char* entry) {
  JNIEnv* env = AttachedEnv();
  if (env == nullptr) return;
  std::string name;
  if (env->ExceptionCheck()) {
    jthrowable thrown = env->ExceptionOccurred();
    env->ExceptionClear();
    name = tools::ThrowableClassName(env, thrown);
    env->DeleteLocalRef(thrown);
  }
  JavaState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  ++state.examined;
  if (name.empty()) return;
  if (state.pending++ == 0)
    state.first = std::string(entry) + " returned with a Java exception pending: " + name;
}

void AppendJavaStateCheck(std::string* out) {
  JavaState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (state.examined == 0) {
    tools::AppendCheck(out, "plugin.java_pending_exception", "not_applicable",
                       "no entry point of the plug-in ran on a thread attached to the app's VM");
  } else if (state.pending > 0) {
    tools::AppendCheck(
        out, "plugin.java_pending_exception", "failed",
        tools::Format("%llu of %llu entry point calls on a thread with a JNI env; first: ",
                      static_cast<unsigned long long>(state.pending),
                      static_cast<unsigned long long>(state.examined)) +
            state.first +
            "; on a device it throws in the app's Java code on that thread (the plug-in must "
            "clear what its JNI calls throw; the inspector cleared it)");
  } else {
    tools::AppendCheck(
        out, "plugin.java_pending_exception", "passed",
        tools::Format("%llu entry point calls on a thread with a JNI env returned with no Java "
                      "exception pending",
                      static_cast<unsigned long long>(state.examined)));
  }
}

}  // namespace kavro::plugininspector
