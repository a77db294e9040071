# Memory page size of the shipped library on arm64.
#
# Android devices with 16 KB memory pages load only libraries whose LOAD
# segments are aligned to 16 KB, and the store requires it of apps that target
# recent Android versions. The alignment is the linker's maximum page size;
# the common page size decides where the read-only-after-relocation region
# (RELRO) ends, which the loader protects in whole pages, so both are 16 KB.
# Such a library still loads on devices with 4 KB pages.
#
# Every arm64 build links this way: the NDK build for arm64-v8a and the Linux
# cross build that runs the tests here, so the tests run the layout shipped.
function(kavro_use_16k_pages target)
  if(ANDROID_ABI STREQUAL "arm64-v8a" OR CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    target_link_options(${target} PRIVATE
                        -Wl,-z,max-page-size=16384 -Wl,-z,common-page-size=16384)
  endif()
endfunction()
