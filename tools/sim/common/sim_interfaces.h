// What the simulated runtime and the sample XR plug-in offer beyond the
// contracts with the library, for the host that drives them: the runtime's
// settings (environment variables) and statistics, the element layout of the
// buffers its slots fill, and what the plug-in saw in its frames.
//
// Every extra entry point is looked up by name at run time, so a host session
// against another runtime (one without these names) runs all the same.
#ifndef KAVRO_SIM_COMMON_SIM_INTERFACES_H
#define KAVRO_SIM_COMMON_SIM_INTERFACES_H

#include <stdbool.h>
#include <stdint.h>

#include "kavroxr/runtime_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- The simulated runtime ------------------------------------------------
 * Settings, read when the library makes the environment call:
 *   KAVRO_SIM_REFRESH_HZ   60, 72 or 90 (default 60)
 *   KAVRO_SIM_CAMERA_SIZE  WxH, both even, 16..4096 (default 640x480)
 *   KAVRO_SIM_DATA_DIR     folder of the configuration texts (yy_ost.json,
 *                          zq_ost.json, ez_calib.txt, ag_calib.txt)
 */
#define KAVRO_SIM_ENV_REFRESH_HZ "KAVRO_SIM_REFRESH_HZ"
#define KAVRO_SIM_ENV_CAMERA_SIZE "KAVRO_SIM_CAMERA_SIZE"
#define KAVRO_SIM_ENV_DATA_DIR "KAVRO_SIM_DATA_DIR"

/* Counters of what the runtime produced, for the host's report. */
typedef struct KavroSimRuntimeStats {
  int32_t refresh_hz;
  uint16_t camera_width;
  uint16_t camera_height;
  int64_t camera_frames_sent; /* frames handed to the camera handler */
  int64_t sensor_events_sent;
  int64_t rotation_events_sent;
  int64_t usb_events_sent;
  int64_t brightness_events_sent;
  int64_t vsyncs_skipped; /* vsync time stamps the display missed so far */
  int32_t environment_calls;
  int32_t dsp_module_preloaded; /* 1 when libQvsSimDsp.so was loaded before the runtime */
  char adsp_library_path[512];  /* ADSP_LIBRARY_PATH as the runtime found it */
  char data_dir[512];
} KavroSimRuntimeStats;

/* "kavroSimRuntimeGetStats" */
typedef void (*KavroSimRuntimeGetStatsFn)(KavroSimRuntimeStats* out);
#define KAVRO_SIM_RUNTIME_GET_STATS "kavroSimRuntimeGetStats"

/* Element layout of the buffers the simulated runtime's slots fill. */
#define KAVRO_SIM_HAND_JOINTS 21 /* getTrackingHandSkeletonNum */
#define KAVRO_SIM_HAND_VERTS 32  /* getTrackingHandVertsNum */
/*   skeleton and vertex getters:  float[n][3] (x, y, z): metres in the camera's axes
 *                                 (CAM: x right, y down, z forward), in OpenGL's
 *                                 (_GLAxis: x right, y up, z backward), or NDC
 *   root rotation:                float[4] quaternion x, y, z, w (CAM or _GLAxis axes)
 *   root rotation Euler:          float[3] yaw, pitch, roll in degrees
 *   root rotation axis CAM:       float[3][3] the three unit axes
 *   stable anchor point:          float[3]
 *   skeleton rotation all:        float[21][4] quaternions (second value ignored)
 *   focal length, principal point: float[2] in pixels
 *   image dimensions:             int32[2] width, height
 *   distortion:                   float[5] k1, k2, p1, p2, k3
 *   camera yaw/pitch/roll:        float[3] in degrees
 * Sensor events: a = const float[3] accelerometer (m/s²), b = const float[3]
 * gyroscope (rad/s), c = const float[3] magnetometer (µT), d = int64 time
 * stamp. Rotation events: a = const float[4] head orientation x, y, z, w,
 * b = int64 time stamp, c = int64 sequence number. The arrays are valid while
 * the handler runs. Camera frames: NV21 of exactly w*h*3/2 bytes; the 64-bit
 * value is the frame's boot-clock time stamp. */

/* ---- The sample XR plug-in ---------------------------------------------- */

/* One rendered frame as the plug-in saw it. */
typedef struct KavroSimFrame {
  int64_t vsync_timestamp_ns; /* latest vsync, from getVsyncData */
  double vsync_period_ns;     /* the library's period estimate */
  int64_t display_time_ns;    /* predicted display time the pose was asked for */
  Position3f position;        /* head pose for the display time (flag 1) */
  Quaternion4f orientation;
  int32_t hand_count;
  int32_t pinching_hands;
  int64_t hand_frame_timestamp_ns;
  bool usb_connected;
  bool window_present;
} KavroSimFrame;

/* What the plug-in received and did, for the host's report. */
typedef struct KavroSimPluginStats {
  int32_t load_calls;
  int32_t unload_calls;
  int32_t map_entries; /* entries of the loader API map at the last load */
  int32_t missing_ids; /* functions the plug-in wanted and did not find */
  int64_t frames_rendered;
  int32_t frustum_calls;
  int32_t key_events;
  int32_t last_key_code;
  int32_t last_key_action;
  int32_t yy_ost_bytes; /* sizes of the configuration texts it read */
  int32_t zq_ost_bytes;
  int32_t head_tracking_type;
  int32_t viewport_width;
  int32_t viewport_height;
  bool terrabox;
  char glass_name[64];
  char sdk_type[64];
} KavroSimPluginStats;

/* Field of view of a frustum the plug-in answers GetFrustumInfo with:
 * tangents of the half angles and the clip planes. */
typedef struct KavroSimFrustum {
  float left, right, bottom, top;
  float near_plane, far_plane;
} KavroSimFrustum;

/* The per-frame hook of every XR plug-in that has one (kavroxr/xr_plugin_api.h):
 * renders one frame; false before LoadXrSubsystems. */
typedef bool (*KavroSimRenderFrameFn)(void);
#define KAVRO_SIM_PLUGIN_RENDER_FRAME "KavroSimRenderFrame"
/* "KavroSimLastFrame": the sample plug-in's latest frame; false before its
 * first. */
typedef bool (*KavroSimLastFrameFn)(KavroSimFrame* out);
#define KAVRO_SIM_PLUGIN_LAST_FRAME "KavroSimLastFrame"
/* "KavroSimGetPluginStats" */
typedef void (*KavroSimGetPluginStatsFn)(KavroSimPluginStats* out);
#define KAVRO_SIM_PLUGIN_GET_STATS "KavroSimGetPluginStats"
/* "GetFrustumInfo" of the plug-in: first value a KavroSimFrustum* (out),
 * second the eye (0 left, 1 right) as an integer; true when filled. */

#ifdef __cplusplus
}
#endif

#endif  // KAVRO_SIM_COMMON_SIM_INTERFACES_H
