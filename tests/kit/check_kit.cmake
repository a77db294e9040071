# cmake -DSOURCE_DIR=<tree> -DBUILD_DIR=<host build>
#       -DGENERATOR=<gen> -DC_COMPILER=<cc> -DCXX_COMPILER=<c++> -DNM=<nm>
#       -DKIT_VERSION=<project version> -DSIM_CHECK=<sim_e2e_check> -DSIM_HOST=<kavro-xr-sim>
#       -P check_kit.cmake
#
# The kit as an outside author meets it: installed into a prefix and moved
# elsewhere, with its README, its pages and the templates, which are copied
# out of the installed kit and built against it in fresh build trees, then
# run in the simulator, alone and through the
# certification suite. Every step that fails is
# named, with its output. It all happens in a scratch folder of its own
# under TMPDIR (or /tmp), removed at the end, pass or fail. The builds run
# KAVRO_JOBS jobs when it is set.
cmake_minimum_required(VERSION 3.25)

if(DEFINED ENV{TMPDIR} AND IS_DIRECTORY "$ENV{TMPDIR}")
  set(scratch "$ENV{TMPDIR}")
else()
  set(scratch /tmp)
endif()
string(RANDOM LENGTH 10 suffix)
set(WORK_DIR ${scratch}/kavro-kit-${suffix})

set(build_jobs "")
if(DEFINED ENV{KAVRO_JOBS})
  if(NOT "$ENV{KAVRO_JOBS}" MATCHES "^0*[1-9][0-9]*$")
    message(FATAL_ERROR "KAVRO_JOBS must be a positive whole number, not \"$ENV{KAVRO_JOBS}\"")
  endif()
  set(build_jobs --parallel $ENV{KAVRO_JOBS})
endif()

# Failures are gathered in a global property: functions record them too.
function(fail text)
  set_property(GLOBAL APPEND_STRING PROPERTY kit_failures "${text}\n")
  message(STATUS "FAILED: ${text}")
endfunction()

# Runs a command; on failure records it with its output and returns false.
function(run name ok_var)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    fail("${name} (exit ${status}):\n${output}")
    set(${ok_var} FALSE PARENT_SCOPE)
  else()
    set(${ok_var} TRUE PARENT_SCOPE)
  endif()
  set(${ok_var}_output "${output}" PARENT_SCOPE)
endfunction()

# The names a library exports and defines, one a line.
function(defined_exports library out_var)
  execute_process(COMMAND ${NM} -D --defined-only --format=posix ${library}
                  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  string(REGEX REPLACE "([^ \n]+) [^\n]*" "\\1" names "${listing}")
  string(REPLACE "\n" ";" names "${names}")
  list(REMOVE_ITEM names "")
  set(${out_var} "${names}" PARENT_SCOPE)
endfunction()

function(expect_exports library label)
  defined_exports(${library} names)
  foreach(name IN LISTS ARGN)
    if(NOT name IN_LIST names)
      fail("${label} does not export ${name} under its C name; it exports: ${names}")
    endif()
  endforeach()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(stage ${WORK_DIR}/stage)
set(kit ${WORK_DIR}/kit)

# ---- Install, then move the installed tree --------------------------------
run("cmake --install" installed ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${stage} --strip)
if(NOT installed)
  get_property(failures GLOBAL PROPERTY kit_failures)
  file(REMOVE_RECURSE ${WORK_DIR})
  message(FATAL_ERROR "The kit did not install:\n${failures}")
endif()
file(RENAME ${stage} ${kit})
foreach(file lib/cmake/KavroXR/KavroXRConfig.cmake lib/cmake/KavroXR/KavroXRConfigVersion.cmake
             lib/cmake/KavroXR/KavroXRTargets.cmake lib/libGfxPluginKavroXRLoader.so
             include/kavroxr/runtime_api.h include/kavroxr/xr_plugin_api.h
             include/kavroxr/loader_api.h share/doc/KavroXR/README.md
             share/doc/KavroXR/conformance.md share/doc/KavroXR/developer-kit.md
             share/KavroXR/templates/runtime-template/CMakeLists.txt
             share/KavroXR/templates/plugin-template/CMakeLists.txt)
  if(NOT EXISTS ${kit}/${file})
    fail("the kit has no ${file}")
  endif()
endforeach()
# Relocatable: no installed file, binaries included, names the tree, the
# build or the prefix it was installed into.
foreach(path ${SOURCE_DIR} ${BUILD_DIR} ${stage})
  execute_process(COMMAND grep -rlF ${path} ${kit} OUTPUT_VARIABLE holders)
  if(NOT holders STREQUAL "")
    fail("installed files name ${path}:\n${holders}")
  endif()
endforeach()

# The kit's README names only what the kit holds.
if(EXISTS ${kit}/share/doc/KavroXR/README.md)
  file(READ ${kit}/share/doc/KavroXR/README.md readme)
  string(REGEX MATCHALL "`(include|lib|bin|share)/[^` ]*`" named "${readme}")
  foreach(path IN LISTS named)
    string(REGEX REPLACE "`([^`]*)`" "\\1" path "${path}")
    if(NOT EXISTS ${kit}/${path})
      fail("the kit's README names ${path}, which the kit does not hold")
    endif()
  endforeach()
endif()

# ---- The templates, out of the kit, against the moved kit -------------------
# Copied out of the installed kit as an author copies them, with the test's
# own outside projects.
set(src ${WORK_DIR}/src)
file(COPY ${kit}/share/KavroXR/templates/runtime-template
          ${kit}/share/KavroXR/templates/plugin-template
          ${CMAKE_CURRENT_LIST_DIR}/consumer ${CMAKE_CURRENT_LIST_DIR}/runtime-as-cxx
     DESTINATION ${src})
set(configure_args -G ${GENERATOR} -DCMAKE_C_COMPILER=${C_COMPILER}
                   -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_PREFIX_PATH=${kit}
                   -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)
function(build_project name source build)
  run("configure ${name}" configured ${CMAKE_COMMAND} -S ${source} -B ${build} ${configure_args}
      ${ARGN})
  if(configured)
    run("build ${name}" built ${CMAKE_COMMAND} --build ${build} ${build_jobs})
  endif()
  # What the compiler was told: no include path into the tree or the build.
  if(EXISTS ${build}/compile_commands.json)
    file(READ ${build}/compile_commands.json commands)
    foreach(path ${SOURCE_DIR} ${BUILD_DIR})
      string(FIND "${commands}" "${path}" at)
      if(NOT at EQUAL -1)
        fail("${name} was compiled with a path into ${path}")
      endif()
    endforeach()
  endif()
endfunction()

set(runtime ${WORK_DIR}/build/runtime-template/libQvsRuntime.so)
set(plugin ${WORK_DIR}/build/plugin-template/libQvsNativePlugin.so)
set(runtime_cxx ${WORK_DIR}/build/runtime-as-cxx/runtime-template/libQvsRuntime.so)
set(runtime_entry_points getKavroXRAPIVersion getKavroXRRuntimeInfo getKavroXREnvironment2)
build_project("the runtime template" ${src}/runtime-template ${WORK_DIR}/build/runtime-template)
build_project("the plug-in template" ${src}/plugin-template ${WORK_DIR}/build/plugin-template)
# Once more as C++: the prototypes keep the entry points' C names.
build_project("the runtime template as C++" ${src}/runtime-as-cxx ${WORK_DIR}/build/runtime-as-cxx
              -DTEMPLATE_DIR=${src}/runtime-template)
expect_exports(${runtime} "the runtime template" ${runtime_entry_points})
expect_exports(${runtime_cxx} "the runtime template built as C++" ${runtime_entry_points})
expect_exports(${plugin} "the plug-in template" LoadXrSubsystems UnLoadXrSubsystems
               GetFrustumInfo SetKeyEventToInput KavroSimRenderFrame)
# Hidden by default: the runtime exports its entry points and nothing else.
foreach(library ${runtime} ${runtime_cxx})
  defined_exports(${library} names)
  list(REMOVE_ITEM names ${runtime_entry_points})
  if(names)
    fail("${library} exports more than its entry points: ${names}")
  endif()
endforeach()

# ---- A consumer of the library, the version and the entry-point checks -------
build_project("the consumer" ${src}/consumer ${WORK_DIR}/build/consumer
              -DKIT_VERSION=${KIT_VERSION})
run("the consumer of KavroXR::loader" ran ${WORK_DIR}/build/consumer/loader_consumer)
# Without the checks, C++ takes the wrong definitions for overloads.
defined_exports(${WORK_DIR}/build/consumer/liboverloaded_entry_points.so names)
foreach(name getKavroXREnvironment2 LoadXrSubsystems)
  if(name IN_LIST names OR NOT names MATCHES "_Z[0-9]+${name}")
    fail("an overload of ${name} was not exported under a mangled name: ${names}")
  endif()
endforeach()
# SameMajorVersion: another major version is refused.
string(REGEX MATCH "^[0-9]+" major ${KIT_VERSION})
math(EXPR next_major "${major} + 1")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${src}/consumer
                        -B ${WORK_DIR}/build/consumer-next ${configure_args}
                        -DKIT_VERSION=${next_major}.0
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(status EQUAL 0 OR NOT output MATCHES "compatible with requested version")
  fail("a consumer asking for version ${next_major}.0 was not refused:\n${output}")
endif()

# ---- A short simulator session with each template ----------------------------
if(EXISTS ${runtime})
  run("a session with the runtime template" ran ${SIM_CHECK} kit-runtime
      ${WORK_DIR}/session-runtime ${SIM_HOST} --runtime ${runtime} --frames 90 --hz 90
      --camera off)
endif()
if(EXISTS ${plugin})
  run("a session with the plug-in template" ran ${SIM_CHECK} kit-plugin
      ${WORK_DIR}/session-plugin ${SIM_HOST} --plugin ${plugin} --frames 90 --hz 90 --camera off)
endif()

# ---- The certification suite with each template: no configuration fails ------
# Short sessions: the matrix is under test here, not the timing.
foreach(template runtime plugin)
  if(EXISTS ${${template}})
    run("the certification suite with the ${template} template" ran
        ${CMAKE_COMMAND} -E env KAVRO_SIM_HOST=${SIM_HOST}
        ${SOURCE_DIR}/scripts/simulate --suite --${template} ${${template}} --frames 30
        --out ${WORK_DIR}/suite-${template})
  endif()
endforeach()

get_property(failures GLOBAL PROPERTY kit_failures)
file(REMOVE_RECURSE ${WORK_DIR})
if(failures)
  message(FATAL_ERROR "The kit failed:\n${failures}")
endif()
message(STATUS "The kit installs, moves, builds both templates and runs them cleanly")
