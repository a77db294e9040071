#include "tools/foundation/java_host.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace kavro::tools {
namespace {

JavaVM* g_vm = nullptr;
JNIEnv* g_main_env = nullptr;
jobject g_app_loader = nullptr;
jmethodID g_load_class = nullptr;
void (*g_on_exception)(const char* what) = nullptr;

struct OutputState {
  std::mutex mutex;
  std::string text;
  std::FILE* file = nullptr;
  bool echo = false;
};
OutputState& Out() {
  static auto* state = new OutputState();  // the VM may print until exit
  return *state;
}

bool IsJniWarning(const std::string& line) {
  return line.find("WARNING in native method") != std::string::npos ||
         line.find("JNI local refs") != std::string::npos;
}

jint JNICALL CaptureVmOutput(FILE* stream, const char* format, va_list args) {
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
  if (out.echo) std::fputs(buffer, stream != nullptr ? stream : stderr);
  return n;
}

// new URLClassLoader(new URL[] { new File(dir).toURI().toURL() }, system
// loader), with every call checked, so that -Xcheck:jni speaks only of the
// code the VM hosts.
bool CreateAppLoader(JNIEnv* env, const std::string& dir, std::string* error) {
  env->PushLocalFrame(16);
  auto failed = [&](const char* what) {
    env->PopLocalFrame(nullptr);
    *error = std::string("cannot set up the app class loader (") + what + ") for " + dir;
    return false;
  };
  jclass file_class = env->FindClass("java/io/File");
  if (JavaHost::TakeException(env, "File")) return failed("File");
  jobject file =
      env->NewObject(file_class, env->GetMethodID(file_class, "<init>", "(Ljava/lang/String;)V"),
                     env->NewStringUTF(dir.c_str()));
  if (JavaHost::TakeException(env, "new File")) return failed("new File");
  jobject uri =
      env->CallObjectMethod(file, env->GetMethodID(file_class, "toURI", "()Ljava/net/URI;"));
  if (JavaHost::TakeException(env, "File.toURI") || uri == nullptr) return failed("File.toURI");
  jclass uri_class = env->FindClass("java/net/URI");
  if (JavaHost::TakeException(env, "URI")) return failed("URI");
  jobject url =
      env->CallObjectMethod(uri, env->GetMethodID(uri_class, "toURL", "()Ljava/net/URL;"));
  if (JavaHost::TakeException(env, "URI.toURL") || url == nullptr) return failed("URI.toURL");
  jclass url_class = env->FindClass("java/net/URL");
  if (JavaHost::TakeException(env, "URL")) return failed("URL");
  jobjectArray urls = env->NewObjectArray(1, url_class, url);
  if (JavaHost::TakeException(env, "URL[]")) return failed("URL[]");
  jclass loader_class = env->FindClass("java/lang/ClassLoader");
  if (JavaHost::TakeException(env, "ClassLoader")) return failed("ClassLoader");
  jobject system_loader = env->CallStaticObjectMethod(
      loader_class,
      env->GetStaticMethodID(loader_class, "getSystemClassLoader", "()Ljava/lang/ClassLoader;"));
  if (JavaHost::TakeException(env, "getSystemClassLoader") || system_loader == nullptr) {
    return failed("getSystemClassLoader");
  }
  jclass url_loader_class = env->FindClass("java/net/URLClassLoader");
  if (JavaHost::TakeException(env, "URLClassLoader")) return failed("URLClassLoader");
  jobject loader = env->NewObject(
      url_loader_class,
      env->GetMethodID(url_loader_class, "<init>", "([Ljava/net/URL;Ljava/lang/ClassLoader;)V"),
      urls, system_loader);
  if (JavaHost::TakeException(env, "new URLClassLoader") || loader == nullptr) {
    return failed("new URLClassLoader");
  }
  g_app_loader = env->NewGlobalRef(loader);
  g_load_class =
      env->GetMethodID(loader_class, "loadClass", "(Ljava/lang/String;)Ljava/lang/Class;");
  env->PopLocalFrame(nullptr);
  return true;
}

}  // namespace

bool JavaHost::TakeException(JNIEnv* env, const char* what) {
  if (!env->ExceptionCheck()) return false;
  if (g_on_exception != nullptr) g_on_exception(what);
  env->ExceptionDescribe();
  env->ExceptionClear();
  return true;
}

bool JavaHost::Start(const JavaHostOptions& options, std::string* error) {
  if (g_vm != nullptr) {
    *error = "the Java VM is already started";
    return false;
  }
  g_on_exception = options.on_exception;
  {
    OutputState& out = Out();
    std::lock_guard<std::mutex> lock(out.mutex);
    if (!options.output_file.empty()) out.file = std::fopen(options.output_file.c_str(), "w");
    out.echo = options.echo_output;
  }
  std::vector<std::string> texts = {
      "-Xcheck:jni", "-Djava.class.path=", "-Xmx256m",
      "-Xss1m",      "-XX:-UsePerfData",   "-XX:ErrorFile=" + options.error_file};
  if (options.fixed_heap) {
    // -Xms only reserves and commits; pre-touching makes the heap's pages
    // resident before the session, not when the collector first uses them.
    texts.push_back("-Xms256m");
    texts.push_back("-XX:+AlwaysPreTouch");
  }
  std::vector<JavaVMOption> vm_options;
  for (const std::string& text : texts) {
    vm_options.push_back(JavaVMOption{const_cast<char*>(text.c_str()), nullptr});
  }
  vm_options.push_back(
      JavaVMOption{const_cast<char*>("vfprintf"), reinterpret_cast<void*>(&CaptureVmOutput)});
  if (options.abort_hook != nullptr) {
    vm_options.push_back(
        JavaVMOption{const_cast<char*>("abort"), reinterpret_cast<void*>(options.abort_hook)});
  }
  JavaVMInitArgs args{};
  args.version = JNI_VERSION_1_6;
  args.nOptions = static_cast<jint>(vm_options.size());
  args.options = vm_options.data();
  args.ignoreUnrecognized = JNI_FALSE;
  if (JNI_CreateJavaVM(&g_vm, reinterpret_cast<void**>(&g_main_env), &args) != JNI_OK) {
    g_vm = nullptr;
    *error = "the Java VM did not start (JNI_CreateJavaVM failed)";
    return false;
  }
  return CreateAppLoader(g_main_env, options.app_classes_dir, error);
}

JavaVM* JavaHost::Vm() { return g_vm; }
JNIEnv* JavaHost::MainEnv() { return g_main_env; }

jclass JavaHost::AppClass(JNIEnv* env, const char* binary_name) {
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

std::string JavaHost::Output() {
  std::lock_guard<std::mutex> lock(Out().mutex);
  return Out().text;
}

std::string JavaHost::JniWarnings() {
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

int JavaHost::JniWarningCount() {
  const std::string warnings = JniWarnings();
  int n = 0;
  for (char c : warnings) n += c == '\n';
  return n;
}

}  // namespace kavro::tools
