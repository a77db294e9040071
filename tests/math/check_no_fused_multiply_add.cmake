# Fails when the disassembly of the math objects contains a fused
# multiply-add: arm64 compilers fuse a·b + c into one instruction unless told
# not to, and one rounding instead of two changes results in the last bit.
#
#   cmake -DOBJDUMP=<objdump> -DOBJECTS=<object|object|...> -P <this file>
#
# OBJECTS is every object of the library, '|'-separated; the math ones are
# those compiled from util/.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" objects "${OBJECTS}")
list(FILTER objects INCLUDE REGEX "/util/[^/]+\\.o(bj)?$")
if(objects STREQUAL "")
  message(FATAL_ERROR "no math objects among: ${OBJECTS}")
endif()

set(fused_pattern "[ \t](fmadd|fmsub|fnmadd|fnmsub|fmla|fmls)[ \t.]")
set(failed FALSE)
foreach(object IN LISTS objects)
  execute_process(COMMAND ${OBJDUMP} -d -C --no-show-raw-insn ${object}
                  OUTPUT_VARIABLE listing RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} failed on ${object}: ${errors}")
  endif()
  # The scan means something only if this is arm64 floating-point code.
  if(NOT listing MATCHES "[ \t]f(mul|add|sub|div|cvt[a-z]*|mov)[ \t]")
    message(FATAL_ERROR "no arm64 floating-point instructions in ${object}")
  endif()
  # One list element a line; brackets and semicolons of the listing would
  # otherwise change how CMake splits it.
  string(REPLACE "[" "(" listing "${listing}")
  string(REPLACE "]" ")" listing "${listing}")
  string(REPLACE ";" "," listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(function "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-f]+ <(.*)>:$")
      set(function "${CMAKE_MATCH_1}")
    elseif(line MATCHES "${fused_pattern}")
      message(SEND_ERROR "fused multiply-add in ${function} (${object}):${line}")
      set(failed TRUE)
    endif()
  endforeach()
  message(STATUS "no fused multiply-add in ${object}")
endforeach()
if(failed)
  message(FATAL_ERROR "the math must round every product on its own")
endif()
