/*
 * Each filled slot of a table points at the Recorder instance for its index, whose Call turns the
 * arguments into Args and passes them to Dispatch. Dispatch logs the call, then answers from the
 * slot's hook or, without one, from its set result. The shared state is process-wide and guarded
 * by one mutex. Fill choices are read when a table is filled, so make them before MakeTable or
 * getKavroXREnvironment2; hooks and results are looked up at each call and can change later.
 */
#include "tests/runtime/recording_runtime.h"

#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

namespace recrt {
namespace {

std::mutex g_mutex;
std::array<bool, KAVRO_RUNTIME_SLOT_COUNT> g_filled = [] {
  std::array<bool, KAVRO_RUNTIME_SLOT_COUNT> all{};
  all.fill(true);
  return all;
}();
std::array<Value, KAVRO_RUNTIME_SLOT_COUNT> g_results{};
std::array<Hook, KAVRO_RUNTIME_SLOT_COUNT> g_hooks{};
std::vector<Call> g_calls;
int32_t g_version = 7;
std::string g_name = "recording runtime";
std::string g_author = "kavro tests";
std::vector<EnvironmentCall> g_environment_calls;
std::vector<std::string> g_entry_calls;

template <typename T>
Arg ToArg(T value) {
  Arg arg;
  // Tested before the general pointer branch, which would match too and lose the text. The text is
  // copied now because the caller's buffer may be gone when a test reads the log. Null leaves both
  // p and text empty. A plain char* buffer is logged as a pointer only, its contents unread.
  if constexpr (std::is_same_v<T, const char*>) {
    arg.kind = Arg::Kind::Text;
    arg.p = value;
    if (value != nullptr) arg.text = value;
  } else if constexpr (std::is_pointer_v<T>) {
    arg.kind = Arg::Kind::Pointer;
    arg.p = reinterpret_cast<const void*>(value);
  } else if constexpr (std::is_floating_point_v<T>) {
    arg.kind = Arg::Kind::Float;
    arg.f = value;
  } else {
    arg.kind = Arg::Kind::Int;
    arg.i = static_cast<int64_t>(value);
  }
  return arg;
}

Value Dispatch(int slot, std::vector<Arg> args) {
  Hook hook;
  Value result;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Logged before the hook runs, so the call is on record even if the hook makes further calls,
    // and those follow it in order.
    g_calls.push_back(Call{slot, args});
    // Copied under the lock, so another thread can replace or clear the hook while this copy runs.
    hook = g_hooks[slot];
    result = g_results[slot];
  }
  // Outside the lock: a hook may call back into the library or fire handlers.
  return hook ? hook(args) : result;
}

template <int Index, typename Fn>
struct Recorder;
// Splits the slot's function pointer type into result and parameters, so Call has exactly the
// signature the table field needs. Index makes it a separate function for each slot, which is how
// a call knows its slot without a context argument.
template <int Index, typename R, typename... A>
struct Recorder<Index, R (*)(A...)> {
  static R Call(A... args) {
    const Value value = Dispatch(Index, std::vector<Arg>{ToArg(args)...});
    if constexpr (std::is_void_v<R>) {
      return;
    } else if constexpr (std::is_floating_point_v<R>) {
      return static_cast<R>(value.f);
    } else {
      return static_cast<R>(value.i);
    }
  }
};

// Locks g_mutex, which is not recursive, so callers must not hold it. Slots left out are set to
// null, whatever the table held before.
void FillTable(RuntimeApi* table) {
  std::lock_guard<std::mutex> lock(g_mutex);
#define RECRT_FILL_SLOT(index, name, result, params) \
  table->name = g_filled[index] ? &Recorder<index, decltype(table->name)>::Call : nullptr;
  // Never called by the library: an address that faults if it were.
#define RECRT_FILL_RESERVED(index, name) \
  table->name = g_filled[index] ? reinterpret_cast<void*>(uintptr_t{0x10}) : nullptr;
  KAVRO_RUNTIME_SLOTS(RECRT_FILL_SLOT, RECRT_FILL_RESERVED)
#undef RECRT_FILL_SLOT
#undef RECRT_FILL_RESERVED
}

void CopyText(char* field, std::size_t size, const std::string& text) {
  std::memset(field, 0, size);
  // Cuts the text to leave a terminating zero: a 70-character text in a 64-byte field keeps 63.
  // The size must be at least 1, or size - 1 wraps around.
  std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

}  // namespace

void FillAll() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_filled.fill(true);
}

void FillNone() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_filled.fill(false);
}

void FillOnly(std::initializer_list<int> slots) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_filled.fill(false);
  // An index out of range throws here, with the slots listed before it already filled and the
  // others empty.
  for (int slot : slots) g_filled.at(slot) = true;
}

void SetFilled(int slot, bool filled) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_filled.at(slot) = filled;
}

void SetResult(int slot, Value value) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_results.at(slot) = value;
}

void SetHook(int slot, Hook hook) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_hooks.at(slot) = std::move(hook);
}

// Leaves the call log and the fill choices as they are.
void ClearHooksAndResults() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_hooks.fill(Hook());
  g_results.fill(Value());
}

std::vector<Call> Calls() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_calls;
}

std::vector<Call> CallsTo(int slot) {
  std::vector<Call> out;
  for (const Call& call : Calls()) {
    if (call.slot == slot) out.push_back(call);
  }
  return out;
}

int CountCalls(int slot) { return static_cast<int>(CallsTo(slot).size()); }

void ClearCalls() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_calls.clear();
}

RuntimeApi* MakeTable() {
  // Never freed, like the library's own tables, and held here so that a test
  // that replaces runtimeApi leaves no table unreachable.
  static auto* made = new std::vector<std::unique_ptr<RuntimeApi>>();
  auto table = std::make_unique<RuntimeApi>();
  FillTable(table.get());
  std::lock_guard<std::mutex> lock(g_mutex);
  // The vector holds pointers, so its growth never moves a table handed out earlier.
  made->push_back(std::move(table));
  return made->back().get();
}

void SetApiVersion(int32_t version) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_version = version;
}

void SetInfo(const std::string& name, const std::string& author) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_name = name;
  g_author = author;
}

std::vector<EnvironmentCall> EnvironmentCalls() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_environment_calls;
}

std::vector<std::string> EntryCalls() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_entry_calls;
}

// The join lets fn use the caller's locals by reference. An exception leaving fn would end the
// process, as it is on another thread.
void RunOnRuntimeThread(const std::function<void()>& fn) { std::thread(fn).join(); }

}  // namespace recrt

extern "C" {

RECRT_API int32_t getKavroXRAPIVersion(void) {
  std::lock_guard<std::mutex> lock(recrt::g_mutex);
  recrt::g_entry_calls.push_back("getKavroXRAPIVersion");
  return recrt::g_version;
}

RECRT_API void getKavroXRRuntimeInfo(RuntimeInfo* info) {
  std::lock_guard<std::mutex> lock(recrt::g_mutex);
  recrt::g_entry_calls.push_back("getKavroXRRuntimeInfo");
  recrt::CopyText(info->name, sizeof(info->name), recrt::g_name);
  recrt::CopyText(info->author, sizeof(info->author), recrt::g_author);
}

#ifndef RECRT_WITHOUT_ENVIRONMENT
RECRT_API void getKavroXREnvironment2(RuntimeApi* table, JavaEnvInfo* java_env, int32_t first,
                                      int32_t second) {
  {
    std::lock_guard<std::mutex> lock(recrt::g_mutex);
    recrt::g_entry_calls.push_back("getKavroXREnvironment2");
    // Keeps the pointers only, so what java_env points to is readable later only while the caller
    // keeps it alive.
    recrt::g_environment_calls.push_back(recrt::EnvironmentCall{table, java_env, first, second});
  }
  recrt::FillTable(table);
}
#endif

}  // extern "C"
