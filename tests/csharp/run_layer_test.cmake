# Compiles the Unity layer with mcs as Unity does for an Android player and
# for the Editor, against the UnityEngine stand-in, and runs its tests with
# mono: against the library and the shim, and where the library cannot be
# reached (the Editor build, and the player build without the library). The
# README's Unity example is compiled with the layer in both builds.
#   cmake -DBINDING_DIR=<bindings/csharp> -DREADME=<README.md>
#         -DOUT_DIR=<dir with csharp_layer_test.exe.config> -P run_layer_test.cmake
# Prints "C# layer test skipped" (ctest's skip marker) when mcs or mono is
# not installed.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/csharp_support.cmake)
kavro_require_mono("C# layer test")

file(GLOB scripts ${BINDING_DIR}/*.cs)
set(tests ${BINDING_DIR}/tests)
set(engine ${OUT_DIR}/UnityEngine.dll)
kavro_unity_stand_in(${engine})

# Every public member is documented: mcs reports a missing comment (CS1591)
# when it writes the documentation file, and -warnaserror+ fails on it.
kavro_mcs("the Unity scripts, documented," ${KAVRO_UNITY_PLAYER_DEFINES} -target:library
          -doc:${OUT_DIR}/KavroXR.xml -r:${engine} -out:${OUT_DIR}/KavroXR.dll ${scripts})

kavro_readme_example(${README} ${OUT_DIR}/ReadmeExample.cs)
foreach(build IN ITEMS PLAYER EDITOR)
  kavro_mcs("the README's Unity example (${build})" ${KAVRO_UNITY_${build}_DEFINES} -target:library
            -r:${engine} -out:${OUT_DIR}/ReadmeExample-${build}.dll ${OUT_DIR}/ReadmeExample.cs ${scripts})
endforeach()

set(shared ${tests}/Shim.cs ${tests}/TestChecks.cs)
kavro_mcs("the layer test" ${KAVRO_UNITY_PLAYER_DEFINES} -r:${engine} -out:${OUT_DIR}/csharp_layer_test.exe
          ${scripts} ${tests}/LayerTest.cs ${shared})
kavro_mono("the C# layer test" ${OUT_DIR}/csharp_layer_test.exe)

# Where the library cannot be reached: a folder of its own, without the map
# to the library.
set(apart ${OUT_DIR}/unreachable)
file(MAKE_DIRECTORY ${apart})
file(COPY ${engine} DESTINATION ${apart})
foreach(build IN ITEMS EDITOR PLAYER)
  set(exe ${apart}/layer_unavailable_${build}.exe)
  kavro_mcs("the layer test without the library (${build})" ${KAVRO_UNITY_${build}_DEFINES} -r:${engine}
            -out:${exe} ${scripts} ${tests}/LayerUnavailableTest.cs ${tests}/TestChecks.cs)
  kavro_mono("the C# layer test without the library (${build})" ${exe})
endforeach()
