// The session's files: their names in the output folder, the camera frames
// as PNG pictures, the per-frame CSV and an SVG plot of the head angles and
// the vsync period over time.
#ifndef KAVRO_SIM_HOST_OUTPUT_FILES_H
#define KAVRO_SIM_HOST_OUTPUT_FILES_H

#include <cstdio>
#include <functional>
#include <string>

#include "tools/sim/host/managed_callbacks.h"
#include "tools/sim/host/session_record.h"

namespace kavro::simhost {

// Every file a session writes into its output folder (the camera pictures
// are camera-FORM.png). The ones an earlier session left are removed before
// a session starts, so that none is taken for this session's; other files
// in the folder stay.
inline constexpr char kLogFile[] = "log.txt";
inline constexpr char kJvmOutputFile[] = "jvm-output.txt";
inline constexpr char kJvmCrashFile[] = "jvm-crash.log";  // the JVM's fatal error log
inline constexpr char kSummaryFile[] = "summary.txt";
inline constexpr char kConformanceFile[] = "conformance.xml";
inline constexpr char kReportFile[] = "report.txt";  // the whole terminal report
inline constexpr char kFramesFile[] = "frames.csv";
inline constexpr char kPlotFile[] = "plot.svg";
inline constexpr char kSoakFile[] = "soak.csv";
// For comparing sessions bit for bit: the render poses, and what the
// managed callbacks received (host/delivery_log.h).
inline constexpr char kRenderPosesFile[] = "render-poses.csv";
inline constexpr char kEventsFile[] = "events.csv";
inline constexpr char kCameraFramesFile[] = "camera-frames.csv";
inline constexpr const char* kSessionFiles[] = {
    kLogFile,          kJvmOutputFile,    kJvmCrashFile,     kSummaryFile,        kConformanceFile,
    kFramesFile,       kPlotFile,         kSoakFile,         kRenderPosesFile,    kEventsFile,
    kCameraFramesFile, "camera-argb.png", "camera-nv21.png", "camera-direct.png", kReportFile};
// Removes those of kSessionFiles that exist in out_dir; false with a message
// when one stays.
bool RemoveSessionFiles(const std::string& out_dir, std::string* error);

// Creates the text file and hands it to write; false with a message when it
// cannot be created or a write failed.
bool WriteTextFile(const std::string& path, std::string* error,
                   const std::function<void(std::FILE*)>& write);

// Writes a delivered frame: ARGB frames as they are (libyuv's ARGB, bytes
// B, G, R, A), NV21 frames converted first. False with a message on failure.
bool WriteCameraPng(const CameraFrameCopy& frame, CameraForm form, const std::string& path,
                    std::string* error);
bool WriteFramesCsv(const SessionRecord& record, const std::string& path, std::string* error);
// Per rendered frame: the display time the plug-in asked the pose for, the
// render pose's time stamp and its seven floats, each in the shortest text
// that reads back as the same float (%.9g), so that two sessions' files
// are equal exactly when their poses are equal bit for bit.
bool WriteRenderPosesCsv(const SessionRecord& record, const std::string& path, std::string* error);
bool WritePlotSvg(const SessionRecord& record, const std::string& path, std::string* error);

}  // namespace kavro::simhost

#endif  // KAVRO_SIM_HOST_OUTPUT_FILES_H
