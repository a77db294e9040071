#include "loader/output_buffers.h"

#include <pthread.h>

#include <array>
#include <new>

#include "base/mutex_guard.h"
#include "base/shared_global.h"
#include "kavroxr/api/render_surface.h"

extern "C" {
KAVRO_EXPORT char* outputName = nullptr;
KAVRO_EXPORT char* outputTypeId = nullptr;
KAVRO_EXPORT char* outputSeed = nullptr;
KAVRO_EXPORT char* outputSn = nullptr;
KAVRO_EXPORT char* outputFV = nullptr;
KAVRO_EXPORT char* outputDebugInfo = nullptr;
KAVRO_EXPORT char* outputCal = nullptr;
KAVRO_EXPORT char* outputSDKType = nullptr;
KAVRO_EXPORT char* propertiesValue = nullptr;
}

namespace kavro::buffers {
namespace {

struct BufferSlot {
  char** global;
  int32_t capacity;
};

// Indexed by OutputBuffer.
constexpr std::array<BufferSlot, kOutputBufferCount> kSlots{{
    {&outputName, kTextCapacity},
    {&outputTypeId, kTextCapacity},
    {&outputSeed, kTextCapacity},
    {&outputSn, kTextCapacity},
    {&outputFV, kTextCapacity},
    {&outputDebugInfo, kDebugInfoCapacity},
    {&outputCal, kCalibrationCapacity},
    {&outputSDKType, kTextCapacity},
    {&propertiesValue, kTextCapacity},
}};

// Creation and destruction take turns (they arrive on the activity's Java
// thread, but nothing forbids another); getters never take this lock, and
// nothing is called under it.
pthread_mutex_t g_surface_turns = PTHREAD_MUTEX_INITIALIZER;
// The buffers' memory, once made: all nine or none. Never freed, and
// reachable from here, so that it is no leak either.
std::array<char*, kOutputBufferCount> g_memory{};

const BufferSlot& SlotOf(OutputBuffer which) { return kSlots[static_cast<int>(which)]; }

// Allocates all nine buffers, zero-filled, or none.
bool AllocateAll(std::array<char*, kOutputBufferCount>* memory) {
  std::array<char*, kOutputBufferCount> fresh{};
  for (int i = 0; i < kOutputBufferCount; ++i) {
    fresh[i] = new (std::nothrow) char[kSlots[i].capacity]();
    if (fresh[i] == nullptr) {
      // None of these was ever reachable by a getter.
      for (char* buffer : fresh) delete[] buffer;
      return false;
    }
  }
  *memory = fresh;
  return true;
}

}  // namespace

bool InstallOutputBuffers() {
  PthreadMutexGuard turn(g_surface_turns);
  if (g_memory[0] == nullptr && !AllocateAll(&g_memory)) return false;
  // Release: publishes the buffers' memory, allocated and zero-filled above
  // (or by an earlier creation), to the getters' acquire loads.
  for (int i = 0; i < kOutputBufferCount; ++i) {
    StoreShared<kRelease>(*kSlots[i].global, g_memory[i]);
  }
  return true;
}

void UninstallOutputBuffers() {
  PthreadMutexGuard turn(g_surface_turns);
  for (const BufferSlot& slot : kSlots) StoreShared<kRelease>(*slot.global, nullptr);
}

char* InstalledBuffer(OutputBuffer which) {
  // Acquire: pairs with InstallOutputBuffers' release stores.
  return LoadShared<kAcquire>(*SlotOf(which).global);
}

int32_t CapacityOf(OutputBuffer which) { return SlotOf(which).capacity; }

}  // namespace kavro::buffers
