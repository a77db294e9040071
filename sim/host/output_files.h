// The session's files: camera frames as PNG pictures, the per-frame CSV and
// an SVG plot of the head angles and the vsync period over time.
#ifndef KAVRO_SIM_HOST_OUTPUT_FILES_H
#define KAVRO_SIM_HOST_OUTPUT_FILES_H

#include <string>

#include "host/managed_callbacks.h"
#include "host/session_record.h"

namespace kavro::simhost {

// Writes a delivered frame: ARGB frames as they are (libyuv's ARGB, bytes
// B, G, R, A), NV21 frames converted first. False with a message on failure.
bool WriteCameraPng(const CameraFrameCopy& frame, CameraForm form, const std::string& path,
                    std::string* error);
bool WriteFramesCsv(const SessionRecord& record, const std::string& path, std::string* error);
bool WritePlotSvg(const SessionRecord& record, const std::string& path, std::string* error);

}  // namespace kavro::simhost

#endif  // KAVRO_SIM_HOST_OUTPUT_FILES_H
