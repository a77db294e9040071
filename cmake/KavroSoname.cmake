# kavro_require_soname(<variable naming the option> <library path>)
#
# A shared library given to the linker by path is recorded among the needed
# libraries under its SONAME; without one the linker records the path itself,
# a folder of the build machine that no device has, and the library would
# fail to load. Such a library is refused at configure time.
function(kavro_require_soname option library)
  if(NOT EXISTS "${library}")
    message(FATAL_ERROR "${option}: ${library} does not exist")
  endif()
  if(NOT CMAKE_READELF)
    message(FATAL_ERROR "${option}: no readelf to read the SONAME of ${library} with "
                        "(set CMAKE_READELF)")
  endif()
  execute_process(COMMAND ${CMAKE_READELF} -d "${library}"
                  OUTPUT_VARIABLE dynamic ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${option}: ${library} is not a shared library readelf can read:\n${errors}")
  endif()
  # "0x000000000000000e (SONAME)  Library soname: [libLensCore.so]"
  if(NOT dynamic MATCHES "\\(SONAME\\)[^\n]*\\[([^]\n]+)\\]")
    get_filename_component(file_name "${library}" NAME)
    message(FATAL_ERROR
            "${option}: ${library} has no SONAME. Linked by path, it would be needed under "
            "that path, which no device has. Use a build of it linked with "
            "-Wl,-soname,${file_name}.")
  endif()
  message(STATUS "${option}: ${library}, needed as ${CMAKE_MATCH_1}")
endfunction()
