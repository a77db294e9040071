#include "tests/rig/jvm_rig.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "jni/jni_compat.h"

#if !defined(KAVRO_TEST_APP_CLASSES_DEFAULT) || !defined(KAVRO_TEST_LIBRARY_PATH)
#error "the JVM rig needs KAVRO_TEST_APP_CLASSES_DEFAULT and KAVRO_TEST_LIBRARY_PATH"
#endif

namespace rig {
namespace {

JavaVM* g_vm = nullptr;
JNIEnv* g_main_env = nullptr;
jobject g_app_loader = nullptr;
jmethodID g_load_class = nullptr;

std::mutex g_output_mutex;
std::string& Output() {
  static auto* output = new std::string();
  return *output;
}

jint JNICALL CaptureJvmOutput(FILE* stream, const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  char buffer[4096];
  const int n = std::vsnprintf(buffer, sizeof(buffer), format, copy);
  va_end(copy);
  {
    std::lock_guard<std::mutex> lock(g_output_mutex);
    Output().append(buffer);
  }
  std::fputs(buffer, stream != nullptr ? stream : stderr);
  return n;
}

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

void JNICALL InvokeBody(JNIEnv* env, jclass, jlong body) {
  (*reinterpret_cast<const std::function<void(JNIEnv*)>*>(body))(env);
}

// The class directory of the child loader: KAVRO_TEST_APP_CLASSES from the
// environment (set per test by the build), else the standard fixtures.
std::string AppClassesDir() {
  const char* dir = std::getenv("KAVRO_TEST_APP_CLASSES");
  return dir != nullptr && dir[0] != '\0' ? dir : KAVRO_TEST_APP_CLASSES_DEFAULT;
}

void CreateJvm() {
  std::string class_path = "-Djava.class.path=";  // nothing of the app on it
  std::string error_file = std::string("-XX:ErrorFile=") + KAVRO_TEST_BUILD_DIR + "/hs_err_%p.log";
  std::vector<JavaVMOption> options;
  auto add = [&](const char* text, void* extra = nullptr) {
    JavaVMOption option;
    option.optionString = const_cast<char*>(text);
    option.extraInfo = extra;
    options.push_back(option);
  };
  add("-Xcheck:jni");
  add("vfprintf", reinterpret_cast<void*>(&CaptureJvmOutput));
  add("-XX:-UsePerfData");
  add(error_file.c_str());
  add(class_path.c_str());
  add("-Xmx256m");
  add("-Xss1m");
  JavaVMInitArgs args;
  args.version = JNI_VERSION_1_6;
  args.nOptions = static_cast<jint>(options.size());
  args.options = options.data();
  args.ignoreUnrecognized = JNI_FALSE;
  if (JNI_CreateJavaVM(&g_vm, reinterpret_cast<void**>(&g_main_env), &args) != JNI_OK) {
    std::fprintf(stderr, "JVM rig: JNI_CreateJavaVM failed\n");
    std::abort();
  }
  JNIEnv* env = g_main_env;
  env->PushLocalFrame(16);
  // new URLClassLoader(new URL[] { new File(dir).toURI().toURL() }, systemLoader)
  jclass file_class = env->FindClass("java/io/File");
  jobject file =
      env->NewObject(file_class, env->GetMethodID(file_class, "<init>", "(Ljava/lang/String;)V"),
                     env->NewStringUTF(AppClassesDir().c_str()));
  jobject uri =
      env->CallObjectMethod(file, env->GetMethodID(file_class, "toURI", "()Ljava/net/URI;"));
  Check(env, uri != nullptr, "File.toURI");
  jclass uri_class = env->FindClass("java/net/URI");
  jobject url =
      env->CallObjectMethod(uri, env->GetMethodID(uri_class, "toURL", "()Ljava/net/URL;"));
  Check(env, url != nullptr, "URI.toURL");
  jclass url_class = env->FindClass("java/net/URL");
  jobjectArray urls = env->NewObjectArray(1, url_class, url);
  jclass loader_class = env->FindClass("java/lang/ClassLoader");
  jobject system_loader = env->CallStaticObjectMethod(
      loader_class,
      env->GetStaticMethodID(loader_class, "getSystemClassLoader", "()Ljava/lang/ClassLoader;"));
  Check(env, system_loader != nullptr, "getSystemClassLoader");
  jclass url_loader_class = env->FindClass("java/net/URLClassLoader");
  jobject loader = env->NewObject(
      url_loader_class,
      env->GetMethodID(url_loader_class, "<init>", "([Ljava/net/URL;Ljava/lang/ClassLoader;)V"),
      urls, system_loader);
  Check(env, loader != nullptr, "new URLClassLoader");
  g_app_loader = env->NewGlobalRef(loader);
  g_load_class =
      env->GetMethodID(loader_class, "loadClass", "(Ljava/lang/String;)Ljava/lang/Class;");
  env->PopLocalFrame(nullptr);

  JNINativeMethod invoke =
      kavro::jni_compat::NativeMethod("invoke", "(J)V", reinterpret_cast<void*>(&InvokeBody));
  jint registered = env->RegisterNatives(AppClass("com.kavro.test.Scripts"), &invoke, 1);
  Check(env, registered == JNI_OK, "RegisterNatives Scripts.invoke");
}

class JvmEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    if (g_vm == nullptr) CreateJvm();
  }
  void TearDown() override {
    const std::string warnings = JniWarnings();
    if (!warnings.empty()) ADD_FAILURE() << "The JVM printed JNI warnings:\n" << warnings;
  }
};

// Names the tests during which JNI warnings appeared.
class JniWarningListener : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override { before_ = JniWarnings().size(); }
  void OnTestEnd(const testing::TestInfo& info) override {
    if (JniWarnings().size() != before_) {
      std::fprintf(stderr, "JNI warning during %s.%s\n", info.test_suite_name(), info.name());
    }
  }
  std::size_t before_ = 0;
};

}  // namespace

void RegisterJvmEnvironment() {
  testing::AddGlobalTestEnvironment(new JvmEnvironment());
  testing::UnitTest::GetInstance()->listeners().Append(new JniWarningListener());
}

JavaVM* Vm() { return g_vm; }
JNIEnv* MainEnv() { return g_main_env; }

JNIEnv* Env() {
  JNIEnv* env = nullptr;
  if (g_vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) == JNI_OK) return env;
  kavro::jni_compat::AttachCurrentThread(g_vm, &env);
  return env;
}

jclass AppClass(const char* binary_name) {
  JNIEnv* env = Env();
  env->PushLocalFrame(4);
  jobject cls = env->CallObjectMethod(g_app_loader, g_load_class, env->NewStringUTF(binary_name));
  Check(env, cls != nullptr, binary_name);
  jclass global = static_cast<jclass>(env->NewGlobalRef(cls));
  env->PopLocalFrame(nullptr);
  return global;
}

jobject NewAppObject(JNIEnv* env, const char* binary_name) {
  jclass cls = AppClass(binary_name);
  jobject object = env->NewObject(cls, env->GetMethodID(cls, "<init>", "()V"));
  Check(env, object != nullptr, binary_name);
  env->DeleteGlobalRef(cls);
  return object;
}

void OnScriptsThread(const std::function<void(JNIEnv*)>& body) {
  JNIEnv* env = Env();
  jclass scripts = AppClass("com.kavro.test.Scripts");
  env->CallStaticVoidMethod(scripts, env->GetStaticMethodID(scripts, "run", "(J)V"),
                            reinterpret_cast<jlong>(&body));
  Check(env, true, "Scripts.run");
  env->DeleteGlobalRef(scripts);
}

void LoadLibraryFromJava() {
  JNIEnv* env = Env();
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
  Check(env, id != nullptr, field);
  env->SetStaticObjectField(cls, id, value != nullptr ? env->NewStringUTF(value) : nullptr);
  env->DeleteGlobalRef(cls);
  env->PopLocalFrame(nullptr);
}

void SetStaticBool(const char* binary_class, const char* field, bool value) {
  JNIEnv* env = Env();
  jclass cls = AppClass(binary_class);
  jfieldID id = env->GetStaticFieldID(cls, field, "Z");
  Check(env, id != nullptr, field);
  env->SetStaticBooleanField(cls, id, value ? JNI_TRUE : JNI_FALSE);
  env->DeleteGlobalRef(cls);
}

std::string GetStaticString(const char* binary_class, const char* field) {
  JNIEnv* env = Env();
  env->PushLocalFrame(4);
  jclass cls = AppClass(binary_class);
  jfieldID id = env->GetStaticFieldID(cls, field, "Ljava/lang/String;");
  Check(env, id != nullptr, field);
  auto value = static_cast<jstring>(env->GetStaticObjectField(cls, id));
  std::string out;
  if (value != nullptr) {
    const char* chars = env->GetStringUTFChars(value, nullptr);
    out = chars;
    env->ReleaseStringUTFChars(value, chars);
  }
  env->DeleteGlobalRef(cls);
  env->PopLocalFrame(nullptr);
  return out;
}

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

std::string JvmOutput() {
  std::lock_guard<std::mutex> lock(g_output_mutex);
  return Output();
}

std::string JniWarnings() {
  std::string warnings;
  const std::string output = JvmOutput();
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(start, end - start);
    if (line.find("WARNING in native method") != std::string::npos ||
        line.find("JNI local refs") != std::string::npos) {
      warnings += line + "\n";
    }
    start = end + 1;
  }
  return warnings;
}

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
    out.emplace_back(reinterpret_cast<const char16_t*>(chars),
                     static_cast<std::size_t>(env->GetStringLength(key)));
    env->ReleaseStringChars(key, chars);
    env->DeleteLocalRef(key);
  }
  env->DeleteGlobalRef(cls);
  env->PopLocalFrame(nullptr);
  return out;
}

}  // namespace control
}  // namespace rig
