/*
 * Writes the frames of a session record as two CSV files, one row per frame in the record's order.
 * Each function hands WriteTextFile a callback that fills the open stream, and passes its result
 * straight back to the caller. WriteFramesCsv rounds its figures, while WriteRenderPosesCsv writes
 * the pose through capture::FloatText so that no bit of a float is lost.
 */
#include <cstdio>

#include "tools/capture/float_text.h"
#include "tools/sim/host/output_files.h"

namespace kavro::simhost {

bool WriteFramesCsv(const SessionRecord& record, const std::string& path, std::string* error) {
  return WriteTextFile(path, error, [&](std::FILE* f) {
    std::fprintf(
        f,
        "frame,time_s,frame_interval_ms,render_ms,vsync_timestamp_ns,vsync_period_ns,"
        "display_time_ns,pose_timestamp_ns,px,py,pz,qx,qy,qz,qw,yaw_deg,pitch_deg,roll_deg,"
        "scripted_yaw_deg,scripted_pitch_deg,scripted_roll_deg,pose_error,hands\n");
    // The scripted motion is the simulated runtime's: with another runtime its
    // columns stay empty.
    const bool scripted = record.pose_checked;
    for (const FrameSample& s : record.frames) {
      // Three commas separate four empty fields, so a row has 23 columns whether or not the motion
      // is scripted.
      char motion[128] = ",,,";
      if (scripted) {
        std::snprintf(motion, sizeof(motion), "%.4f,%.4f,%.4f,%.3g", s.scripted_yaw_deg,
                      s.scripted_pitch_deg, s.scripted_roll_deg, s.pose_error);
      }
      // The conversions must stay in the order of the header's names; motion fills four columns
      // through one %s. int64_t is long on some platforms and long long on others, so the casts
      // make it fit %lld.
      std::fprintf(
          f,
          "%d,%.6f,%.3f,%.3f,%lld,%.3f,%lld,%lld,%.6f,%.6f,%.6f,%.7f,%.7f,%.7f,%.7f,%.4f,%.4f,%.4f,"
          "%s,%d\n",
          s.index, s.time_s, s.interval_ms, s.render_ms,
          static_cast<long long>(s.vsync_timestamp_ns), s.vsync_period_ns,
          static_cast<long long>(s.display_time_ns), static_cast<long long>(s.pose_timestamp_ns),
          s.position.x, s.position.y, s.position.z, s.orientation.x, s.orientation.y,
          s.orientation.z, s.orientation.w, s.yaw_deg, s.pitch_deg, s.roll_deg, motion, s.hands);
    }
  });
}

bool WriteRenderPosesCsv(const SessionRecord& record, const std::string& path, std::string* error) {
  return WriteTextFile(path, error, [&](std::FILE* f) {
    std::fprintf(f, "frame,display_time_ns,pose_timestamp_ns,px,py,pz,qx,qy,qz,qw\n");
    for (const FrameSample& s : record.frames) {
      // The row is built in pieces: three integers with no comma after them, then seven values
      // that each bring their own leading comma, then the newline.
      std::fprintf(f, "%d,%lld,%lld", s.index, static_cast<long long>(s.display_time_ns),
                   static_cast<long long>(s.pose_timestamp_ns));
      // Every bit of each float (float_text.h).
      for (const float value : {s.position.x, s.position.y, s.position.z, s.orientation.x,
                                s.orientation.y, s.orientation.z, s.orientation.w}) {
        char text[capture::kFloatTextBytes];
        capture::FloatText(value, text);
        std::fprintf(f, ",%s", text);
      }
      std::fputc('\n', f);
    }
  });
}

}  // namespace kavro::simhost
