# What the C# test scripts share: mcs and mono, the stand-ins for Unity's
# engine, UI and Editor assemblies, and the scripting guide's example. Included by the scripts
# run with cmake -P.

set(KAVRO_CSHARP_SUPPORT_DIR ${CMAKE_CURRENT_LIST_DIR})
# C# 7.2 is the newest mcs knows, and older than what Unity accepts.
set(KAVRO_MCS_FLAGS -langversion:7.2 -warnaserror+ -nologo)
# The symbols Unity defines when it compiles scripts for an Android player
# and in the Editor (with Android as the build target), as far as the
# project's scripts test them.
set(KAVRO_UNITY_PLAYER_DEFINES -define:UNITY_5_3_OR_NEWER -define:UNITY_ANDROID)
set(KAVRO_UNITY_EDITOR_DEFINES -define:UNITY_5_3_OR_NEWER -define:UNITY_ANDROID -define:UNITY_EDITOR)

# Sets KAVRO_MCS and KAVRO_MONO; without them prints "<what> skipped"
# (ctest's skip marker) and ends the script.
macro(kavro_require_mono what)
  find_program(KAVRO_MCS mcs)
  find_program(KAVRO_MONO mono)
  if(NOT KAVRO_MCS OR NOT KAVRO_MONO)
    message("${what} skipped: mcs and mono are not installed "
            "(Debian packages mono-mcs and mono-runtime, see scripts/install-deps.sh)")
    return()
  endif()
endmacro()

# kavro_mcs(<what> <mcs arguments...>): compiles, or fails the test with
# "<what> does not compile".
function(kavro_mcs what)
  execute_process(COMMAND ${KAVRO_MCS} ${KAVRO_MCS_FLAGS} ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} does not compile")
  endif()
endfunction()

# kavro_mono(<what> <exe> [arguments...]): runs the program in its folder,
# or fails the test.
function(kavro_mono what exe)
  get_filename_component(dir ${exe} DIRECTORY)
  execute_process(COMMAND ${KAVRO_MONO} --debug ${exe} ${ARGN} WORKING_DIRECTORY ${dir}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (exit status ${status})")
  endif()
endfunction()

# kavro_unity_stand_in(<dll>): the stand-in for UnityEngine.dll, compiled
# on its own as Unity's engine assembly is.
function(kavro_unity_stand_in dll)
  kavro_mcs("the UnityEngine stand-in" -target:library -out:${dll}
            ${KAVRO_CSHARP_SUPPORT_DIR}/../../bindings/csharp/tests/UnityEngine.cs)
endfunction()

# kavro_readme_example(<guide.md> <file>): writes the first C# block of the
# scripting guide (or of a page that carries it) to the file.
function(kavro_readme_example guide file)
  file(READ ${guide} text)
  if(NOT text MATCHES "\n```csharp\n(.*)")
    message(FATAL_ERROR "${guide}: no C# example")
  endif()
  set(rest "${CMAKE_MATCH_1}")
  string(FIND "${rest}" "\n```" end)
  string(SUBSTRING "${rest}" 0 ${end} example)
  file(WRITE ${file} "${example}\n")
endfunction()

# kavro_editor_stand_in(<dll>): the stand-in for UnityEditor.dll.
function(kavro_editor_stand_in dll engine)
  kavro_mcs("the UnityEditor stand-in" -target:library -r:${engine} -out:${dll}
            ${KAVRO_CSHARP_SUPPORT_DIR}/../../bindings/csharp/tests/UnityEditor.cs)
endfunction()

# kavro_ui_stand_in(<dll> <engine dll>): the stand-in for UnityEngine.UI.dll.
function(kavro_ui_stand_in dll engine)
  kavro_mcs("the UnityEngine.UI stand-in" -target:library -r:${engine} -out:${dll}
            ${KAVRO_CSHARP_SUPPORT_DIR}/../../bindings/csharp/tests/UnityEngine.UI.cs)
endfunction()
