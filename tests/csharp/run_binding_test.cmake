# Compiles the C# binding and its test with mcs and runs the test with mono.
#   cmake -DBINDING_DIR=<bindings/csharp> -DOUT_DIR=<dir with the .exe.config> -P run_binding_test.cmake
# Prints "C# binding test skipped" (ctest's skip marker) when mcs or mono is
# not installed.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/csharp_support.cmake)
kavro_require_mono("C# binding test")

set(binding ${BINDING_DIR}/KavroXRLoader.cs)
set(tests ${BINDING_DIR}/tests)

# The binding on its own, as any project outside Unity compiles it.
kavro_mcs("the binding on its own" -target:library -out:${OUT_DIR}/KavroXRLoader.dll ${binding})

# The test with the binding as Unity compiles it.
kavro_unity_stand_in(${OUT_DIR}/UnityEngine.dll)
kavro_mcs("the binding test" -define:UNITY_5_3_OR_NEWER -r:${OUT_DIR}/UnityEngine.dll
          -out:${OUT_DIR}/csharp_binding_test.exe
          ${binding} ${tests}/BindingTest.cs ${tests}/Shim.cs ${tests}/TestChecks.cs)
kavro_mono("the C# binding test" ${OUT_DIR}/csharp_binding_test.exe)
