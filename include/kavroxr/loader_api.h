// Every function and global that libGfxPluginKavroXRLoader.so exports for
// the managed scripts, the native XR plug-in and other native code, grouped
// by area. Memory the library returns stays the library's; buffers handed in
// are written, never freed.
#ifndef KAVROXR_LOADER_API_H
#define KAVROXR_LOADER_API_H

#include "kavroxr/api/java_bridge.h"
#include "kavroxr/api/runtime_loader.h"
#include "kavroxr/api/unity_plugin.h"

#endif  // KAVROXR_LOADER_API_H
