// The two boolean questions to the Java control class. Neither caches the
// class or the method: the application may replace its answers at any time.
#include "loader/java_queries.h"

#include "base/log.h"
#include "kavroxr/api/java_bridge.h"
#include "loader/java_env.h"

namespace kavro {
namespace {

bool AskControlClass(const char* method, const char* answer_format) {
  const bool answer = CallControlBoolean(method);
  KAVRO_LOGI(answer_format, answer ? 1 : 0);
  return answer;
}

}  // namespace

bool IsTerraboxHost() {
  KAVRO_LOGI("isZQTerrabox");
  return AskControlClass("getPersistVexas", "isZQTerrabox-%d");
}

bool IsScreenOffPaused() {
  KAVRO_LOGI("isScreenOffPause");
  return AskControlClass("isScreenOffPause", "isScreenOffPause-%d");
}

}  // namespace kavro

extern "C" {
bool isZQTerrabox(void) { return kavro::IsTerraboxHost(); }
bool isScreenOffPause(void) { return kavro::IsScreenOffPaused(); }
}
