#include "tools/sim/host/java_vm.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

#include "tools/sim/host/terminal.h"

namespace kavro::simhost {
namespace {

JavaVM* g_vm = nullptr;
JNIEnv* g_main_env = nullptr;
jobject g_app_loader = nullptr;
jmethodID g_load_class = nullptr;

struct OutputState {
  std::mutex mutex;
  std::string text;
  std::FILE* file = nullptr;
};
OutputState& Out() {
  static auto* state = new OutputState();  // the VM may print until exit
  return *state;
}

bool IsJniWarning(const std::string& line) {
  return line.find("WARNING in native method") != std::string::npos ||
         line.find("JNI local refs") != std::string::npos;
}

jint JNICALL CaptureVmOutput(FILE* /*stream*/, const char* format, va_list args) {
  char buffer[4096];
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(buffer, sizeof(buffer), format, copy);
  va_end(copy);
  OutputState& out = Out();
  std::lock_guard<std::mutex> lock(out.mutex);
  out.text.append(buffer);
  if (out.file != nullptr) {
    std::fputs(buffer, out.file);
    std::fflush(out.file);
  }
  return n;
}

}  // namespace

bool JavaVm::TakeException(JNIEnv* env, const char* what) {
  if (!env->ExceptionCheck()) return false;
  Terminal::PrintLine(std::string("kavro-xr-sim: Java exception in ") + what + ":");
  env->ExceptionDescribe();
  env->ExceptionClear();
  return true;
}

bool JavaVm::Start(const std::string& app_classes_dir, const std::string& output_file,
                   bool fixed_heap, const FatalErrors& fatal_errors, std::string* error) {
  Out().file = std::fopen(output_file.c_str(), "w");
  std::vector<std::string> texts = {
      "-Xcheck:jni", "-Djava.class.path=", "-Xmx256m",
      "-Xss1m",      "-XX:-UsePerfData",   "-XX:ErrorFile=" + fatal_errors.crash_file};
  if (fixed_heap) {
    // -Xms only reserves and commits; pre-touching makes the heap's pages
    // resident before the session, not when the collector first uses them.
    texts.push_back("-Xms256m");
    texts.push_back("-XX:+AlwaysPreTouch");
  }
  std::vector<JavaVMOption> options;
  for (const std::string& text : texts) {
    options.push_back(JavaVMOption{const_cast<char*>(text.c_str()), nullptr});
  }
  options.push_back(
      JavaVMOption{const_cast<char*>("vfprintf"), reinterpret_cast<void*>(&CaptureVmOutput)});
  if (fatal_errors.abort_hook != nullptr) {
    options.push_back(
        JavaVMOption{const_cast<char*>("abort"), reinterpret_cast<void*>(fatal_errors.abort_hook)});
  }
  JavaVMInitArgs args{};
  args.version = JNI_VERSION_1_6;
  args.nOptions = static_cast<jint>(options.size());
  args.options = options.data();
  args.ignoreUnrecognized = JNI_FALSE;
  if (JNI_CreateJavaVM(&g_vm, reinterpret_cast<void**>(&g_main_env), &args) != JNI_OK) {
    *error = "the Java VM did not start (JNI_CreateJavaVM failed)";
    return false;
  }
  JNIEnv* env = g_main_env;
  env->PushLocalFrame(16);
  // new URLClassLoader(new URL[] { new File(dir).toURI().toURL() }, system loader),
  // with every call checked, so that -Xcheck:jni speaks only of the library.
  auto failed = [&](const char* what) {
    env->PopLocalFrame(nullptr);
    *error =
        std::string("cannot set up the app class loader (") + what + ") for " + app_classes_dir;
    return false;
  };
  jclass file_class = env->FindClass("java/io/File");
  if (TakeException(env, "File")) return failed("File");
  jobject file =
      env->NewObject(file_class, env->GetMethodID(file_class, "<init>", "(Ljava/lang/String;)V"),
                     env->NewStringUTF(app_classes_dir.c_str()));
  if (TakeException(env, "new File")) return failed("new File");
  jobject uri =
      env->CallObjectMethod(file, env->GetMethodID(file_class, "toURI", "()Ljava/net/URI;"));
  if (TakeException(env, "File.toURI") || uri == nullptr) return failed("File.toURI");
  jclass uri_class = env->FindClass("java/net/URI");
  if (TakeException(env, "URI")) return failed("URI");
  jobject url =
      env->CallObjectMethod(uri, env->GetMethodID(uri_class, "toURL", "()Ljava/net/URL;"));
  if (TakeException(env, "URI.toURL") || url == nullptr) return failed("URI.toURL");
  jclass url_class = env->FindClass("java/net/URL");
  if (TakeException(env, "URL")) return failed("URL");
  jobjectArray urls = env->NewObjectArray(1, url_class, url);
  if (TakeException(env, "URL[]")) return failed("URL[]");
  jclass loader_class = env->FindClass("java/lang/ClassLoader");
  if (TakeException(env, "ClassLoader")) return failed("ClassLoader");
  jobject system_loader = env->CallStaticObjectMethod(
      loader_class,
      env->GetStaticMethodID(loader_class, "getSystemClassLoader", "()Ljava/lang/ClassLoader;"));
  if (TakeException(env, "getSystemClassLoader")) return failed("getSystemClassLoader");
  jclass url_loader_class = env->FindClass("java/net/URLClassLoader");
  if (TakeException(env, "URLClassLoader")) return failed("URLClassLoader");
  jobject loader = env->NewObject(
      url_loader_class,
      env->GetMethodID(url_loader_class, "<init>", "([Ljava/net/URL;Ljava/lang/ClassLoader;)V"),
      urls, system_loader);
  if (TakeException(env, "new URLClassLoader") || loader == nullptr)
    return failed("new URLClassLoader");
  g_app_loader = env->NewGlobalRef(loader);
  g_load_class =
      env->GetMethodID(loader_class, "loadClass", "(Ljava/lang/String;)Ljava/lang/Class;");
  env->PopLocalFrame(nullptr);
  return true;
}

JavaVM* JavaVm::Vm() { return g_vm; }
JNIEnv* JavaVm::MainEnv() { return g_main_env; }

jclass JavaVm::AppClass(const char* binary_name) {
  JNIEnv* env = g_main_env;
  env->PushLocalFrame(4);
  jobject cls = env->CallObjectMethod(g_app_loader, g_load_class, env->NewStringUTF(binary_name));
  if (TakeException(env, binary_name) || cls == nullptr) {
    env->PopLocalFrame(nullptr);
    return nullptr;
  }
  auto global = static_cast<jclass>(env->NewGlobalRef(cls));
  env->PopLocalFrame(nullptr);
  return global;
}

std::string JavaVm::Output() {
  std::lock_guard<std::mutex> lock(Out().mutex);
  return Out().text;
}

std::string JavaVm::JniWarnings() {
  const std::string output = Output();
  std::string warnings;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(start, end - start);
    if (IsJniWarning(line)) warnings += line + "\n";
    start = end + 1;
  }
  return warnings;
}

int JavaVm::JniWarningCount() {
  const std::string warnings = JniWarnings();
  int n = 0;
  for (char c : warnings) n += c == '\n';
  return n;
}

}  // namespace kavro::simhost
