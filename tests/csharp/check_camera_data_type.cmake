# The C# binding's CameraDataType carries the delivery forms of the public
# header's KavroCameraDataType: the same forms (KAVRO_CAMERA_DATA_ARGB is
# Argb) with the same values, none missing on either side.
#
#   cmake -DHEADER=<include/kavroxr/api/camera.h> -DBINDING_DIR=<bindings/csharp>
#         -P check_camera_data_type.cmake
cmake_minimum_required(VERSION 3.25)

# forms(<text> <block regex> <entry regex> <out>): "NAME=VALUE" items, NAME
# in capitals, from the first block the regex finds.
function(forms text block entry out)
  if(NOT text MATCHES "${block}")
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  string(REGEX MATCHALL "${entry}" entries "${CMAKE_MATCH_1}")
  set(items "")
  foreach(item IN LISTS entries)
    string(REGEX REPLACE "${entry}" "\\1=\\2" item "${item}")
    string(TOUPPER "${item}" item)
    list(APPEND items "${item}")
  endforeach()
  list(SORT items)
  set(${out} "${items}" PARENT_SCOPE)
endfunction()

file(READ ${HEADER} header)
forms("${header}" "enum KavroCameraDataType {([^}]*)}"
      "KAVRO_CAMERA_DATA_([A-Z0-9_]+) = ([0-9]+)" header_forms)

file(GLOB_RECURSE sources ${BINDING_DIR}/*.cs)
list(FILTER sources EXCLUDE REGEX "/tests/")
set(binding_forms "")
foreach(source IN LISTS sources)
  file(STRINGS ${source} lines)
  list(FILTER lines EXCLUDE REGEX "^[ \t]*//")
  list(JOIN lines "\n" text)
  forms("${text}" "enum CameraDataType[^{]*{([^}]*)}" "([A-Za-z0-9_]+) = ([0-9]+)" found)
  if(found)
    set(binding_forms "${found}")
    set(binding_source ${source})
  endif()
endforeach()

if(NOT header_forms)
  message(FATAL_ERROR "${HEADER} declares no KavroCameraDataType forms")
endif()
if(NOT binding_forms)
  message(FATAL_ERROR "no CameraDataType enum with values in ${BINDING_DIR}")
endif()
if(NOT header_forms STREQUAL binding_forms)
  message(FATAL_ERROR "${binding_source}'s CameraDataType (${binding_forms}) differs from "
                      "KavroCameraDataType in ${HEADER} (${header_forms})")
endif()
message(STATUS "CameraDataType matches KavroCameraDataType: ${header_forms}")
