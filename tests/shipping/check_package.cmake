# Builds the Unity package around the arm64 library (standing in for the NDK
# build) and checks scripts/package against its comments and the README:
# every refusal, with an input a careless check would let through; the
# libraries it must accept; the package's version, layout, manifest, assembly
# definitions and documentation; each .meta file, field by field against the
# format the Editor writes (the library loaded on startup, for Android ARM64
# only), and the same in every build; the keep rules' library; the tarball;
# the recording sample; and every C# file of the package compiled with mcs as
# Unity compiles it.
#
#   cmake -DSOURCE_DIR=<tree> -DWORK_DIR=<dir> -DLIBRARY=<arm64 library>
#         -DREADELF=<readelf> -DFOUR_KB_LIBRARY=<arm64 library, 4 KB pages>
#         -DSIXTY_FOUR_KB_LIBRARY=<arm64 library, 64 KB pages>
#         -DNDK_LIKE_LIBRARY=<arm64 library needing libc.so and libc++_shared.so>
#         -DEXECUTABLE=<arm64 executable> -DOTHER_LIBRARY=<another arm64 library>
#         -DRECORDING_RUNTIME=<the arm64 inspecting runtime>
#         -DPYTHON=<python3> -P check_package.cmake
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
set(script ${SOURCE_DIR}/scripts/package)
set(name com.kavro.xrloader)

# package(<out dir> <arguments...>): runs the script; status and output.
function(package out)
  execute_process(COMMAND ${script} ${ARGN} --out ${out}
                  OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr RESULT_VARIABLE status)
  set(status ${status} PARENT_SCOPE)
  set(output "${stdout}${stderr}" PARENT_SCOPE)
endfunction()

# ---------------------------------------------------------------------------
# Refusals, each with its reason, and without a package left behind.
file(MAKE_DIRECTORY ${WORK_DIR}/named ${WORK_DIR}/given)
file(COPY_FILE ${OTHER_LIBRARY} ${WORK_DIR}/named/libGfxPluginKavroXRLoader.so)
set(refusals
    # an ELF check that reads only the type: an x86-64 shared object (PIE)
    "${CMAKE_COMMAND}|--stand-in|is not an arm64 (AArch64) shared library"
    # one that reads only the machine: an arm64 program
    "${EXECUTABLE}|--stand-in|is not an arm64 (AArch64) shared library"
    # one that ignores readelf's failure: a text file
    "${SOURCE_DIR}/CMakeLists.txt|--stand-in|is not an ELF file"
    "${WORK_DIR}/absent.so|--stand-in|no such file"
    "${FOUR_KB_LIBRARY}|--stand-in|aligned to 4096 bytes, not to 16 KB"
    # a name check that reads the file name, not the SONAME
    "${WORK_DIR}/named/libGfxPluginKavroXRLoader.so|--stand-in|not libGfxPluginKavroXRLoader.so"
    "${LIBRARY}||needs glibc's libc.so.6")
foreach(refusal IN LISTS refusals)
  string(REPLACE "|" ";" fields "${refusal}")
  list(GET fields 0 library)
  list(GET fields 1 option)
  list(GET fields 2 reason)
  package(${WORK_DIR}/refused ${library} ${option})
  string(FIND "${output}" "${reason}" said)
  if(NOT status EQUAL 1)
    fail("scripts/package ${library} ${option}: exit status ${status}, not 1")
  elseif(said EQUAL -1)
    fail("scripts/package refused ${library} without saying \"${reason}\": ${output}")
  endif()
  if(EXISTS ${WORK_DIR}/refused/${name})
    fail("scripts/package left a package behind after refusing ${library}")
  endif()
endforeach()

# Usage errors: exit status 2, none taken for a library or ignored.
set(usages "" "${LIBRARY}|${LIBRARY}" "${LIBRARY}|--out" "${LIBRARY}|--strand-in")
foreach(usage IN LISTS usages)
  string(REPLACE "|" ";" arguments "${usage}")
  execute_process(COMMAND ${script} ${arguments} OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 2 OR NOT stderr MATCHES "^usage: scripts/package")
    fail("scripts/package ${arguments}: exit status ${status}, not the usage (${stderr})")
  endif()
endforeach()

# What it accepts: a library as the NDK builds it (Bionic's libc.so and
# libc++_shared.so, no glibc) without --stand-in, which a check for "libc.so"
# in any form would refuse; and one laid out for 64 KB pages, which hold 16 KB
# pages, which a check for exactly 16 KB would refuse.
foreach(accepted IN ITEMS "${NDK_LIKE_LIBRARY}|" "${SIXTY_FOUR_KB_LIBRARY}|--stand-in")
  string(REPLACE "|" ";" fields "${accepted}")
  list(GET fields 0 library)
  list(GET fields 1 option)
  package(${WORK_DIR}/accepted ${library} ${option})
  if(NOT status EQUAL 0)
    fail("scripts/package refused ${library} ${option}: ${output}")
  endif()
endforeach()

# READELF is the readelf it runs (the NDK's llvm-readelf, for instance).
file(MAKE_DIRECTORY ${WORK_DIR}/tools)
file(WRITE ${WORK_DIR}/tools/readelf "#!/bin/sh\necho \"$@\" >>'${WORK_DIR}/tools/calls'\nexec '${READELF}' \"$@\"\n")
file(CHMOD ${WORK_DIR}/tools/readelf PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
execute_process(COMMAND ${CMAKE_COMMAND} -E env READELF=${WORK_DIR}/tools/readelf
                        ${script} ${LIBRARY} --stand-in --out ${WORK_DIR}/accepted
                OUTPUT_QUIET ERROR_VARIABLE stderr RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT EXISTS ${WORK_DIR}/tools/calls)
  fail("scripts/package does not run the READELF given (${status}: ${stderr})")
endif()

# ---------------------------------------------------------------------------
# Two builds, into different folders (by a relative --out from another
# working directory for the second), over the leftovers of an earlier build,
# from the library under another file name.
file(MAKE_DIRECTORY ${WORK_DIR}/b/${name}/Runtime)
file(WRITE ${WORK_DIR}/b/${name}/Runtime/Stale.cs "// from an earlier build\n")
file(COPY_FILE ${LIBRARY} ${WORK_DIR}/given/renamed.so)
package(${WORK_DIR}/a ${WORK_DIR}/given/renamed.so --stand-in)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "scripts/package failed: ${output}")
endif()
execute_process(COMMAND ${script} ${LIBRARY} --stand-in --out b WORKING_DIRECTORY ${WORK_DIR}
                OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "scripts/package --out b failed: ${stdout}${stderr}")
endif()
file(STRINGS ${SOURCE_DIR}/CMakeLists.txt project REGEX "^project\\(KavroXRLoader VERSION ")
string(REGEX REPLACE ".* VERSION ([0-9.]+).*" "\\1" version "${project}")
set(root ${WORK_DIR}/a/${name})
if(NOT stdout STREQUAL "${WORK_DIR}/b/${name}-${version}.tgz\n")
  fail("scripts/package printed \"${stdout}\", not the tarball's path")
endif()

# The layout: these files, a .meta beside each file and folder outside the
# folders Unity does not import (Samples~, Documentation~), none inside.
set(plugins Runtime/Plugins/Android)
set(plugin ${plugins}/arm64-v8a/libGfxPluginKavroXRLoader.so)
set(aar ${plugins}/KavroXRLoaderKeepRules.aar)
set(csharp ${SOURCE_DIR}/bindings/csharp)
file(GLOB scripts RELATIVE ${csharp} ${csharp}/*.cs)
file(GLOB editor_files RELATIVE ${csharp}/editor ${csharp}/editor/*)
file(GLOB sample_files RELATIVE ${csharp}/samples/HeadAndCamera ${csharp}/samples/HeadAndCamera/*)
file(GLOB_RECURSE java_files ${csharp}/java/*.java)
set(imported package.json README.md CHANGELOG.md LICENSE.md Runtime/Kavro.XRLoader.asmdef ${plugin} ${aar})
foreach(file IN LISTS scripts)
  list(APPEND imported Runtime/${file})
endforeach()
foreach(file IN LISTS editor_files)
  list(APPEND imported Editor/${file})
endforeach()
set(folders Runtime Runtime/Plugins ${plugins} ${plugins}/arm64-v8a Editor)
set(unimported Documentation~ Documentation~/${name}.md Samples~ Samples~/HeadAndCamera Samples~/JavaTemplate)
foreach(file IN LISTS sample_files)
  list(APPEND unimported Samples~/HeadAndCamera/${file})
endforeach()
foreach(file IN LISTS java_files)
  get_filename_component(file ${file} NAME)
  list(APPEND unimported Samples~/JavaTemplate/${file})
endforeach()
set(expected ${imported} ${folders} ${unimported})
foreach(path IN LISTS imported folders)
  list(APPEND expected ${path}.meta)
endforeach()
list(SORT expected)
foreach(build a b)
  file(GLOB_RECURSE actual LIST_DIRECTORIES true RELATIVE ${WORK_DIR}/${build}/${name}
       ${WORK_DIR}/${build}/${name}/*)
  list(SORT actual)
  if(NOT actual STREQUAL expected)
    fail("build ${build}: the package holds\n    ${actual}\n  not\n    ${expected}")
  endif()
endforeach()

# The manifest: the project's version; author; the samples, each a folder of
# the package; the UI package the sample needs; no address where none exists
# (Documentation~, CHANGELOG.md and LICENSE.md are what the Package Manager
# shows then).
file(READ ${root}/package.json manifest)
string(JSON got_name ERROR_VARIABLE error GET "${manifest}" name)
if(error)
  fail("package.json: ${error}")
else()
  string(JSON got_version GET "${manifest}" version)
  string(JSON unity GET "${manifest}" unity)
  string(JSON author ERROR_VARIABLE error GET "${manifest}" author name)
  string(JSON ugui ERROR_VARIABLE ugui_error GET "${manifest}" dependencies com.unity.ugui)
  if(NOT got_name STREQUAL name OR NOT got_version STREQUAL version)
    fail("package.json: ${got_name} ${got_version}, not ${name} ${version}")
  endif()
  if(NOT unity MATCHES "^20[0-9][0-9]\\.[0-9]+$" OR unity VERSION_LESS 2021.3)
    fail("package.json: unity ${unity}, older than the Editor check's NamedBuildTarget needs")
  endif()
  if(error OR author STREQUAL "")
    fail("package.json: no author name")
  endif()
  if(ugui_error)
    fail("package.json: no dependency on com.unity.ugui, which the sample's RawImage needs")
  endif()
  string(JSON samples LENGTH "${manifest}" samples)
  set(sample_paths "")
  math(EXPR last "${samples} - 1")
  foreach(i RANGE ${last})
    string(JSON path GET "${manifest}" samples ${i} path)
    string(JSON label GET "${manifest}" samples ${i} displayName)
    list(APPEND sample_paths ${path})
    if(NOT IS_DIRECTORY ${root}/${path} OR label STREQUAL "")
      fail("package.json: sample ${i} (${label}) is no folder of the package: ${path}")
    endif()
  endforeach()
  if(NOT "Samples~/HeadAndCamera;Samples~/JavaTemplate" STREQUAL "${sample_paths}")
    fail("package.json: samples ${sample_paths}")
  endif()
  foreach(key documentationUrl changelogUrl licensesUrl)
    string(JSON url ERROR_VARIABLE missing GET "${manifest}" ${key})
    if(NOT missing)
      fail("package.json: ${key} \"${url}\", though no such address exists")
    endif()
  endforeach()
endif()
file(READ ${root}/CHANGELOG.md changelog)
string(FIND "${changelog}" "## [${version}]" at)
if(at EQUAL -1)
  fail("CHANGELOG.md has no entry for ${version}")
endif()

# The assembly definitions: the runtime's for every platform, the Editor's for
# the Editor only (in a package, Editor/ is only a name), the sample's on the
# runtime's and UnityEngine.UI.
function(asmdef_field file field out)
  file(READ ${file} json)
  string(JSON value ERROR_VARIABLE error GET "${json}" ${field})
  set(${out} "${value}" PARENT_SCOPE)
endfunction()
asmdef_field(${root}/Runtime/Kavro.XRLoader.asmdef name assembly)
asmdef_field(${root}/Runtime/Kavro.XRLoader.asmdef includePlatforms runtime_platforms)
asmdef_field(${root}/Editor/Kavro.XRLoader.Editor.asmdef includePlatforms editor_platforms)
asmdef_field(${root}/Samples~/HeadAndCamera/Kavro.XRLoader.Samples.asmdef references sample_references)
string(REGEX REPLACE "[ \n]" "" editor_platforms "${editor_platforms}")
string(REGEX REPLACE "[ \n]" "" sample_references "${sample_references}")
if(NOT assembly STREQUAL "Kavro.XRLoader" OR NOT runtime_platforms MATCHES "^\\[ *\\]$")
  fail("Runtime/Kavro.XRLoader.asmdef: ${assembly} for ${runtime_platforms}")
endif()
if(NOT editor_platforms STREQUAL "[\"Editor\"]")
  fail("Editor/Kavro.XRLoader.Editor.asmdef: for ${editor_platforms}, not the Editor alone")
endif()
if(NOT sample_references STREQUAL "[\"Kavro.XRLoader\",\"UnityEngine.UI\"]")
  fail("the sample's assembly references ${sample_references}")
endif()

# ---------------------------------------------------------------------------
# .meta files: the format and a GUID of 32 hexadecimal digits, the MD5 of the
# package name and the path (unique against other packages that hash their
# paths alone), none twice, each file the same in the other build.
set(guids "")
foreach(path IN LISTS imported folders)
  file(READ ${root}/${path}.meta meta)
  if(NOT meta MATCHES "^fileFormatVersion: 2\nguid: ([0-9a-f]+)\n")
    fail("${path}.meta does not start with its format and GUID")
    continue()
  endif()
  set(guid ${CMAKE_MATCH_1})
  string(MD5 hashed "${name}/${path}")
  if(NOT guid STREQUAL hashed)
    fail("${path}.meta: GUID ${guid}, not the MD5 of \"${name}/${path}\"")
  endif()
  if(guid IN_LIST guids)
    fail("${path}.meta: GUID ${guid} is used twice")
  endif()
  list(APPEND guids ${guid})
  if(path IN_LIST folders AND NOT meta MATCHES "\nfolderAsset: yes\n")
    fail("${path}.meta does not mark a folder")
  endif()
  if(NOT meta MATCHES "\n  userData: \n  assetBundleName: \n  assetBundleVariant: \n$")
    fail("${path}.meta does not end with the importer's three trailers")
  endif()
  file(SHA256 ${root}/${path}.meta first)
  file(SHA256 ${WORK_DIR}/b/${name}/${path}.meta second)
  if(NOT first STREQUAL second)
    fail("${path}.meta differs between two builds")
  endif()
endforeach()
foreach(pair IN ITEMS "package.json|PackageManifestImporter" "README.md|TextScriptImporter"
                      "Runtime/KavroXRSession.cs|MonoImporter" "Editor/Kavro.XRLoader.Editor.asmdef|AssemblyDefinitionImporter"
                      "Editor|DefaultImporter")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 path)
  list(GET pair 1 importer)
  file(READ ${root}/${path}.meta meta)
  if(NOT meta MATCHES "\n${importer}:\n  externalObjects: {}\n")
    fail("${path}.meta has no ${importer}")
  endif()
endforeach()

# A plug-in's import settings, read as the Editor writes them: the platform
# entries of platformData, each "first" key with its "enabled" flag and its
# settings. plugin_settings(<meta> <prefix>) sets <prefix>_preloaded,
# <prefix>_platforms (the keys, "Excludes" for the empty-key entry of the
# exclude flags) and <prefix>_<key>_enabled and <prefix>_<key>_<setting>
# (blanks in a setting's name as "_").
function(plugin_settings meta prefix)
  file(STRINGS ${meta} lines)
  set(key "")
  set(platforms "")
  set(in_platforms OFF)
  foreach(line IN LISTS lines)
    if(line MATCHES "^  isPreloaded: (.*)$")
      set(${prefix}_preloaded "${CMAKE_MATCH_1}" PARENT_SCOPE)
    elseif(line STREQUAL "  platformData:")
      set(in_platforms ON)
    elseif(in_platforms AND line MATCHES "^  [a-zA-Z]")
      set(in_platforms OFF)
    elseif(in_platforms AND NOT line MATCHES "^      (enabled|settings):" AND line MATCHES "^      ([A-Za-z]*): ?(.*)$")
      # "      : Any" (the exclude flags), "      Android: Android", "      Any: "
      if(CMAKE_MATCH_1 STREQUAL "")
        set(key Excludes)
      else()
        set(key ${CMAKE_MATCH_1})
      endif()
      list(APPEND platforms ${key})
    elseif(in_platforms AND line MATCHES "^      enabled: ([01])$")
      set(${prefix}_${key}_enabled ${CMAKE_MATCH_1} PARENT_SCOPE)
    elseif(in_platforms AND line MATCHES "^        ([A-Za-z][A-Za-z0-9 ]*): (.*)$")
      string(REPLACE " " "_" setting "${CMAKE_MATCH_1}")
      set(${prefix}_${key}_${setting} "${CMAKE_MATCH_2}" PARENT_SCOPE)
    endif()
  endforeach()
  set(${prefix}_platforms "${platforms}" PARENT_SCOPE)
endfunction()

# The library: loaded on startup (before the graphics device starts, or its
# device callback misses the start and the XR plug-in never gets the map),
# enabled for Android with CPU ARM64 as an executable library, excluded from
# the Editor (which would load an ARM64 ELF) and from every desktop player.
plugin_settings(${root}/${plugin}.meta so)
set(wanted "preloaded=1;platforms=Excludes;Android;Any;Editor;Android enabled=1;CPU=ARM64"
           "type=Executable;Editor enabled=0;Any enabled=0;Excludes enabled=0;Exclude Android=0")
set(found "preloaded=${so_preloaded};platforms=${so_platforms};Android enabled=${so_Android_enabled}"
          "CPU=${so_Android_CPU}" "type=${so_Android_AndroidSharedLibraryType}"
          "Editor enabled=${so_Editor_enabled};Any enabled=${so_Any_enabled};Excludes enabled=${so_Excludes_enabled}"
          "Exclude Android=${so_Excludes_Exclude_Android}")
list(JOIN wanted ";" wanted)
list(JOIN found ";" found)
if(NOT found STREQUAL wanted)
  fail("${plugin}.meta:\n    ${found}\n  not\n    ${wanted}")
endif()
foreach(excluded Editor Linux64 OSXUniversal Win Win64 iOS)
  if(NOT "${so_Excludes_Exclude_${excluded}}" STREQUAL "1")
    fail("${plugin}.meta does not exclude ${excluded}")
  endif()
endforeach()

# The keep rules: an Android library imported for Android alone, holding
# exactly a manifest, an empty classes.jar, no resources and as its consumer
# rules (proguard.txt) the rules the keep-rules test shrinks the Java
# template under.
plugin_settings(${root}/${aar}.meta lib)
if(NOT lib_preloaded STREQUAL "0" OR NOT lib_Android_enabled STREQUAL "1" OR NOT lib_Editor_enabled STREQUAL "0"
   OR NOT "${lib_Excludes_Exclude_Editor}" STREQUAL "1")
  fail("${aar}.meta does not import the library for Android alone")
endif()
file(MAKE_DIRECTORY ${WORK_DIR}/aar)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${root}/${aar} WORKING_DIRECTORY ${WORK_DIR}/aar
                RESULT_VARIABLE status)
file(GLOB_RECURSE aar_entries RELATIVE ${WORK_DIR}/aar ${WORK_DIR}/aar/*)
list(SORT aar_entries)
if(NOT status EQUAL 0 OR NOT aar_entries STREQUAL "AndroidManifest.xml;R.txt;classes.jar;proguard.txt")
  fail("${aar} holds ${aar_entries}, not a manifest, R.txt, classes.jar and proguard.txt")
else()
  file(SHA256 ${WORK_DIR}/aar/proguard.txt one)
  file(SHA256 ${csharp}/package/keep-rules/proguard.txt other)
  file(READ ${WORK_DIR}/aar/AndroidManifest.xml aar_manifest)
  if(NOT one STREQUAL other)
    fail("${aar}: proguard.txt is not the rules the keep-rules test applies")
  endif()
  if(NOT aar_manifest MATCHES "<manifest [^>]*package=\"[a-z.]+\"")
    fail("${aar}: its manifest names no package")
  endif()
  file(MAKE_DIRECTORY ${WORK_DIR}/aar/classes)
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ../classes.jar WORKING_DIRECTORY ${WORK_DIR}/aar/classes
                  RESULT_VARIABLE status)
  file(GLOB_RECURSE classes RELATIVE ${WORK_DIR}/aar/classes ${WORK_DIR}/aar/classes/*)
  if(NOT status EQUAL 0 OR NOT classes STREQUAL "META-INF/MANIFEST.MF")
    fail("${aar}: classes.jar is no jar without classes (${classes})")
  endif()
endif()
foreach(file IN LISTS java_files)
  get_filename_component(base ${file} NAME)
  file(SHA256 ${file} one)
  file(SHA256 ${root}/Samples~/JavaTemplate/${base} other)
  if(NOT one STREQUAL other)
    fail("Samples~/JavaTemplate/${base} is not the template the keep-rules test compiles")
  endif()
endforeach()

# The library inside: the one given, arm64, for 16 KB pages.
file(SHA256 ${LIBRARY} given)
file(SHA256 ${root}/${plugin} packed)
if(NOT given STREQUAL packed)
  fail("${plugin} is not the library given")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -DREADELF=${READELF} -DLIBRARY=${root}/${plugin}
                        -P ${CMAKE_CURRENT_LIST_DIR}/check_page_alignment.cmake
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  fail("${out}${err}")
endif()

# ---------------------------------------------------------------------------
# The documentation: the package's page carries the scripting guide (its
# example as compiled by the layer's test) and states the Java contract,
# every class and member the library reaches (listed from its sources), the
# minimum API level and the keep rules' form; neither it nor the README
# cites this repository.
set(page ${root}/Documentation~/${name}.md)
kavro_readme_example(${csharp}/README.md ${WORK_DIR}/example-guide.cs)
kavro_readme_example(${page} ${WORK_DIR}/example-package.cs)
file(SHA256 ${WORK_DIR}/example-guide.cs one)
file(SHA256 ${WORK_DIR}/example-package.cs other)
if(NOT one STREQUAL other)
  fail("the documentation page lacks the scripting guide's example")
endif()
file(READ ${page} documentation)
file(READ ${root}/README.md readme)
execute_process(COMMAND ${PYTHON} ${SOURCE_DIR}/tests/java_template/kept_members.py --list ${SOURCE_DIR}
                OUTPUT_VARIABLE contract RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  fail("kept_members.py --list found no Java contract in the sources")
endif()
string(REPLACE "\n" ";" contract "${contract}")
foreach(entry IN LISTS contract)
  if(entry STREQUAL "")
    continue()
  endif()
  string(REPLACE " " ";" entry "${entry}")
  list(GET entry 0 class)
  list(GET entry 1 member)
  string(FIND "${documentation}" "`${class}`" class_at)
  string(REGEX MATCH "[ (`]${member}[ (`]" member_at "${documentation}")
  if(class_at EQUAL -1 OR member_at STREQUAL "")
    fail("the documentation page does not state ${class}.${member}")
  endif()
endforeach()
foreach(said IN ITEMS "Minimum API level 26" "proguard.txt" "isPreloaded" "libc++_shared.so"
                      "KavroXRSession" "BuildFailedException" "XR display and input subsystems")
  string(FIND "${documentation}" "${said}" at)
  if(at EQUAL -1)
    fail("the documentation page does not say \"${said}\"")
  endif()
endforeach()
# What an app needs beyond the package, where a developer with only the
# package looks for it: the extraction among the requirements, a manifest
# snippet that parses and names the activity, the launcher query and the
# extraction, and one place for every file of the maker.
string(REGEX MATCH "\n## Requirements\n(.*)\n## What goes where\n" requirements "${documentation}")
set(requirements "${CMAKE_MATCH_1}")
foreach(said IN ITEMS "extractNativeLibs" "useLegacyPackaging" "<queries>" "API level 30")
  string(FIND "${requirements}" "${said}" at)
  if(at EQUAL -1)
    fail("the documentation page's Requirements do not say \"${said}\"")
  endif()
endforeach()
foreach(said IN ITEMS "libQvsRuntime.so" "libQvsNativePlugin.so" "libLensCore.so" "duplicate class"
                      "Assets/Plugins/Android/" "startActivity")
  string(FIND "${documentation}" "${said}" at)
  if(at EQUAL -1)
    fail("the documentation page does not say \"${said}\"")
  endif()
endforeach()
execute_process(COMMAND ${PYTHON} -c [=[
import re, sys
import xml.etree.ElementTree as ET
text = open(sys.argv[1], encoding="utf-8").read()
blocks = re.findall(r"\n```xml\n(.*?)\n```", text, re.S)
if len(blocks) != 1:
    sys.exit("%d XML blocks, not one" % len(blocks))
root = ET.fromstring(blocks[0])
a = "{http://schemas.android.com/apk/res/android}"
app = root.find("application")
names = [e.get(a + "name") for e in root.findall("application/activity")]
wrong = []
if app is None or app.get(a + "extractNativeLibs") != "true":
    wrong.append("no <application android:extractNativeLibs=\"true\">")
if names != ["com.kavro.qvsunityplugin.atw.QVSATWActivity"]:
    wrong.append("activities %s" % names)
if not [e for e in root.findall("queries/package") if e.get(a + "name")]:
    wrong.append("no <queries><package android:name=...>")
if wrong:
    sys.exit("; ".join(wrong))
]=] ${page} RESULT_VARIABLE status ERROR_VARIABLE said)
if(NOT status EQUAL 0)
  fail("the documentation page's manifest snippet: ${said}")
endif()

foreach(text IN ITEMS "${documentation}" "${readme}")
  foreach(local IN ITEMS "bindings/" "scripts/" "tests/" "out/" "Building for Android" "## Their tests")
    string(FIND "${text}" "${local}" at)
    if(NOT at EQUAL -1)
      string(SUBSTRING "${text}" ${at} 60 context)
      fail("the package's documentation cites this repository: ...${context}")
    endif()
  endforeach()
endforeach()

# The version is the project's, not one written into the script: the script
# run from a copy of the tree at another version.
set(copy ${WORK_DIR}/tree)
file(MAKE_DIRECTORY ${copy}/scripts)
file(COPY ${script} DESTINATION ${copy}/scripts)
file(COPY ${csharp} DESTINATION ${copy}/bindings)
file(WRITE ${copy}/CMakeLists.txt "project(KavroXRLoader VERSION 9.8.7 LANGUAGES C CXX)\n")
execute_process(COMMAND ${copy}/scripts/package ${LIBRARY} --stand-in --out ${copy}/out
                OUTPUT_QUIET ERROR_VARIABLE stderr RESULT_VARIABLE status)
if(status EQUAL 0)
  file(READ ${copy}/out/${name}/package.json copied)
  string(JSON copied_version GET "${copied}" version)
endif()
if(NOT status EQUAL 0 OR NOT copied_version STREQUAL "9.8.7" OR NOT EXISTS ${copy}/out/${name}-9.8.7.tgz)
  fail("scripts/package does not take the project's version: ${stderr}")
endif()

# The tarball: npm's package/ folder holding exactly the package's files, the
# same bytes in both builds (npm's fixed times, no build time in it).
set(tarball ${WORK_DIR}/a/${name}-${version}.tgz)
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
  file(SHA256 ${tarball} one)
  file(SHA256 ${WORK_DIR}/b/${name}-${version}.tgz other)
  if(NOT one STREQUAL other)
    fail("the tarballs of two builds differ")
  endif()
endif()

# ---------------------------------------------------------------------------
# The recording sample (--recording-runtime): refused as the library is, with
# the runtime's own name; else the inspector, imported for Android ARM64 and
# not loaded on startup (the library loads it), and the sample in the
# manifest and the tarball.
set(recording_refusals
    "${FOUR_KB_LIBRARY}|--stand-in|aligned to 4096 bytes, not to 16 KB"
    "${LIBRARY}|--stand-in|is libGfxPluginKavroXRLoader.so, not libQvsRuntime.so"
    "${RECORDING_RUNTIME}||needs glibc's libc.so.6"
    "${WORK_DIR}/absent.so|--stand-in|no such file")
foreach(refusal IN LISTS recording_refusals)
  string(REPLACE "|" ";" fields "${refusal}")
  list(GET fields 0 runtime)
  list(GET fields 1 option)
  list(GET fields 2 reason)
  # The library is accepted: the refusal is the runtime's.
  package(${WORK_DIR}/refused ${NDK_LIKE_LIBRARY} --recording-runtime ${runtime} ${option})
  string(FIND "${output}" "${reason}" said)
  if(NOT status EQUAL 1 OR said EQUAL -1)
    fail("scripts/package --recording-runtime ${runtime} ${option}: status ${status}, not a refusal saying \"${reason}\": ${output}")
  endif()
  if(EXISTS ${WORK_DIR}/refused/${name})
    fail("scripts/package left a package behind after refusing the recording runtime ${runtime}")
  endif()
endforeach()
package(${WORK_DIR}/recording ${LIBRARY} --stand-in --recording-runtime ${RECORDING_RUNTIME})
if(NOT status EQUAL 0)
  fail("scripts/package --recording-runtime ${RECORDING_RUNTIME} --stand-in failed: ${output}")
else()
  set(recording_root ${WORK_DIR}/recording/${name})
  set(sample Samples~/Recording)
  file(GLOB sample_got RELATIVE ${recording_root}/${sample} ${recording_root}/${sample}/*)
  list(SORT sample_got)
  if(NOT sample_got STREQUAL "README.md;libQvsRuntime.so;libQvsRuntime.so.meta")
    fail("${sample} holds ${sample_got}")
  endif()
  set(sample_readme "")
  if(EXISTS ${recording_root}/${sample}/README.md)
    file(READ ${recording_root}/${sample}/README.md sample_readme)
  endif()
  foreach(said IN ITEMS "RECORD_ON_THE_GLASSES" "extractNativeLibs" "debug.kavro.capture")
    string(FIND "${sample_readme}" "${said}" at)
    if(at EQUAL -1)
      fail("${sample}/README.md does not say \"${said}\"")
    endif()
  endforeach()
  file(SHA256 ${RECORDING_RUNTIME} given_sum)
  file(SHA256 ${recording_root}/${sample}/libQvsRuntime.so packaged_sum)
  if(NOT given_sum STREQUAL packaged_sum)
    fail("${sample}/libQvsRuntime.so is not ${RECORDING_RUNTIME}")
  endif()
  set(runtime_meta ${recording_root}/${sample}/libQvsRuntime.so.meta)
  file(READ ${runtime_meta} meta)
  string(MD5 guid "${name}/${sample}/libQvsRuntime.so")
  if(NOT meta MATCHES "^fileFormatVersion: 2\nguid: ${guid}\n")
    fail("${sample}/libQvsRuntime.so.meta: not the GUID of its path")
  endif()
  plugin_settings(${runtime_meta} rt)
  set(found "preloaded=${rt_preloaded};Android enabled=${rt_Android_enabled};CPU=${rt_Android_CPU}"
            "type=${rt_Android_AndroidSharedLibraryType};Editor enabled=${rt_Editor_enabled}"
            "Exclude Editor=${rt_Excludes_Exclude_Editor}")
  list(JOIN found ";" found)
  if(NOT found STREQUAL "preloaded=0;Android enabled=1;CPU=ARM64;type=Executable;Editor enabled=0;Exclude Editor=1")
    fail("${sample}/libQvsRuntime.so.meta: ${found}")
  endif()
  file(READ ${recording_root}/package.json manifest)
  string(JSON samples LENGTH "${manifest}" samples)
  set(recording_paths "")
  math(EXPR last "${samples} - 1")
  foreach(i RANGE ${last})
    string(JSON path GET "${manifest}" samples ${i} path)
    list(APPEND recording_paths ${path})
  endforeach()
  if(NOT "Samples~/HeadAndCamera;Samples~/JavaTemplate;${sample}" STREQUAL "${recording_paths}")
    fail("package.json with the recording sample: samples ${recording_paths}")
  endif()
  file(GLOB recording_tarball ${WORK_DIR}/recording/${name}-*.tgz)
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${recording_tarball} OUTPUT_VARIABLE listed)
  foreach(file README.md libQvsRuntime.so libQvsRuntime.so.meta)
    string(FIND "${listed}" "package/${sample}/${file}" at)
    if(at EQUAL -1)
      fail("the tarball lacks ${sample}/${file}")
    endif()
  endforeach()
endif()

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "Unity package:\n${failures}")
endif()

# Every C# file of the package as Unity compiles its assemblies: the runtime's
# documented, for an Android player and for the Editor, with the page's
# example; the Editor's against the UnityEditor stand-in; the sample against
# the runtime's and the UI stand-in.
set(engine ${WORK_DIR}/UnityEngine.dll)
set(ui ${WORK_DIR}/UnityEngine.UI.dll)
set(editor ${WORK_DIR}/UnityEditor.dll)
kavro_unity_stand_in(${engine})
kavro_ui_stand_in(${ui} ${engine})
kavro_editor_stand_in(${editor} ${engine})
file(GLOB packaged_scripts ${root}/Runtime/*.cs)
file(GLOB packaged_editor ${root}/Editor/*.cs)
file(GLOB packaged_sample ${root}/Samples~/HeadAndCamera/*.cs)
foreach(build IN ITEMS PLAYER EDITOR)
  set(runtime ${WORK_DIR}/${assembly}-${build}.dll)
  kavro_mcs("the package's C# (${build})" ${KAVRO_UNITY_${build}_DEFINES} -target:library
            -doc:${WORK_DIR}/${assembly}-${build}.xml -r:${engine} -out:${runtime} ${packaged_scripts})
  kavro_mcs("the documentation's example (${build})" ${KAVRO_UNITY_${build}_DEFINES} -target:library
            -r:${engine} -r:${runtime} -out:${WORK_DIR}/example-${build}.dll ${WORK_DIR}/example-package.cs)
  kavro_mcs("the head-and-camera sample (${build})" ${KAVRO_UNITY_${build}_DEFINES} -target:library
            -r:${engine} -r:${ui} -r:${runtime} -out:${WORK_DIR}/sample-${build}.dll ${packaged_sample})
endforeach()
kavro_mcs("the package's Editor C#" ${KAVRO_UNITY_EDITOR_DEFINES} -target:library
          -doc:${WORK_DIR}/${assembly}.Editor.xml -r:${engine} -r:${editor}
          -out:${WORK_DIR}/${assembly}.Editor.dll ${packaged_editor})
message(STATUS "Unity package ${version}: refusals, layout, manifest, import settings, GUIDs, keep rules, "
               "documentation, tarball and C# checked")
