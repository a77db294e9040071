// GetStringUTFChars failing as it does when the VM runs out of memory: it
// answers null with an OutOfMemoryError pending. A real VM seldom gets there
// on demand, so the guard swaps the env's function table for a copy that
// differs in this one entry; every other JNI function, and every call that is
// not to fail, goes to the VM's own (checked) table.
#ifndef KAVRO_TESTS_RIG_FAILING_UTF_CHARS_H
#define KAVRO_TESTS_RIG_FAILING_UTF_CHARS_H

#include <jni.h>

namespace rig {

// Made and destroyed on the env's own thread; one at a time.
class FailingUtfChars {
 public:
  // Fails the call numbered failing_call (the first under the guard is 1).
  FailingUtfChars(JNIEnv* env, int failing_call);
  ~FailingUtfChars();
  FailingUtfChars(const FailingUtfChars&) = delete;
  FailingUtfChars& operator=(const FailingUtfChars&) = delete;

  // Calls of GetStringUTFChars through the env so far, the failed one included.
  int calls() const;

 private:
  JNIEnv* env_;
  JNINativeInterface_ table_;
};

}  // namespace rig

#endif  // KAVRO_TESTS_RIG_FAILING_UTF_CHARS_H
