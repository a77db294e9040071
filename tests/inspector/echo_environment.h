// What the tests of the inspector's checks share: the environment call with
// the echo runtime, which fills every slot, and one check as the findings
// stand. For tests linked with the inspector's objects.
#ifndef KAVRO_TESTS_INSPECTOR_ECHO_ENVIRONMENT_H
#define KAVRO_TESTS_INSPECTOR_ECHO_ENVIRONMENT_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "kavroxr/runtime_api.h"
#include "tools/inspector/check_list.h"
#include "tools/inspector/inspector_report.h"

namespace inspector_test {

// The inspector's environment call with the echo runtime (once per process:
// later calls find the same runtime). KAVRO_TEST_ECHO_RUNTIME names its file.
inline void EnvironmentOfTheEchoRuntime() {
  setenv("KAVRO_INSPECTED_RUNTIME", KAVRO_TEST_ECHO_RUNTIME, 1);
  static RuntimeApi table{};
  static JavaEnvInfo java_env{};
  getKavroXREnvironment2(&table, &java_env, 1, 12);
}

// The check called name as the findings stand (a failure when there is none).
inline kavro::inspector::CheckOutcome Evaluated(const std::string& name) {
  for (const kavro::inspector::CheckOutcome& check : kavro::inspector::EvaluateChecks()) {
    if (check.name == name) return check;
  }
  ADD_FAILURE() << "no check " << name;
  return {};
}

}  // namespace inspector_test

#endif  // KAVRO_TESTS_INSPECTOR_ECHO_ENVIRONMENT_H
