# Configures the Android branch of the build (no build) with the stand-in
# toolchain file, which re-roots every search as the NDK's does, and checks
# that the dependencies given by folder and path are found there, that the
# library links with 16 KB pages, and that a libLensCore without a SONAME or a
# folder without libyuv is refused with a message that says why. The link
# step is read from CMake's file API, whatever the generator: the check runs
# under the given one and under CMake's default, Unix Makefiles.
#
#   cmake -DSOURCE_DIR=<tree> -DWORK_DIR=<dir> -DGENERATOR=<generator>
#         -DC_COMPILER=<cc> -DCXX_COMPILER=<c++> -DTOOLCHAIN=<stand-in file>
#         -DLENSCORE=<libLensCore.so with a SONAME>
#         -DLENSCORE_WITHOUT_SONAME=<libLensCore.so without one>
#         -P check_android_configure.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK_DIR})

# libyuv for the NDK as a folder: the header the library includes and an
# (empty) archive. The configure step only looks for them.
set(libyuv ${WORK_DIR}/libyuv)
file(WRITE ${libyuv}/include/libyuv/convert_argb.h "// stand-in: only looked for\n")
file(WRITE ${libyuv}/lib/libyuv.a "!<arch>\n")
# A folder with the header but no library.
file(WRITE ${WORK_DIR}/headers-only/include/libyuv/convert_argb.h "// stand-in\n")

set(failures "")
macro(fail text)
  string(APPEND failures "  ${case}: ${text}\n")
endmacro()

# configure(<case> <libyuv root> <libLensCore> [<generator>]): sets
# configured (TRUE or FALSE) and output. The tree answers the file API's
# code model query.
function(configure case root lenscore)
  set(generator ${GENERATOR})
  if(ARGC GREATER 3)
    set(generator "${ARGV3}")
  endif()
  file(WRITE ${WORK_DIR}/${case}/.cmake/api/v1/query/codemodel-v2 "")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/${case} -G ${generator}
                          -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
                          -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}
                          -DKAVRO_LIBYUV_ROOT=${root} -DKAVRO_LENSCORE_LIBRARY=${lenscore}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  set(output "${out}${err}" PARENT_SCOPE)
  if(status EQUAL 0)
    set(configured TRUE PARENT_SCOPE)
  else()
    set(configured FALSE PARENT_SCOPE)
  endif()
endfunction()

# The library's link step in a configured tree, from the file API's code
# model: its command fragments, one a line.
function(link_step tree out_var)
  file(GLOB index ${tree}/.cmake/api/v1/reply/index-*.json)
  if(NOT index)
    set(${out_var} "" PARENT_SCOPE)
    return()
  endif()
  list(GET index 0 index)
  set(reply ${tree}/.cmake/api/v1/reply)
  file(READ ${index} json)
  string(JSON codemodel GET "${json}" reply codemodel-v2 jsonFile)
  file(READ ${reply}/${codemodel} json)
  string(JSON targets GET "${json}" configurations 0 targets)
  string(JSON count LENGTH "${targets}")
  set(link "")
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON name GET "${targets}" ${i} name)
    if(name STREQUAL "GfxPluginKavroXRLoader")
      string(JSON target_file GET "${targets}" ${i} jsonFile)
      file(READ ${reply}/${target_file} target)
      string(JSON fragments GET "${target}" link commandFragments)
      string(JSON fragment_count LENGTH "${fragments}")
      math(EXPR last_fragment "${fragment_count} - 1")
      foreach(j RANGE ${last_fragment})
        string(JSON fragment GET "${fragments}" ${j} fragment)
        string(APPEND link "${fragment}\n")
      endforeach()
    endif()
  endforeach()
  set(${out_var} "${link}" PARENT_SCOPE)
endfunction()

# The dependencies are found in the folders given, despite the re-rooting,
# under either generator.
set(generators "${GENERATOR}")
if(NOT GENERATOR STREQUAL "Unix Makefiles")
  list(APPEND generators "Unix Makefiles")
endif()
foreach(generator IN LISTS generators)
  string(MAKE_C_IDENTIFIER "found_${generator}" case)
  configure(${case} ${libyuv} ${LENSCORE} "${generator}")
  if(NOT configured)
    fail("the configure step failed:\n${output}")
  else()
    file(STRINGS ${WORK_DIR}/${case}/CMakeCache.txt cache REGEX "^KAVRO_LIBYUV(_INCLUDE)?:")
    foreach(expected IN ITEMS "KAVRO_LIBYUV:FILEPATH=${libyuv}/lib/libyuv.a"
                              "KAVRO_LIBYUV_INCLUDE:PATH=${libyuv}/include")
      if(NOT expected IN_LIST cache)
        fail("the cache holds ${cache}, not ${expected}")
      endif()
    endforeach()
    if(NOT output MATCHES "KAVRO_LENSCORE_LIBRARY: [^\n]*, needed as libLensCore\\.so")
      fail("the configure step did not read libLensCore's SONAME:\n${output}")
    endif()
    link_step(${WORK_DIR}/${case} link)
    if(link STREQUAL "")
      fail("the file API gave no link step for the library")
    endif()
    foreach(piece IN ITEMS "-Wl,-z,max-page-size=16384" "-Wl,-z,common-page-size=16384"
                           "${libyuv}/lib/libyuv.a" "${LENSCORE}" "-llog" "-landroid")
      string(FIND "${link}" "${piece}" at)
      if(at EQUAL -1)
        fail("the library's link step lacks ${piece}:\n${link}")
      endif()
    endforeach()
  endif()
endforeach()

# Refusals, each with its reason.
set(refusals
    "no_soname|${libyuv}|${LENSCORE_WITHOUT_SONAME}|has no SONAME"
    "no_libyuv|${WORK_DIR}/headers-only|${LENSCORE}|must hold libyuv built for the NDK")
foreach(refusal IN LISTS refusals)
  string(REPLACE "|" ";" fields "${refusal}")
  list(GET fields 0 case)
  list(GET fields 1 root)
  list(GET fields 2 lenscore)
  list(GET fields 3 reason)
  configure(${case} ${root} ${lenscore})
  if(configured)
    fail("the configure step succeeded")
  elseif(NOT output MATCHES "${reason}")
    fail("refused without saying \"${reason}\":\n${output}")
  endif()
endforeach()

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "Android configure:\n${failures}")
endif()
message(STATUS "Android configure: dependencies found, 16 KB pages, refusals explained")
