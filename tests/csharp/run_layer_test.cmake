# Compiles the Unity layer with mcs as Unity does for an Android player and
# for the Editor, against the UnityEngine stand-in, and runs its tests with
# mono: against the library and the shim, and where the library cannot be
# reached (the Editor build, and the player build without the library). The
# scripting guide's example and the package's sample are compiled with the
# layer in both builds; the Editor build check is compiled against the
# UnityEditor stand-in and its test run.
#   cmake -DBINDING_DIR=<bindings/csharp> -DOUT_DIR=<dir with csharp_layer_test.exe.config>
#         -P run_layer_test.cmake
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

kavro_readme_example(${BINDING_DIR}/README.md ${OUT_DIR}/ReadmeExample.cs)
set(ui ${OUT_DIR}/UnityEngine.UI.dll)
kavro_ui_stand_in(${ui} ${engine})
file(GLOB sample ${BINDING_DIR}/samples/HeadAndCamera/*.cs)
foreach(build IN ITEMS PLAYER EDITOR)
  kavro_mcs("the guide's example (${build})" ${KAVRO_UNITY_${build}_DEFINES} -target:library
            -r:${engine} -out:${OUT_DIR}/ReadmeExample-${build}.dll ${OUT_DIR}/ReadmeExample.cs ${scripts})
  kavro_mcs("the head-and-camera sample (${build})" ${KAVRO_UNITY_${build}_DEFINES} -target:library
            -r:${engine} -r:${ui} -out:${OUT_DIR}/Sample-${build}.dll ${sample} ${scripts})
endforeach()

# The Editor build check, documented, as the Editor compiles its assembly,
# and its test.
set(editor ${OUT_DIR}/UnityEditor.dll)
kavro_editor_stand_in(${editor} ${engine})
file(GLOB editor_scripts ${BINDING_DIR}/editor/*.cs)
kavro_mcs("the Editor build check, documented," ${KAVRO_UNITY_EDITOR_DEFINES} -target:library
          -doc:${OUT_DIR}/KavroXR.Editor.xml -r:${engine} -r:${editor} -out:${OUT_DIR}/KavroXR.Editor.dll
          ${editor_scripts})
kavro_mcs("the Editor build check's test" ${KAVRO_UNITY_EDITOR_DEFINES} -r:${engine} -r:${editor}
          -out:${OUT_DIR}/editor_test.exe ${editor_scripts} ${tests}/EditorTest.cs ${tests}/TestChecks.cs)
file(COPY ${engine} ${editor} DESTINATION ${OUT_DIR}/editor-test)
file(RENAME ${OUT_DIR}/editor_test.exe ${OUT_DIR}/editor-test/editor_test.exe)
kavro_mono("the Editor build check's test" ${OUT_DIR}/editor-test/editor_test.exe)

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
