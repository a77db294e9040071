// Shared pieces of the fuzz targets.
#ifndef KAVRO_FUZZ_FUZZ_SUPPORT_H
#define KAVRO_FUZZ_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

// How many lines the library has logged so far. Every line is read to its
// end (so a text without a terminator that reached a log line is caught by
// AddressSanitizer) and then dropped: printing would slow the fuzzers down.
std::size_t LoggedLines();

// Stops the run with a message: the fuzzer keeps the input that led here.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

#define FUZZ_CHECK(condition) \
  ((condition) ? (void)0 : ::fuzz::Fail(#condition " (" __FILE__ ":" FUZZ_STR(__LINE__) ")"))
#define FUZZ_STR(x) FUZZ_STR2(x)
#define FUZZ_STR2(x) #x

}  // namespace fuzz

#endif  // KAVRO_FUZZ_FUZZ_SUPPORT_H
