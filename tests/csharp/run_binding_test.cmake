# Compiles the C# binding and its test with mcs and runs the test with mono.
#   cmake -DBINDING_DIR=<bindings/csharp> -DOUT_DIR=<dir with the .exe.config> -P run_binding_test.cmake
# Prints "C# binding test skipped" (ctest's skip marker) when mcs or mono is
# not installed.
find_program(KAVRO_MCS mcs)
find_program(KAVRO_MONO mono)
if(NOT KAVRO_MCS OR NOT KAVRO_MONO)
  message("C# binding test skipped: mcs and mono are not installed "
          "(Debian packages mono-mcs and mono-runtime, see scripts/install-deps.sh)")
  return()
endif()

file(GLOB binding_sources ${BINDING_DIR}/*.cs)
file(GLOB test_sources ${BINDING_DIR}/tests/*.cs)
# C# 7.2 is the newest mcs knows, and older than what Unity accepts.
set(mcs_flags -langversion:7.2 -warnaserror+ -nologo)

# The binding on its own, as any project outside Unity compiles it.
execute_process(COMMAND ${KAVRO_MCS} ${mcs_flags} -target:library -out:${OUT_DIR}/KavroXRLoader.dll
                        ${binding_sources}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the binding does not compile on its own")
endif()

# The test with the binding as Unity compiles it.
execute_process(COMMAND ${KAVRO_MCS} ${mcs_flags} -define:UNITY_5_3_OR_NEWER
                        -out:${OUT_DIR}/csharp_binding_test.exe ${binding_sources} ${test_sources}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the binding test does not compile")
endif()

execute_process(COMMAND ${KAVRO_MONO} --debug ${OUT_DIR}/csharp_binding_test.exe
                WORKING_DIRECTORY ${OUT_DIR}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the C# binding test failed (exit status ${status})")
endif()
