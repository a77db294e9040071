// Small guards for JNI local references, UTF-8 characters and local frames,
// bound to the env (and so the thread) that made them.
#ifndef KAVRO_JNI_SCOPED_JNI_H
#define KAVRO_JNI_SCOPED_JNI_H

#include <jni.h>

#include <utility>

#include "jni/java_exception.h"

namespace kavro {

template <typename T>
class ScopedLocalRef {
 public:
  ScopedLocalRef(JNIEnv* env, T ref) : env_(env), ref_(ref) {}
  ScopedLocalRef(ScopedLocalRef&& other) noexcept
      : env_(other.env_), ref_(std::exchange(other.ref_, nullptr)) {}
  ScopedLocalRef(const ScopedLocalRef&) = delete;
  ScopedLocalRef& operator=(const ScopedLocalRef&) = delete;
  ScopedLocalRef& operator=(ScopedLocalRef&&) = delete;
  ~ScopedLocalRef() {
    if (ref_ != nullptr) env_->DeleteLocalRef(ref_);
  }
  T get() const { return ref_; }
  explicit operator bool() const { return ref_ != nullptr; }

 private:
  JNIEnv* env_;
  T ref_;
};

// The modified UTF-8 characters of a Java string, released with the guard.
// Null for a null string, and when the VM cannot copy the characters: it then
// runs out of memory and raises an OutOfMemoryError, which is cleared here,
// since every user takes null for no text and goes on making JNI calls.
class ScopedUtfChars {
 public:
  ScopedUtfChars(JNIEnv* env, jstring string)
      : env_(env),
        string_(string),
        chars_(string != nullptr ? env->GetStringUTFChars(string, nullptr) : nullptr) {
    if (string != nullptr && chars_ == nullptr) ClearPendingException(env);
  }
  ScopedUtfChars(const ScopedUtfChars&) = delete;
  ScopedUtfChars& operator=(const ScopedUtfChars&) = delete;
  ~ScopedUtfChars() {
    if (chars_ != nullptr) env_->ReleaseStringUTFChars(string_, chars_);
  }
  const char* get() const { return chars_; }

 private:
  JNIEnv* env_;
  jstring string_;
  const char* chars_;
};

// A local frame of at least capacity references, popped with the guard: a
// query that holds many local references at once asks for room, since JNI
// promises only 16 in all and the calling thread may already hold some.
// When the VM cannot make room it raises an OutOfMemoryError, which is
// cleared, and the query goes on in the frame it was in.
class ScopedLocalFrame {
 public:
  ScopedLocalFrame(JNIEnv* env, jint capacity)
      : env_(env), pushed_(env->PushLocalFrame(capacity) == JNI_OK) {
    if (!pushed_) ClearPendingException(env);
  }
  ScopedLocalFrame(const ScopedLocalFrame&) = delete;
  ScopedLocalFrame& operator=(const ScopedLocalFrame&) = delete;
  ~ScopedLocalFrame() {
    if (pushed_) env_->PopLocalFrame(nullptr);
  }

 private:
  JNIEnv* env_;
  bool pushed_;
};

}  // namespace kavro

#endif  // KAVRO_JNI_SCOPED_JNI_H
