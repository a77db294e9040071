/*
 * Holds the process's one observer pointer; release and acquire let a thread that loads it see the
 * object behind it complete.
 */
#include "tools/inspector/session_observer.h"

#include <atomic>

namespace kavro::inspector {
namespace {

std::atomic<SessionObserver*> g_observer{nullptr};

}  // namespace

void SetSessionObserver(SessionObserver* observer) {
  g_observer.store(observer, std::memory_order_release);
}

SessionObserver* CurrentSessionObserver() { return g_observer.load(std::memory_order_acquire); }

}  // namespace kavro::inspector
