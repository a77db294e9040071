# Runs check_links.py on the pages of FIXTURE and checks that it fails with
# exactly the lines of FIXTURE/expected.txt: every broken link named, with its
# page and line, and no link in code or of another scheme.
#   cmake -DPYTHON=<python3> -DCHECK=<check_links.py> -DFIXTURE=<dir> -P check_fixture.cmake
execute_process(COMMAND ${PYTHON} ${CHECK} --root ${FIXTURE}
                OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
file(READ ${FIXTURE}/expected.txt expected)
if(NOT status EQUAL 1)
  message(FATAL_ERROR "check_links.py exited with ${status}, not 1:\n${output}${errors}")
endif()
if(NOT output STREQUAL expected)
  message(FATAL_ERROR "check_links.py printed\n${output}\ninstead of\n${expected}")
endif()
