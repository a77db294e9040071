# Cross build for 64-bit ARM Linux with Debian's cross compiler; tests run
# through qemu-user against the multiarch :arm64 libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# -L / makes qemu run the programs with the multiarch arm64 loader and libc
# (libc6:arm64). The cross toolchain's own copy under /usr/aarch64-linux-gnu
# hangs in pthread_create under qemu-user here (the arm64 JVM among others),
# and so does QEMU_LD_PREFIX pointing there: the -L overrides it. Tests that
# start another program of the build start it through this emulator too, so
# no registration of qemu with the kernel (binfmt_misc) is needed.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64;-L;/)
