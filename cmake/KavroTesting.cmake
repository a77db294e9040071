# Test executables. The library keeps process-wide state that nothing frees,
# by design, so each executable is one scenario (a fresh process), not a set
# of tests that reset the library between them.
#
# kavro_add_test(<name> SOURCES <files...>
#                [JVM]                  # runs a real JVM in the process
#                                       # (the one of KAVRO_TARGET_JAVA_HOME)
#                [LOADS_LIBRARY]        # opens the library with dlopen instead of linking it;
#                                       # its path is KAVRO_TEST_LIBRARY_PATH
#                [INTERNALS]            # links the library's objects instead of the shared
#                                       # library: calls functions the library does not export
#                [APP_CLASSES <dir>]    # app classes for the JVM's child loader
#                [LIBS <targets...>]
#                [ENVIRONMENT <VAR=value...>]
#                [TIMEOUT <seconds>])
set(KAVRO_TEST_NATIVE_LIB_DIR ${CMAKE_BINARY_DIR}/tests/nativelib)
# Sanitizer options and suppressions for sanitized builds (empty otherwise).
include(${CMAKE_SOURCE_DIR}/tests/sanitizers/environment.cmake)
# For sessions through the inspecting runtime that judge a runtime's answers,
# not its speed: a crossed timing bound becomes a warning, since a call
# preempted on a busy build machine can outlast a frame. Only the tests about
# timing (slots that take 50 ms) leave it out.
set(KAVRO_UNTIMED_ENVIRONMENT "KAVRO_INSPECTOR_TIMING=note")

# A test that cannot run in this build: it stays in the list, and ctest
# reports it skipped with the reason.
function(kavro_add_skipped_test name reason)
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E echo "skipped: ${reason}")
  set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "skipped: ")
endfunction()

# A test that the dynamic symbol table of a shared library holds exactly the
# names given: nothing missing, nothing extra.
function(kavro_add_exports_test name library)
  set(names ${ARGN})
  list(SORT names)
  list(JOIN names "\n" text)
  set(expected ${CMAKE_CURRENT_BINARY_DIR}/${name}-expected.txt)
  file(WRITE ${expected} "${text}\n")
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIBRARY=$<TARGET_FILE:${library}>
            -DEXPECTED=${expected} -P ${CMAKE_SOURCE_DIR}/tests/exports/check_exports.cmake)
endfunction()

function(kavro_add_test name)
  cmake_parse_arguments(T "JVM;LOADS_LIBRARY;INTERNALS" "APP_CLASSES;TIMEOUT"
                        "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  if(T_JVM AND NOT KAVRO_HAVE_TARGET_JVM)
    kavro_add_skipped_test(${name} "no JVM for ${CMAKE_SYSTEM_PROCESSOR} (KAVRO_TARGET_JAVA_HOME)")
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE kavro_test_rig ${T_LIBS})
  if(T_LOADS_LIBRARY)
    target_compile_definitions(${name} PRIVATE
                               KAVRO_TEST_LIBRARY_PATH="$<TARGET_FILE:GfxPluginKavroXRLoader>")
    add_dependencies(${name} GfxPluginKavroXRLoader)
  elseif(T_INTERNALS)
    target_link_libraries(${name} PRIVATE kavro_library_objects)
  else()
    target_link_libraries(${name} PRIVATE GfxPluginKavroXRLoader)
  endif()
  if(T_JVM)
    target_link_libraries(${name} PRIVATE kavro_jvm_rig)
    if(T_APP_CLASSES)
      list(APPEND T_ENVIRONMENT "KAVRO_TEST_APP_CLASSES=${T_APP_CLASSES}")
    endif()
    add_dependencies(${name} kavro_java_fixtures)
  else()
    target_link_libraries(${name} PRIVATE kavro_test_main)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
  list(APPEND T_ENVIRONMENT ${KAVRO_SANITIZER_ENVIRONMENT})
  if(T_ENVIRONMENT)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${T_ENVIRONMENT}")
  endif()
endfunction()
