// Every function and global that libGfxPluginKavroXRLoader.so exports for
// the managed scripts, the native XR plug-in and other native code, grouped
// by area. Memory the library returns stays the library's; buffers handed in
// are written, never freed.
#ifndef KAVROXR_LOADER_API_H
#define KAVROXR_LOADER_API_H

#include "kavroxr/api/camera.h"
#include "kavroxr/api/config_data.h"
#include "kavroxr/api/event_callbacks.h"
#include "kavroxr/api/gesture_tracking.h"
#include "kavroxr/api/glass_info.h"
#include "kavroxr/api/head_tracking.h"
#include "kavroxr/api/java_bridge.h"
#include "kavroxr/api/phone_tracking.h"
#include "kavroxr/api/render_surface.h"
#include "kavroxr/api/runtime_loader.h"
#include "kavroxr/api/sdk_properties.h"
#include "kavroxr/api/unity_plugin.h"
#include "kavroxr/api/vsync_timing.h"

#endif  // KAVROXR_LOADER_API_H
