# Plays the NDK's toolchain file for a configure-only test on a machine
# without the NDK: it sets what the build reads of an Android configuration
# (ANDROID, the ABI and the C++ runtime) and the find-root settings the NDK's
# file sets, which re-root every search under the NDK's own folders. The
# system name and the compilers stay the host's: an Android system name would
# make CMake look for a real NDK.
set(ANDROID TRUE)
set(ANDROID_ABI arm64-v8a)
set(ANDROID_PLATFORM android-26)
set(ANDROID_STL c++_shared)

# A folder that exists and holds none of the dependencies, as the NDK's
# folders hold no libyuv or libLensCore.
set(CMAKE_FIND_ROOT_PATH "${CMAKE_CURRENT_LIST_DIR}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
