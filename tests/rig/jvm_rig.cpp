/*
 * Starts a JVM through JavaHost when gtest sets up its environments, and gives tests helpers that
 * reach Java over JNI. The typical helper takes the calling thread's env, finds a class with
 * AppClass, does its work and passes the outcome to Check, which aborts the process on failure.
 * OnScriptsThread sends a C++ callable through Java as a long, and InvokeBody, registered as the
 * native method Scripts.invoke, turns it back and calls it. The helpers need the JVM running, so
 * RegisterJvmEnvironment has to come before RUN_ALL_TESTS.
 */
#include "tests/rig/jvm_rig.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "jni/jni_compat.h"
#include "tools/foundation/java_host.h"

#if !defined(KAVRO_TEST_APP_CLASSES_DEFAULT) || !defined(KAVRO_TEST_LIBRARY_PATH)
#error "the JVM rig needs KAVRO_TEST_APP_CLASSES_DEFAULT and KAVRO_TEST_LIBRARY_PATH"
#endif

namespace rig {
namespace {

// A pending Java exception counts as failure even when ok is true, so callers with no result to
// test pass true. It is printed and cleared here because few JNI calls are allowed while one is
// pending.
void Check(JNIEnv* env, bool ok, const char* what) {
  if (env->ExceptionCheck()) {
    env->ExceptionDescribe();
    env->ExceptionClear();
    ok = false;
  }
  if (!ok) {
    std::fprintf(stderr, "JVM rig: %s failed\n", what);
    std::abort();
  }
}

// The long is the address of the caller's own std::function, not a copy, so it is valid only until
// OnScriptsThread returns.
void JNICALL InvokeBody(JNIEnv* env, jclass, jlong body) {
  (*reinterpret_cast<const std::function<void(JNIEnv*)>*>(body))(env);
}

// The class directory of the child loader: KAVRO_TEST_APP_CLASSES from the
// environment (set per test by the build), else the standard fixtures.
std::string AppClassesDir() {
  const char* dir = std::getenv("KAVRO_TEST_APP_CLASSES");
  // An empty variable counts as unset.
  return dir != nullptr && dir[0] != '\0' ? dir : KAVRO_TEST_APP_CLASSES_DEFAULT;
}

void CreateJvm() {
  kavro::tools::JavaHostOptions options;
  options.app_classes_dir = AppClassesDir();
  // HotSpot replaces %p with the process id, so crash reports of different test processes stay
  // apart.
  options.error_file = std::string(KAVRO_TEST_BUILD_DIR) + "/hs_err_%p.log";
  options.echo_output = true;
  std::string error;
  if (!kavro::tools::JavaHost::Start(options, &error)) {
    std::fprintf(stderr, "JVM rig: %s\n", error.c_str());
    std::abort();
  }
  JNIEnv* env = MainEnv();
  // InvokeBody has internal linkage and no Java_ name, so the JVM could not find it by symbol
  // lookup; it has to be bound by hand.
  JNINativeMethod invoke =
      kavro::jni_compat::NativeMethod("invoke", "(J)V", reinterpret_cast<void*>(&InvokeBody));
  jint registered = env->RegisterNatives(AppClass("com.kavro.test.Scripts"), &invoke, 1);
  Check(env, registered == JNI_OK, "RegisterNatives Scripts.invoke");
}

class JvmEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    // gtest can run SetUp again when tests are repeated, and the JVM from the first round is then
    // kept.
    if (Vm() == nullptr) CreateJvm();
  }
  // Looks at the output of the whole run, so a warning printed between tests fails it too.
  void TearDown() override {
    const std::string warnings = JniWarnings();
    if (!warnings.empty()) ADD_FAILURE() << "The JVM printed JNI warnings:\n" << warnings;
  }
};

// Names the tests during which JNI warnings appeared.
class JniWarningListener : public testing::EmptyTestEventListener {
  // Comparing lengths is enough to notice new text: 0 before and 120 after names the test. The
  // listener only prints; the failure itself comes from JvmEnvironment::TearDown.
  void OnTestStart(const testing::TestInfo&) override { before_ = JniWarnings().size(); }
  void OnTestEnd(const testing::TestInfo& info) override {
    if (JniWarnings().size() != before_) {
      std::fprintf(stderr, "JNI warning during %s.%s\n", info.test_suite_name(), info.name());
    }
  }
  std::size_t before_ = 0;
};

}  // namespace

// gtest takes ownership of both objects, so nothing here deletes them.
void RegisterJvmEnvironment() {
  testing::AddGlobalTestEnvironment(new JvmEnvironment());
  testing::UnitTest::GetInstance()->listeners().Append(new JniWarningListener());
}

JavaVM* Vm() { return kavro::tools::JavaHost::Vm(); }
JNIEnv* MainEnv() { return kavro::tools::JavaHost::MainEnv(); }

// GetEnv succeeds only on a thread already attached. Any other thread is attached and not detached
// here, so it can show up in LiveJavaThreads.
JNIEnv* Env() {
  JNIEnv* env = nullptr;
  if (Vm()->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) == JNI_OK) return env;
  kavro::jni_compat::AttachCurrentThread(Vm(), &env);
  return env;
}

jclass AppClass(const char* binary_name) {
  JNIEnv* env = Env();
  jclass global = kavro::tools::JavaHost::AppClass(env, binary_name);
  Check(env, global != nullptr, binary_name);
  return global;
}

jobject NewAppObject(JNIEnv* env, const char* binary_name) {
  jclass cls = AppClass(binary_name);
  jobject object = env->NewObject(cls, env->GetMethodID(cls, "<init>", "()V"));
  Check(env, object != nullptr, binary_name);
  // The new object keeps its class alive, so this reference can go.
  env->DeleteGlobalRef(cls);
  return object;
}

void OnScriptsThread(const std::function<void(JNIEnv*)>& body) {
  JNIEnv* env = Env();
  jclass scripts = AppClass("com.kavro.test.Scripts");
  env->CallStaticVoidMethod(scripts, env->GetStaticMethodID(scripts, "run", "(J)V"),
                            reinterpret_cast<jlong>(&body));
  // run returns void, so a pending exception is the only sign of failure.
  Check(env, true, "Scripts.run");
  env->DeleteGlobalRef(scripts);
}

void LoadLibraryFromJava() {
  JNIEnv* env = Env();
  // Popping the frame frees the path string. On a natively attached thread, local references would
  // otherwise last until it detaches.
  env->PushLocalFrame(4);
  jclass scripts = AppClass("com.kavro.test.Scripts");
  env->CallStaticVoidMethod(scripts,
                            env->GetStaticMethodID(scripts, "load", "(Ljava/lang/String;)V"),
                            env->NewStringUTF(KAVRO_TEST_LIBRARY_PATH));
  Check(env, true, "System.load");
  env->DeleteGlobalRef(scripts);
  env->PopLocalFrame(nullptr);
}

void SetStaticString(const char* binary_class, const char* field, const char* value) {
  JNIEnv* env = Env();
  env->PushLocalFrame(4);
  jclass cls = AppClass(binary_class);
  jfieldID id = env->GetStaticFieldID(cls, field, "Ljava/lang/String;");
  // A missing field gives a null id and a pending NoSuchFieldError; stopping here keeps the null
  // id out of the next call.
  Check(env, id != nullptr, field);
  env->SetStaticObjectField(cls, id, value != nullptr ? env->NewStringUTF(value) : nullptr);
  env->DeleteGlobalRef(cls);
  env->PopLocalFrame(nullptr);
}

// Makes no local reference of its own, hence no local frame.
void SetStaticBool(const char* binary_class, const char* field, bool value) {
  JNIEnv* env = Env();
  jclass cls = AppClass(binary_class);
  jfieldID id = env->GetStaticFieldID(cls, field, "Z");
  Check(env, id != nullptr, field);
  env->SetStaticBooleanField(cls, id, value ? JNI_TRUE : JNI_FALSE);
  env->DeleteGlobalRef(cls);
}

// A Java null and an empty Java string both come back as an empty string.
std::string GetStaticString(const char* binary_class, const char* field) {
  JNIEnv* env = Env();
  env->PushLocalFrame(4);
  jclass cls = AppClass(binary_class);
  jfieldID id = env->GetStaticFieldID(cls, field, "Ljava/lang/String;");
  Check(env, id != nullptr, field);
  auto value = static_cast<jstring>(env->GetStaticObjectField(cls, id));
  std::string out;
  if (value != nullptr) {
    // This goes through the env's function table, so a FailingUtfChars guard on the same env
    // counts this call too.
    const char* chars = env->GetStringUTFChars(value, nullptr);
    // Copied before the release, after which chars is no longer valid.
    out = chars;
    env->ReleaseStringUTFChars(value, chars);
  }
  env->DeleteGlobalRef(cls);
  env->PopLocalFrame(nullptr);
  return out;
}

// getAllStackTraces returns a map with one entry for each live thread, so its size is the count,
// the calling thread included.
int LiveJavaThreads() {
  JNIEnv* env = Env();
  env->PushLocalFrame(8);
  jclass thread = env->FindClass("java/lang/Thread");
  jobject all = env->CallStaticObjectMethod(
      thread, env->GetStaticMethodID(thread, "getAllStackTraces", "()Ljava/util/Map;"));
  Check(env, all != nullptr, "Thread.getAllStackTraces");
  jclass map = env->FindClass("java/util/Map");
  const jint n = env->CallIntMethod(all, env->GetMethodID(map, "size", "()I"));
  Check(env, true, "Map.size");
  env->PopLocalFrame(nullptr);
  return n;
}

std::string JvmOutput() { return kavro::tools::JavaHost::Output(); }

std::string JniWarnings() { return kavro::tools::JavaHost::JniWarnings(); }

namespace control {

void SetString(const char* field, const char* value) { SetStaticString(kClass, field, value); }
void SetBool(const char* field, bool value) { SetStaticBool(kClass, field, value); }

int Calls(const char* method) {
  JNIEnv* env = Env();
  env->PushLocalFrame(4);
  jclass cls = AppClass(kClass);
  jint n =
      env->CallStaticIntMethod(cls, env->GetStaticMethodID(cls, "calls", "(Ljava/lang/String;)I"),
                               env->NewStringUTF(method));
  Check(env, true, "calls");
  env->DeleteGlobalRef(cls);
  env->PopLocalFrame(nullptr);
  return n;
}

std::vector<std::u16string> TakeKeysReceived() {
  JNIEnv* env = Env();
  env->PushLocalFrame(8);
  jclass cls = AppClass(kClass);
  auto keys = static_cast<jobjectArray>(env->CallStaticObjectMethod(
      cls, env->GetStaticMethodID(cls, "takeKeysReceived", "()[Ljava/lang/String;")));
  Check(env, keys != nullptr, "takeKeysReceived");
  std::vector<std::u16string> out;
  for (jsize i = 0; i < env->GetArrayLength(keys); ++i) {
    auto key = static_cast<jstring>(env->GetObjectArrayElement(keys, i));
    const jchar* chars = env->GetStringChars(key, nullptr);
    // The length is passed explicitly because GetStringChars does not promise a terminator and a
    // key may contain U+0000.
    out.emplace_back(reinterpret_cast<const char16_t*>(chars),
                     static_cast<std::size_t>(env->GetStringLength(key)));
    env->ReleaseStringChars(key, chars);
    // Freed in each round so that the frame of 8 is enough for any number of keys: with 100 keys,
    // one is held at a time.
    env->DeleteLocalRef(key);
  }
  env->DeleteGlobalRef(cls);
  env->PopLocalFrame(nullptr);
  return out;
}

}  // namespace control
}  // namespace rig
