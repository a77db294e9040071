// Finds, prepares and loads the XR runtime, then has it fill a fresh runtime
// API table. Runs on the initialising thread.
//
// Records, descriptions and tables are allocated per initialisation and never
// freed: the runtime may keep pointers to the record and the table, and a call
// already under way on another thread must keep a valid table.
#include "kavroxr/api/runtime_loader.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "base/dynamic_library.h"
#include "base/kept_records.h"
#include "base/log.h"
#include "base/shared_global.h"
#include "jni/class_lookup.h"
#include "jni/control_class.h"
#include "jni/scoped_jni.h"
#include "jni/thread_env.h"
#include "kavroxr/api/java_bridge.h"
#include "loader/java_queries.h"
#include "loader/runtime_paths.h"

// Ordering. The initialising thread writes these; the records and the table
// they point to are read on any thread. Each record is filled before its
// pointer is published with a release store, and every reader loads the
// pointer with acquire (kavro::JavaEnvForThisThread, getJavaVM and
// getJObject for javaEnv; rt::Table for runtimeApi), so a reader that finds
// a record also finds its fields as they were written.
//  - javaEnv: published once its three fields are set.
//  - runtimeApi: published empty before the environment call, so that a
//    caller on another thread during that call finds a table (whose slots
//    may still be empty, or appear one by one: they are the runtime's
//    writes), and published again after the call, so that a reader whose
//    acquire load reads that second store sees every slot the runtime wrote.
//  - runtimeInfo: published before the runtime fills it, as the table is;
//    the library itself reads it only on this thread.
//  - isTerrabox: a flag alone, read by processHeadPose on any thread; its
//    release store and acquire load publish nothing with it.
// handleRuntimeApi and the three entry points are written and read only on
// the initialising thread, inside initRuntimeApi: plain accesses.
extern "C" {
KAVRO_EXPORT JavaEnvInfo* javaEnv = nullptr;
KAVRO_EXPORT RuntimeApi* runtimeApi = nullptr;
KAVRO_EXPORT bool isTerrabox = false;
KAVRO_EXPORT void* handleRuntimeApi = nullptr;
KAVRO_EXPORT KavroGetApiVersionFn getApiVersion = nullptr;
KAVRO_EXPORT KavroGetRuntimeInfoFn getRuntimeInfo = nullptr;
KAVRO_EXPORT KavroGetEnvironmentFn getRuntimeApi = nullptr;
KAVRO_EXPORT RuntimeInfo* runtimeInfo = nullptr;
}

namespace {

using kavro::ScopedLocalRef;
using kavro::ScopedUtfChars;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Loads each library the preload list names from the native library
// directory, in list order. Handles are not kept and failures are ignored:
// a preloaded library only has to be in the process before the runtime.
void LoadPreloadList(std::FILE* list, const std::string& native_lib_dir) {
  kavro::paths::ReadPreloadWords(list, [&](const kavro::paths::PreloadWord& word) {
    if (word.too_long) {
      KAVRO_LOGI("so_name skipped, longer than %d characters: %s...",
                 static_cast<int>(kavro::paths::kPreloadWordBuffer - 1), word.text.c_str());
      return;
    }
    KAVRO_LOGI("so_name-%s", word.text.c_str());
    if (!kavro::paths::IsPlainLibraryName(word.text)) {
      KAVRO_LOGI("so_name refused, not a file of the native library directory: %s",
                 word.text.c_str());
      return;
    }
    const std::string path = kavro::paths::PreloadPath(native_lib_dir, word.text);
    KAVRO_LOGI("result_name-%s", path.c_str());
    kavro::OpenLibrary(path.c_str(), nullptr);
  });
}

// Sets the DSP module search path; true when the variable holds it
// afterwards. Runtime threads may read the variable at any time, and setenv
// while another thread calls getenv is a data race, so an unchanged value is
// kept as it is (a repeated initialisation finds the same directory).
bool SetDspSearchPath(const std::string& dsp_path) {
  const char* current = std::getenv(kavro::paths::kDspPathVariable);
  if (current != nullptr && dsp_path == current) return true;
  return setenv(kavro::paths::kDspPathVariable, dsp_path.c_str(), 1) == 0;
}

// Everything the non-Terrabox path prepares before the runtime is opened.
// Empty when the control class gives no directory or no list: then the
// runtime is not loaded.
std::optional<std::string> PrepareFromNativeLibDir() {
  JNIEnv* env = kavro::JavaEnvForThisThread();
  if (env == nullptr) return std::nullopt;
  ScopedLocalRef<jstring> dir_string = kavro::control::GetNativeLibPath(env);
  ScopedUtfChars dir_chars(env, dir_string.get());
  if (dir_chars.get() == nullptr) return std::nullopt;
  const std::string dir = dir_chars.get();
  KAVRO_LOGI("lib_path-%s", dir.c_str());

  const std::string dsp_path = kavro::paths::DspSearchPath(dir);
  KAVRO_LOGI("env_path-%s", dsp_path.c_str());
  KAVRO_LOGI("setenv_result-%d", SetDspSearchPath(dsp_path) ? 1 : 0);

  ScopedLocalRef<jstring> list_string = kavro::control::GetSoList(env);
  ScopedUtfChars list_path(env, list_string.get());
  if (list_path.get() == nullptr) return std::nullopt;
  std::unique_ptr<std::FILE, FileCloser> list(std::fopen(list_path.get(), "r"));
  if (!list) return std::nullopt;
  LoadPreloadList(list.get(), dir);
  return kavro::paths::RuntimePath(dir);
}

// The runtime search proper: where the runtime lives, what the process needs
// before it is opened, and its three entry points.
void SearchAndOpenRuntime() {
  // Read without a lock by processHeadPose on other threads, also while a
  // repeated initialisation writes it: atomic.
  const bool terrabox = kavro::IsTerraboxHost();
  kavro::StoreShared<kavro::kRelease>(isTerrabox, terrabox);
  KAVRO_LOGI("isTerrabox-%d", terrabox ? 1 : 0);

  std::string runtime_path;
  if (terrabox) {
    runtime_path = kavro::paths::kTerraboxRuntime;
  } else {
    std::optional<std::string> prepared = PrepareFromNativeLibDir();
    if (!prepared) return;
    runtime_path = std::move(*prepared);
  }

  std::string error;
  handleRuntimeApi = kavro::OpenLibrary(runtime_path.c_str(), &error);
  if (handleRuntimeApi == nullptr) {
    KAVRO_LOGE("addRuntimeApi failed %s", error.c_str());
    return;
  }
  KAVRO_LOGI("addRuntimeApi succeed");
  getApiVersion =
      kavro::FindFunction<KavroGetApiVersionFn>(handleRuntimeApi, "getKavroXRAPIVersion");
  getRuntimeInfo =
      kavro::FindFunction<KavroGetRuntimeInfoFn>(handleRuntimeApi, "getKavroXRRuntimeInfo");
  getRuntimeApi =
      kavro::FindFunction<KavroGetEnvironmentFn>(handleRuntimeApi, "getKavroXREnvironment2");
}

}  // namespace

extern "C" {

void addRuntimeApi(void) {
  KAVRO_LOGI("addRuntimeApi");
  // The search builds paths in strings; running out of memory there fails it
  // like a runtime that cannot be opened, and never unwinds into the caller.
  try {
    SearchAndOpenRuntime();
  } catch (const std::exception& e) {
    KAVRO_LOGE("addRuntimeApi failed %s", e.what());
  }
}

void initRuntimeApi(JavaVM* vm, JNIEnv* env, jobject context) {
  KAVRO_LOGI("initRuntimeApi");
  JavaEnvInfo* record = kavro::NewKeptRecord(JavaEnvInfo{vm, env, context});
  if (record == nullptr) return;
  kavro::StoreShared<kavro::kRelease>(javaEnv, record);  // publishes the record's fields
  kavro::RememberAppClassLoader(env, context);

  addRuntimeApi();

  if (getApiVersion != nullptr) KAVRO_LOGI("version-%d", getApiVersion());

  RuntimeInfo* info = kavro::NewKeptRecord(RuntimeInfo{});
  if (info == nullptr) return;
  kavro::StoreShared<kavro::kRelease>(runtimeInfo, info);
  if (getRuntimeInfo != nullptr) getRuntimeInfo(info);
  // The precision keeps the read inside each 64-byte field even when a
  // runtime fills it without a terminator.
  KAVRO_LOGI("name-%.*s", static_cast<int>(sizeof(info->name)), info->name);
  KAVRO_LOGI("author-%.*s", static_cast<int>(sizeof(info->author)), info->author);

  RuntimeApi* table = kavro::NewKeptRecord(RuntimeApi{});
  if (table == nullptr) return;
  kavro::StoreShared<kavro::kRelease>(runtimeApi, table);  // every slot empty
  if (getRuntimeApi != nullptr) {
    getRuntimeApi(table, record, 1, 12);
    // Publish again, so that a reader on another thread that sees this store
    // also sees every slot the runtime wrote.
    kavro::StoreShared<kavro::kRelease>(runtimeApi, table);
  }
}

}  // extern "C"
