# cmake -DNM=<nm> -DLIBRARY=<lib.so> -DEXPECTED=<file> -P check_exports.cmake
execute_process(COMMAND ${NM} -D -C --defined-only ${LIBRARY}
                OUTPUT_VARIABLE table RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" rows "${table}")
set(actual "")
foreach(row IN LISTS rows)
  # "<address> <type> <name>"; the name may hold blanks (C++ signatures).
  if(row MATCHES "^[0-9a-fA-F]+ [A-Za-z] (.+)$")
    list(APPEND actual "${CMAKE_MATCH_1}")
  endif()
endforeach()
file(STRINGS ${EXPECTED} expected)

set(missing ${expected})
list(REMOVE_ITEM missing ${actual})
set(extra ${actual})
list(REMOVE_ITEM extra ${expected})
if(missing OR extra)
  list(JOIN missing "\n  " missing_text)
  list(JOIN extra "\n  " extra_text)
  message(FATAL_ERROR "Exported symbols differ from the export lists.\n"
                      "Missing:\n  ${missing_text}\nExtra:\n  ${extra_text}")
endif()
list(LENGTH actual count)
message(STATUS "${count} exported names, as listed")
