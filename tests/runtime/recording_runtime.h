// The recording test runtime, libQvsRuntime.so: a runtime whose every slot
// records its call and answers what the test chose. Tests link it directly
// (the library's dlopen of the same file then finds this very copy), so they
// can choose the slots it fills, the answers, and read back every call with
// its arguments, in order.
#ifndef KAVRO_TESTS_RUNTIME_RECORDING_RUNTIME_H
#define KAVRO_TESTS_RUNTIME_RECORDING_RUNTIME_H

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "kavroxr/runtime_api.h"

#define RECRT_API __attribute__((visibility("default")))

namespace recrt {

// One argument of a recorded call. Integers (and booleans) as int64, floats
// as double, pointers (function pointers too) as a pointer, and a
// `const char*` argument also as the text it pointed to.
struct Arg {
  enum class Kind { Int, Float, Pointer, Text };
  Kind kind = Kind::Int;
  int64_t i = 0;
  double f = 0.0;
  const void* p = nullptr;
  std::string text;
};

struct Call {
  int slot;
  std::vector<Arg> args;
};

// A slot's answer: i for integer results, f for float results.
struct Value {
  int64_t i = 0;
  float f = 0.0f;
};

// Runs in place of the default answer; sees the arguments (and may write
// through the pointers: pose records, text buffers, out parameters).
using Hook = std::function<Value(const std::vector<Arg>& args)>;

// Which slots the table gets. All are filled at load. Filled reserved slots
// (31, 34, 62, 64, 65) hold an address that crashes if it is ever called.
RECRT_API void FillAll();
RECRT_API void FillNone();
RECRT_API void FillOnly(std::initializer_list<int> slots);
RECRT_API void SetFilled(int slot, bool filled);

RECRT_API void SetResult(int slot, Value value);
RECRT_API void SetHook(int slot, Hook hook);
RECRT_API void ClearHooksAndResults();

RECRT_API std::vector<Call> Calls();
RECRT_API std::vector<Call> CallsTo(int slot);
RECRT_API int CountCalls(int slot);
RECRT_API void ClearCalls();

// A fresh table filled as chosen above, for tests that install it as
// runtimeApi themselves (no JVM needed). Never freed.
RECRT_API RuntimeApi* MakeTable();

// The three entry points.
RECRT_API void SetApiVersion(int32_t version);
RECRT_API void SetInfo(const std::string& name, const std::string& author);
struct EnvironmentCall {
  RuntimeApi* table;
  JavaEnvInfo* java_env;
  int32_t first;
  int32_t second;
};
RECRT_API std::vector<EnvironmentCall> EnvironmentCalls();
// Names of the entry points in the order they were called.
RECRT_API std::vector<std::string> EntryCalls();

// Runs fn on a thread of the runtime's own and waits for it to finish, as a
// runtime calls the handlers it was given.
RECRT_API void RunOnRuntimeThread(const std::function<void()>& fn);

}  // namespace recrt

#endif  // KAVRO_TESTS_RUNTIME_RECORDING_RUNTIME_H
