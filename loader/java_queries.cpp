// The two boolean questions to the Java control class. Neither caches the
// class or the method: the application may replace its answers at any time.
#include "loader/java_queries.h"

#include "base/log.h"
#include "jni/control_class.h"
#include "jni/thread_env.h"
#include "kavroxr/api/java_bridge.h"

namespace kavro {
namespace {

// Asks on the calling thread's own env; false before initialisation.
bool AskControlClass(bool (*question)(JNIEnv*), const char* answer_format) {
  const bool answer = question(JavaEnvForThisThread());
  KAVRO_LOGI(answer_format, answer ? 1 : 0);
  return answer;
}

}  // namespace

bool IsTerraboxHost() {
  KAVRO_LOGI("isZQTerrabox");
  return AskControlClass(&control::GetPersistVexas, "isZQTerrabox-%d");
}

bool IsScreenOffPaused() {
  KAVRO_LOGI("isScreenOffPause");
  return AskControlClass(&control::IsScreenOffPause, "isScreenOffPause-%d");
}

}  // namespace kavro

extern "C" {
bool isZQTerrabox(void) { return kavro::IsTerraboxHost(); }
bool isScreenOffPause(void) { return kavro::IsScreenOffPaused(); }
}
