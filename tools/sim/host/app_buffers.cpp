/*
 * Builds the comma-separated list of name:bytes entries that declares the pass-through buffers,
 * walking the slot table in order and choosing each size by slot, plug-in and runtime.
 */
#include "tools/sim/host/app_buffers.h"

#include "kavroxr/runtime_api.h"
#include "tools/foundation/slot_model.h"

namespace kavro::simhost {

std::string PassThroughDeclaration(bool sample_plugin, bool simulated_runtime) {
  std::string declaration;
  for (int slot = 0; slot < tools::kSlotCount; ++slot) {
    if (tools::kSlotShapes[slot].PassThroughParameter() < 0) continue;
    size_t bytes = 0;
    switch (slot) {
      case KAVRO_SLOT_getFocalLength:
      case KAVRO_SLOT_getPrincipalPoint:
      case KAVRO_SLOT_getDistortion:
      case KAVRO_SLOT_getCameraYPR:
        bytes = kCameraParameterBytes;
        break;
      case KAVRO_SLOT_getImageDimensions:
        bytes = kImageDimensionsBytes;
        break;
      case KAVRO_SLOT_getTrackingHandSkeletonCAM:
        // For 21 joints of three 4-byte floats this is 252 bytes; another runtime's joint count
        // would make that figure wrong.
        if (sample_plugin && simulated_runtime) bytes = kSimulatedSkeletonBytes;
        break;
      default:  // a hand getter, which only the exercise calls with the sample plug-in
        if (sample_plugin) bytes = kExerciseBufferBytes;
        break;
    }
    // Zero means the size is unknown here, so the slot is left out.
    if (bytes == 0) continue;
    if (!declaration.empty()) declaration += ',';
    declaration += std::string(tools::kSlotShapes[slot].name) + ":" + std::to_string(bytes);
  }
  return declaration;
}

}  // namespace kavro::simhost
