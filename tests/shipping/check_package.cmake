# Builds the Unity package twice around the arm64 library (standing in for
# the NDK build) and checks it: the refusals of scripts/package, the layout,
# the JSON, the .meta files and their GUIDs (unique, and the same in both
# builds), the library inside (the one given, arm64, 16 KB pages, imported for
# Android ARM64 only), the tarball against the folder, the README's example,
# and every C# file compiled with mcs as Unity compiles it for an Android
# player and for the Editor.
#
#   cmake -DSOURCE_DIR=<tree> -DWORK_DIR=<dir> -DLIBRARY=<arm64 library>
#         -DREADELF=<readelf> -DFOUR_KB_LIBRARY=<arm64 library with 4 KB pages>
#         -DOTHER_LIBRARY=<another arm64 library> -P check_package.cmake
# Prints "Unity package test skipped" (ctest's skip marker) without npm, mcs
# or mono.
cmake_minimum_required(VERSION 3.25)
include(${SOURCE_DIR}/tests/csharp/csharp_support.cmake)
find_program(NPM npm)
if(NOT NPM)
  message("Unity package test skipped: npm is not installed (see scripts/install-deps.sh)")
  return()
endif()
kavro_require_mono("Unity package test")

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(failures "")
macro(fail text)
  string(APPEND failures "  ${text}\n")
endmacro()

function(package out)
  execute_process(COMMAND ${SOURCE_DIR}/scripts/package ${ARGN} --out ${out}
                  OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr RESULT_VARIABLE status)
  set(status ${status} PARENT_SCOPE)
  set(output "${stdout}${stderr}" PARENT_SCOPE)
endfunction()

# ---------------------------------------------------------------------------
# Refusals, each with its reason.
set(refusals
    "${LIBRARY}||needs glibc's libc.so.6"
    "${CMAKE_COMMAND}|--stand-in|is not an arm64 (AArch64) shared library"
    "${FOUR_KB_LIBRARY}|--stand-in|aligned to 4096 bytes, not to 16 KB"
    "${OTHER_LIBRARY}|--stand-in|not libGfxPluginKavroXRLoader.so")
foreach(refusal IN LISTS refusals)
  string(REPLACE "|" ";" fields "${refusal}")
  list(GET fields 0 library)
  list(GET fields 1 option)
  list(GET fields 2 reason)
  package(${WORK_DIR}/refused ${library} ${option})
  string(FIND "${output}" "${reason}" said)
  if(status EQUAL 0)
    fail("scripts/package accepted ${library} ${option}")
  elseif(said EQUAL -1)
    fail("scripts/package refused ${library} without saying \"${reason}\": ${output}")
  endif()
endforeach()

# ---------------------------------------------------------------------------
# Two builds.
foreach(build a b)
  package(${WORK_DIR}/${build} ${LIBRARY} --stand-in)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "scripts/package failed: ${output}")
  endif()
endforeach()
file(STRINGS ${SOURCE_DIR}/CMakeLists.txt project REGEX "^project\\(KavroXRLoader VERSION ")
string(REGEX REPLACE ".* VERSION ([0-9.]+).*" "\\1" version "${project}")
set(root ${WORK_DIR}/a/com.kavro.xrloader)

# The layout: these files, and a .meta beside each file and folder.
set(plugin Runtime/Plugins/Android/arm64-v8a/libGfxPluginKavroXRLoader.so)
file(GLOB scripts RELATIVE ${SOURCE_DIR}/bindings/csharp ${SOURCE_DIR}/bindings/csharp/*.cs)
set(files package.json README.md CHANGELOG.md LICENSE.md Runtime/Kavro.XRLoader.asmdef ${plugin})
foreach(script IN LISTS scripts)
  list(APPEND files Runtime/${script})
endforeach()
set(folders Runtime Runtime/Plugins Runtime/Plugins/Android Runtime/Plugins/Android/arm64-v8a)
set(expected ${files} ${folders})
foreach(path IN LISTS files folders)
  list(APPEND expected ${path}.meta)
endforeach()
list(SORT expected)
file(GLOB_RECURSE actual LIST_DIRECTORIES true RELATIVE ${root} ${root}/*)
list(SORT actual)
if(NOT actual STREQUAL expected)
  fail("the package holds\n    ${actual}\n  not\n    ${expected}")
endif()

# The manifest and the assembly definition.
file(READ ${root}/package.json manifest)
string(JSON name ERROR_VARIABLE error GET "${manifest}" name)
if(error)
  fail("package.json: ${error}")
else()
  string(JSON got_version GET "${manifest}" version)
  string(JSON display GET "${manifest}" displayName)
  string(JSON unity GET "${manifest}" unity)
  string(JSON description GET "${manifest}" description)
  if(NOT name MATCHES "^[a-z][a-z0-9-]*(\\.[a-z0-9-]+)+$" OR NOT name MATCHES "\\..*\\.")
    fail("package.json: ${name} is no reverse-domain name")
  endif()
  if(NOT got_version STREQUAL version)
    fail("package.json: version ${got_version}, the project's is ${version}")
  endif()
  if(NOT unity MATCHES "^20[0-9][0-9]\\.[0-9]+$")
    fail("package.json: ${unity} is no minimum Unity version")
  endif()
  if(display STREQUAL "" OR description STREQUAL "")
    fail("package.json: no display name or description")
  endif()
endif()
file(READ ${root}/Runtime/Kavro.XRLoader.asmdef asmdef)
string(JSON assembly ERROR_VARIABLE error GET "${asmdef}" name)
if(error OR assembly STREQUAL "")
  fail("Kavro.XRLoader.asmdef: no assembly name ${error}")
endif()
file(READ ${root}/CHANGELOG.md changelog)
string(FIND "${changelog}" "## [${version}]" at)
if(at EQUAL -1)
  fail("CHANGELOG.md has no entry for ${version}")
endif()

# .meta files: a GUID of 32 hexadecimal digits each, none twice, each the
# same in the second build (the whole file is).
set(guids "")
foreach(path IN LISTS files folders)
  file(READ ${root}/${path}.meta meta)
  if(NOT meta MATCHES "^fileFormatVersion: 2\nguid: ([0-9a-f]+)\n")
    fail("${path}.meta does not start with its format and GUID")
    continue()
  endif()
  set(guid ${CMAKE_MATCH_1})
  string(LENGTH "${guid}" length)
  if(NOT length EQUAL 32)
    fail("${path}.meta: GUID ${guid} is not 32 hexadecimal digits")
  endif()
  if(guid IN_LIST guids)
    fail("${path}.meta: GUID ${guid} is used twice")
  endif()
  list(APPEND guids ${guid})
  if(path IN_LIST folders AND NOT meta MATCHES "\nfolderAsset: yes\n")
    fail("${path}.meta does not mark a folder")
  endif()
  file(SHA256 ${root}/${path}.meta first)
  file(SHA256 ${WORK_DIR}/b/com.kavro.xrloader/${path}.meta second)
  if(NOT first STREQUAL second)
    fail("${path}.meta differs between two builds")
  endif()
endforeach()

# The library inside: the one given, for 16 KB pages, imported for Android
# ARM64 and nothing else.
file(SHA256 ${LIBRARY} given)
file(SHA256 ${root}/${plugin} packed)
if(NOT given STREQUAL packed)
  fail("${plugin} is not the library given")
endif()
execute_process(COMMAND ${READELF} -hW ${root}/${plugin} OUTPUT_VARIABLE header)
if(NOT header MATCHES "Machine: +AArch64")
  fail("${plugin} is not arm64")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -DREADELF=${READELF} -DLIBRARY=${root}/${plugin}
                        -P ${CMAKE_CURRENT_LIST_DIR}/check_page_alignment.cmake
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  fail("${out}${err}")
endif()
file(READ ${root}/${plugin}.meta meta)
string(REGEX MATCHALL "enabled: 1" enabled "${meta}")
list(LENGTH enabled platforms)
if(NOT meta MATCHES "\n  - first:\n      Android: Android\n    second:\n      enabled: 1\n      settings:\n        CPU: ARM64\n"
   OR NOT platforms EQUAL 1 OR NOT meta MATCHES "Exclude Editor: 1")
  fail("${plugin}.meta does not import the library for Android ARM64 only:\n${meta}")
endif()

# The tarball: npm's package/ folder holding exactly the package's files.
set(tarball ${WORK_DIR}/a/com.kavro.xrloader-${version}.tgz)
if(NOT EXISTS ${tarball})
  fail("no ${tarball}")
else()
  file(MAKE_DIRECTORY ${WORK_DIR}/unpacked)
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xzf ${tarball} WORKING_DIRECTORY ${WORK_DIR}/unpacked)
  file(GLOB_RECURSE unpacked RELATIVE ${WORK_DIR}/unpacked/package ${WORK_DIR}/unpacked/package/*)
  file(GLOB_RECURSE packaged RELATIVE ${root} ${root}/*)
  list(SORT unpacked)
  list(SORT packaged)
  if(NOT unpacked STREQUAL packaged)
    fail("the tarball holds\n    ${unpacked}\n  not\n    ${packaged}")
  endif()
  foreach(path IN LISTS packaged)
    file(SHA256 ${root}/${path} one)
    file(SHA256 ${WORK_DIR}/unpacked/package/${path} other)
    if(NOT one STREQUAL other)
      fail("${path} differs in the tarball")
    endif()
  endforeach()
endif()

# The package's README carries the project README's Unity example.
kavro_readme_example(${SOURCE_DIR}/README.md ${WORK_DIR}/example-project.cs)
kavro_readme_example(${root}/README.md ${WORK_DIR}/example-package.cs)
file(SHA256 ${WORK_DIR}/example-project.cs one)
file(SHA256 ${WORK_DIR}/example-package.cs other)
if(NOT one STREQUAL other)
  fail("the package's README lacks the project README's Unity example")
endif()

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "Unity package:\n${failures}")
endif()

# Every C# file of the package, with the example, as Unity compiles the
# assembly definition: documented, for an Android player and for the Editor.
set(engine ${WORK_DIR}/UnityEngine.dll)
kavro_unity_stand_in(${engine})
file(GLOB packaged_scripts ${root}/Runtime/*.cs)
foreach(build IN ITEMS PLAYER EDITOR)
  kavro_mcs("the package's C# (${build})" ${KAVRO_UNITY_${build}_DEFINES} -target:library
            -doc:${WORK_DIR}/${assembly}-${build}.xml -r:${engine}
            -out:${WORK_DIR}/${assembly}-${build}.dll ${packaged_scripts})
  kavro_mcs("the package README's example (${build})" ${KAVRO_UNITY_${build}_DEFINES} -target:library
            -r:${engine} -r:${WORK_DIR}/${assembly}-${build}.dll -out:${WORK_DIR}/example-${build}.dll
            ${WORK_DIR}/example-package.cs)
endforeach()
message(STATUS "Unity package ${version}: layout, GUIDs, library, tarball and C# checked")
