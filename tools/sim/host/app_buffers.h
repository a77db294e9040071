// The buffers the simulator's app passes to the pass-through slots, whose
// sizes only the runtime and the app know, and their declaration to the
// inspecting runtime, which hands each slot a guarded copy of that many
// bytes and fails a write past them (the `buffers` check).
#ifndef KAVRO_SIM_HOST_APP_BUFFERS_H
#define KAVRO_SIM_HOST_APP_BUFFERS_H

#include <cstddef>
#include <string>

#include "tools/sim/common/sim_interfaces.h"

namespace kavro::simhost {

// The device queries (host/session.cpp): 64 floats for each camera
// parameter (getFocalLength, getPrincipalPoint, getDistortion,
// getCameraYPR), 16 int32 for the image's dimensions.
inline constexpr size_t kCameraParameterBytes = 256;
inline constexpr size_t kImageDimensionsBytes = 64;
// The sample XR plug-in's skeleton buffer for the simulated runtime: three
// floats for each of its joints.
inline constexpr size_t kSimulatedSkeletonBytes = KAVRO_SIM_HAND_JOINTS * 3 * sizeof(float);
// The exercise after the frame loop (host/slot_exercise.cpp): one buffer
// for every pass-through getter.
inline constexpr size_t kExerciseBufferBytes = 65536;

// The value of the inspector's KAVRO_INSPECTOR_BUFFERS for the session: the
// camera parameters' sizes, which only the app asks; with the sample XR
// plug-in, which passes none of them, also the exercise's buffer for every
// hand getter but getTrackingHandSkeletonCAM, whose buffer follows the
// runtime's point count (the plug-in's 12 bytes a point): declared for the
// simulated runtime's 21 joints only. Another plug-in may pass the hand
// getters of the map buffers of its own, of sizes the host does not know:
// those slots are then left unguarded.
std::string PassThroughDeclaration(bool sample_plugin, bool simulated_runtime);

}  // namespace kavro::simhost

#endif  // KAVRO_SIM_HOST_APP_BUFFERS_H
