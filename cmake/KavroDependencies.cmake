# Platform dependencies, gathered into one interface target, kavro::platform.
#
# Android (NDK, arm64-v8a, c++_shared): the NDK's liblog, libandroid and libdl,
# libyuv from KAVRO_LIBYUV_ROOT, and the graphics and lens libraries as needed
# libraries. Linux (desktop and the arm64 test build): Debian's liblog for
# Linux, libyuv, the JDK's JNI headers, and our own window layer in
# platform/android standing in for libandroid.
find_package(Threads REQUIRED)
add_library(kavro_platform INTERFACE)
add_library(kavro::platform ALIAS kavro_platform)
# Our declarations of Unity's plug-in interfaces, on every platform.
target_include_directories(kavro_platform INTERFACE ${CMAKE_SOURCE_DIR}/platform/unity)

if(ANDROID)
  if(NOT ANDROID_STL STREQUAL "c++_shared")
    # The string and map objects handed to the native XR plug-in must have one
    # layout on both sides, which only the shared C++ runtime guarantees.
    message(FATAL_ERROR "Configure with -DANDROID_STL=c++_shared")
  endif()
  set(KAVRO_LIBYUV_ROOT "" CACHE PATH "libyuv built for the NDK: include/ and lib/libyuv.a or .so")
  set(KAVRO_LENSCORE_LIBRARY "" CACHE FILEPATH "The maker's libLensCore.so for arm64-v8a")
  # The folders given are outside the NDK: the NDK's toolchain file re-roots
  # every search under its own folders (find-root modes ONLY), so these
  # searches opt out of the re-rooting.
  find_library(KAVRO_LIBYUV NAMES yuv PATHS ${KAVRO_LIBYUV_ROOT}/lib
               NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  find_path(KAVRO_LIBYUV_INCLUDE libyuv/convert_argb.h PATHS ${KAVRO_LIBYUV_ROOT}/include
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT KAVRO_LIBYUV OR NOT KAVRO_LIBYUV_INCLUDE)
    message(FATAL_ERROR "KAVRO_LIBYUV_ROOT=${KAVRO_LIBYUV_ROOT} must hold libyuv built for the "
                        "NDK: lib/libyuv.a or lib/libyuv.so and include/libyuv/convert_argb.h")
  endif()
  target_include_directories(kavro_platform INTERFACE ${KAVRO_LIBYUV_INCLUDE})
  target_link_libraries(kavro_platform INTERFACE ${KAVRO_LIBYUV} log android dl)
  # Loaded with the library although none of their functions is called.
  set(KAVRO_NEEDED GLESv2 GLESv3 EGL)
  if(KAVRO_LENSCORE_LIBRARY)
    include(${CMAKE_CURRENT_LIST_DIR}/KavroSoname.cmake)
    kavro_require_soname(KAVRO_LENSCORE_LIBRARY ${KAVRO_LENSCORE_LIBRARY})
    list(APPEND KAVRO_NEEDED ${KAVRO_LENSCORE_LIBRARY})
  endif()
  target_link_libraries(kavro_platform INTERFACE "-Wl,--no-as-needed" ${KAVRO_NEEDED}
                        "-Wl,--as-needed")
else()
  set(KAVRO_JDK_HOME "/usr/lib/jvm/java-17-openjdk-amd64" CACHE PATH "OpenJDK 17 home")
  # jni.h and jni_md.h are the same for every Linux processor, so the arm64
  # build uses the host JDK's headers.
  find_path(KAVRO_JNI_INCLUDE jni.h PATHS ${KAVRO_JDK_HOME}/include NO_DEFAULT_PATH REQUIRED)
  # The JVM that the JVM tests and the simulator run in, a setting of its own:
  # the host JDK in a native build; in a cross build a JVM for the target
  # processor, by default where Debian puts its arm64 OpenJDK
  # (openjdk-17-jre-headless:arm64). A cross build without one still builds
  # and runs every test that needs no JVM, and marks the others skipped.
  if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    set(kavro_target_java_home_default /usr/lib/jvm/java-17-openjdk-arm64)
  elseif(CMAKE_CROSSCOMPILING)
    set(kavro_target_java_home_default "")
  else()
    set(kavro_target_java_home_default ${KAVRO_JDK_HOME})
  endif()
  set(KAVRO_TARGET_JAVA_HOME "${kavro_target_java_home_default}" CACHE PATH
      "Java home of the JVM the tests and the simulator run in (of the target processor)")
  find_library(KAVRO_TARGET_LIBJVM jvm PATHS ${KAVRO_TARGET_JAVA_HOME}/lib/server
               NO_DEFAULT_PATH)
  if(KAVRO_TARGET_LIBJVM)
    set(KAVRO_HAVE_TARGET_JVM ON)
  elseif(CMAKE_CROSSCOMPILING)
    set(KAVRO_HAVE_TARGET_JVM OFF)
    message(WARNING "No JVM for ${CMAKE_SYSTEM_PROCESSOR} (no lib/server/libjvm.so in "
            "KAVRO_TARGET_JAVA_HOME='${KAVRO_TARGET_JAVA_HOME}'): the JVM tests and the "
            "simulator's end-to-end sessions are skipped")
  else()
    message(FATAL_ERROR "No libjvm.so in ${KAVRO_TARGET_JAVA_HOME}/lib/server")
  endif()
  find_library(KAVRO_LIBLOG NAMES log
               PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/android NO_DEFAULT_PATH REQUIRED)
  find_path(KAVRO_LIBLOG_INCLUDE android/log.h PATHS /usr/include/android NO_DEFAULT_PATH
            REQUIRED)
  find_library(KAVRO_LIBYUV NAMES yuv REQUIRED)
  find_path(KAVRO_LIBYUV_INCLUDE libyuv.h REQUIRED)
  add_subdirectory(${CMAKE_SOURCE_DIR}/platform/android ${CMAKE_BINARY_DIR}/platform/android)
  target_include_directories(kavro_platform INTERFACE
                             ${KAVRO_JNI_INCLUDE} ${KAVRO_JNI_INCLUDE}/linux
                             ${KAVRO_LIBLOG_INCLUDE} ${KAVRO_LIBYUV_INCLUDE})
  target_link_libraries(kavro_platform INTERFACE ${KAVRO_LIBLOG} ${KAVRO_LIBYUV}
                        kavro_android_layer ${CMAKE_DL_LIBS})
endif()
