# The developer kit that `cmake --install` puts under a prefix, in the usual
# layout:
#   lib/libGfxPluginKavroXRLoader.so    the library (and, outside Android, our
#                                       stand-in for libandroid beside it)
#   include/kavroxr/                    the public headers
#   lib/cmake/KavroXR/                  the package: find_package(KavroXR)
#   bin/kavro-xr-capture                the capture reader (tools/capture/, desktop only)
#   share/KavroXR/templates/            the runtime and plug-in templates (examples/)
#   share/doc/KavroXR/                  the kit's README (cmake/kit/README.md) and docs/
# Every path in the package is relative to its own place, so the installed
# tree can be moved; `cmake --install --strip` leaves no path of the build in
# the binaries either.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KAVRO_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/KavroXR)
set(KAVRO_KIT_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/KavroXR)

# The public headers as a target of their own: KavroXR::headers once
# installed, where the package adds the JNI headers found for the consumer.
add_library(kavro_xr_headers INTERFACE)
target_include_directories(kavro_xr_headers INTERFACE
  $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
set_target_properties(kavro_xr_headers PROPERTIES EXPORT_NAME headers)
target_link_libraries(GfxPluginKavroXRLoader PUBLIC kavro_xr_headers)
set_target_properties(GfxPluginKavroXRLoader PROPERTIES EXPORT_NAME loader)

install(TARGETS GfxPluginKavroXRLoader kavro_xr_headers EXPORT KavroXRTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/kavroxr DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# What an author handed only the kit needs besides: the templates to start
# from, the kit's README, and the pages with the conformance rules.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/runtime-template
                  ${CMAKE_SOURCE_DIR}/examples/plugin-template
        DESTINATION ${CMAKE_INSTALL_DATADIR}/KavroXR/templates)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/kit/README.md DESTINATION ${KAVRO_KIT_DOC_DIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${KAVRO_KIT_DOC_DIR} FILES_MATCHING
        PATTERN "*.md")
if(NOT ANDROID)
  # The installed library finds the window layer beside it, and liblog where
  # the system keeps it (Debian's is outside the default search path).
  install(TARGETS kavro_android_layer LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  set_target_properties(GfxPluginKavroXRLoader PROPERTIES
                        INSTALL_RPATH "$ORIGIN" INSTALL_RPATH_USE_LINK_PATH ON)
endif()

install(EXPORT KavroXRTargets NAMESPACE KavroXR:: FILE KavroXRTargets.cmake
        DESTINATION ${KAVRO_PACKAGE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/KavroXRConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/package/KavroXRConfig.cmake
                              INSTALL_DESTINATION ${KAVRO_PACKAGE_DIR})
# One major version keeps the binary contracts: a newer minor version serves
# a consumer that asked for an older one.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/KavroXRConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/KavroXRConfig.cmake
              ${CMAKE_BINARY_DIR}/package/KavroXRConfigVersion.cmake
        DESTINATION ${KAVRO_PACKAGE_DIR})
