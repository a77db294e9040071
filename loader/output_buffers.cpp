#include "loader/output_buffers.h"

#include <sched.h>

#include <array>
#include <new>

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

// Getters inside a fill (or about to find out that there is no buffer).
// Both sides use sequentially consistent operations: a getter counts itself
// and then reads the pointer, the destroyer clears the pointer and then reads
// the count, so either the destroyer sees the getter or the getter sees null.
int g_users = 0;

const BufferSlot& SlotOf(OutputBuffer which) { return kSlots[static_cast<int>(which)]; }

}  // namespace

bool AllocateOutputBuffers() {
  std::array<char*, kOutputBufferCount> fresh{};
  for (int i = 0; i < kOutputBufferCount; ++i) {
    if (__atomic_load_n(kSlots[i].global, __ATOMIC_ACQUIRE) != nullptr) continue;
    fresh[i] = new (std::nothrow) char[kSlots[i].capacity]();
    if (fresh[i] == nullptr) {
      for (char* buffer : fresh) delete[] buffer;
      return false;
    }
  }
  for (int i = 0; i < kOutputBufferCount; ++i) {
    if (fresh[i] == nullptr) continue;
    char* expected = nullptr;
    // Another creation may have installed one meanwhile: keep that one.
    if (!__atomic_compare_exchange_n(kSlots[i].global, &expected, fresh[i], false, __ATOMIC_SEQ_CST,
                                     __ATOMIC_SEQ_CST)) {
      delete[] fresh[i];
    }
  }
  return true;
}

void FreeOutputBuffers() {
  std::array<char*, kOutputBufferCount> taken{};
  for (int i = 0; i < kOutputBufferCount; ++i) {
    taken[i] = __atomic_exchange_n(kSlots[i].global, nullptr, __ATOMIC_SEQ_CST);
  }
  // A getter that counted itself before the pointers were cleared may still
  // be writing; one that counts itself now finds null.
  while (__atomic_load_n(&g_users, __ATOMIC_SEQ_CST) != 0) sched_yield();
  for (char* buffer : taken) delete[] buffer;
}

OutputBufferUse::OutputBufferUse(OutputBuffer which) : capacity_(SlotOf(which).capacity) {
  __atomic_fetch_add(&g_users, 1, __ATOMIC_SEQ_CST);
  buffer_ = __atomic_load_n(SlotOf(which).global, __ATOMIC_SEQ_CST);
}

OutputBufferUse::~OutputBufferUse() { __atomic_fetch_sub(&g_users, 1, __ATOMIC_SEQ_CST); }

}  // namespace kavro::buffers
