# The environment every test runs in when the build is sanitized
# (KAVRO_SANITIZE), added to each test by kavro_add_test.
#
# AddressSanitizer with UndefinedBehaviorSanitizer, next to the embedded JVM:
# - SIGSEGV stays with the sanitizer's handler chain as the JVM expects:
#   HotSpot installs its handler after ASan's and chains to it for faults
#   that are not its own (implicit null checks, safepoint polls), so a real
#   fault in our code still gets ASan's report. allow_user_segv_handler must
#   stay on (the default): without it HotSpot could not take SIGSEGV at all.
# - Leaks: the JVM test main runs the leak check itself before it leaves with
#   _Exit; only the JVM's own allocations are suppressed (lsan.supp).
# ThreadSanitizer: the JVM's interceptor calls are ignored (tsan.supp), and the
# first report ends the run, since the JVM tests leave with _Exit, which skips
# the exit code TSan would otherwise set at the end.
set(KAVRO_SANITIZER_ENVIRONMENT "")
set(kavro_sanitizer_dir ${CMAKE_SOURCE_DIR}/tests/sanitizers)
if(KAVRO_SANITIZE STREQUAL "address")
  list(APPEND KAVRO_SANITIZER_ENVIRONMENT
    "ASAN_OPTIONS=detect_leaks=1:allow_user_segv_handler=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1:halt_on_error=1"
    "LSAN_OPTIONS=suppressions=${kavro_sanitizer_dir}/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
elseif(KAVRO_SANITIZE STREQUAL "thread")
  list(APPEND KAVRO_SANITIZER_ENVIRONMENT
    "TSAN_OPTIONS=suppressions=${kavro_sanitizer_dir}/tsan.supp:halt_on_error=1:second_deadlock_stack=1")
endif()
