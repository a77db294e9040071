// What the test rig asks of the sanitizers it may be built with. Without a
// sanitizer these do nothing.
#ifndef KAVRO_TESTS_RIG_SANITIZER_HOOKS_H
#define KAVRO_TESTS_RIG_SANITIZER_HOOKS_H

extern "C" {
// LeakSanitizer's interface; present when the executable is built with
// -fsanitize=address (or leak), null otherwise.
int __lsan_do_recoverable_leak_check(void) __attribute__((weak));
}

namespace rig {

// Runs LeakSanitizer's check now, if it is in the process: reports leaks and
// returns non-zero when it found any. For mains that leave with _Exit.
inline int RunLeakCheck() {
  return __lsan_do_recoverable_leak_check != nullptr ? __lsan_do_recoverable_leak_check() : 0;
}

}  // namespace rig

#endif  // KAVRO_TESTS_RIG_SANITIZER_HOOKS_H
