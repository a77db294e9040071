/*
 * Swaps a JNIEnv's function table for a copy whose GetStringUTFChars entry counts calls and fails
 * a chosen one. The constructor saves the old table in a global, which the replacement forwards to
 * and the destructor restores. That state is shared, so a second live guard aborts.
 */
#include "tests/rig/failing_utf_chars.h"

#include <cstdio>
#include <cstdlib>

namespace rig {
namespace {

// The guard's state; only the env's own thread reads or writes it.
const JNINativeInterface_* g_vm_table = nullptr;
int g_calls = 0;
int g_failing_call = 0;

const char* JNICALL GetStringUTFCharsOrFail(JNIEnv* env, jstring string, jboolean* is_copy) {
  // Counting comes before comparing: with g_failing_call 2, call 1 forwards, call 2 throws and
  // call 3 forwards again.
  if (++g_calls != g_failing_call) return g_vm_table->GetStringUTFChars(env, string, is_copy);
  jclass error = env->FindClass("java/lang/OutOfMemoryError");
  if (error == nullptr || env->ThrowNew(error, "test: GetStringUTFChars out of memory") != 0) {
    std::fprintf(stderr, "failing_utf_chars: cannot throw OutOfMemoryError\n");
    std::abort();
  }
  env->DeleteLocalRef(error);
  return nullptr;
}

}  // namespace

FailingUtfChars::FailingUtfChars(JNIEnv* env, int failing_call)
    : env_(env), table_(*env->functions) {
  if (g_vm_table != nullptr) {
    std::fprintf(stderr, "failing_utf_chars: one guard at a time\n");
    std::abort();
  }
  g_vm_table = env->functions;
  g_calls = 0;
  g_failing_call = failing_call;
  table_.GetStringUTFChars = &GetStringUTFCharsOrFail;
  env_->functions = &table_;
}

FailingUtfChars::~FailingUtfChars() {
  env_->functions = g_vm_table;
  g_vm_table = nullptr;
}

int FailingUtfChars::calls() const { return g_calls; }

}  // namespace rig
