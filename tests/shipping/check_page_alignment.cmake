# Checks that a library is laid out for 16 KB memory pages, as Android
# devices with 16 KB pages require: every LOAD segment aligned to 16384
# (exactly: the build links with that maximum page size, while the arm64
# linker's own default would be 64 KB), each segment's file offset and
# address congruent modulo 16384 so that it can be mapped, and the RELRO
# region ending on a 16 KB boundary, since the loader protects it in whole
# pages.
#
#   cmake -DREADELF=<readelf> -DLIBRARY=<lib.so> -P check_page_alignment.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${READELF} -lW ${LIBRARY}
                OUTPUT_VARIABLE headers ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${READELF} -lW ${LIBRARY} failed:\n${errors}")
endif()

set(page 16384)
set(failures "")
set(loads 0)
set(hex "0x([0-9a-fA-F]+)")
string(REPLACE "\n" ";" rows "${headers}")
foreach(row IN LISTS rows)
  # Type Offset VirtAddr PhysAddr FileSiz MemSiz Flg Align; Flg may hold blanks.
  if(NOT row MATCHES "^ *(LOAD|GNU_RELRO) +${hex} +${hex} +${hex} +${hex} +${hex} +[RWE ]+ +${hex} *$")
    continue()
  endif()
  set(type ${CMAKE_MATCH_1})
  math(EXPR offset "0x${CMAKE_MATCH_2}")
  math(EXPR address "0x${CMAKE_MATCH_3}")
  math(EXPR size "0x${CMAKE_MATCH_6}")
  math(EXPR align "0x${CMAKE_MATCH_7}")
  if(type STREQUAL "LOAD")
    math(EXPR loads "${loads} + 1")
    math(EXPR offset_rest "${offset} % ${page}")
    math(EXPR address_rest "${address} % ${page}")
    if(NOT align EQUAL page)
      string(APPEND failures "  LOAD at ${address}: aligned to ${align}, not ${page}\n")
    endif()
    if(NOT offset_rest EQUAL address_rest)
      string(APPEND failures "  LOAD at ${address}: offset ${offset} and address differ modulo ${page}\n")
    endif()
  else()
    math(EXPR end_rest "(${address} + ${size}) % ${page}")
    if(NOT end_rest EQUAL 0)
      string(APPEND failures "  GNU_RELRO ends at ${address} + ${size}, not on a ${page}-byte page\n")
    endif()
  endif()
endforeach()
if(loads EQUAL 0)
  string(APPEND failures "  no LOAD segment found in:\n${headers}\n")
endif()
if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${LIBRARY} is not laid out for 16 KB pages:\n${failures}")
endif()
message(STATUS "${LIBRARY}: ${loads} LOAD segments, aligned to 16 KB")
