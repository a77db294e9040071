// The replay runtime's three entry points, under the names the library
// resolves (their types are those of kavroxr/runtime_api.h).
#ifndef KAVRO_REPLAY_ENTRY_POINTS_H
#define KAVRO_REPLAY_ENTRY_POINTS_H

#include <stdint.h>

#include "kavroxr/runtime_api.h"

#define KAVRO_REPLAY_EXPORT __attribute__((visibility("default")))

extern "C" {
KAVRO_REPLAY_EXPORT int32_t getKavroXRAPIVersion(void);
KAVRO_REPLAY_EXPORT void getKavroXRRuntimeInfo(RuntimeInfo* info);
KAVRO_REPLAY_EXPORT void getKavroXREnvironment2(RuntimeApi* table, JavaEnvInfo* java_env,
                                                int32_t a, int32_t b);
}

#endif  // KAVRO_REPLAY_ENTRY_POINTS_H
