// Two panels over the session's time: head yaw, pitch and roll as read back
// through the library (lines) over the scripted motion (dashed), and the
// library's vsync period estimate against the period the display ran at
// (the configured one, or another runtime's as measured).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

#include "tools/sim/host/display_rate.h"
#include "tools/sim/host/output_files.h"

namespace kavro::simhost {
namespace {

// Lengths in the SVG's own units. The gap between the panels has to hold the upper panel's tick
// labels and time caption (15 and 30 below it) and the lower panel's title (10 above it).
constexpr double kWidth = 900, kPanelHeight = 260, kLeft = 70, kRight = 20, kTop = 40, kGap = 70;

// Maps time and value to drawing coordinates for one plot area. Both mappings divide by a range,
// so t_max must be above 0 and y_max above y_min; WritePlotSvg sees to that with its lower limits
// on time, angle range and margin.
struct Panel {
  double top;
  double y_min, y_max;
  double t_max;
  double X(double t) const { return kLeft + (t / t_max) * (kWidth - kLeft - kRight); }
  // SVG's y grows downwards, hence the 1.0 minus. With top 40 and a range of -10 to 10, the value
  // 5 lies at 40 + (1 - 0.75) * 260 = 105.
  double Y(double v) const { return top + (1.0 - (v - y_min) / (y_max - y_min)) * kPanelHeight; }
};

using SampleValue = std::function<double(const FrameSample&)>;

// Draws one series of the record. The two accessors choose the clock and the figure, so the same
// code serves poses at display time and vsync estimates at frame time. Here `open` means that the
// current element has no point yet.
std::string Polyline(const SessionRecord& record, const Panel& panel, const SampleValue& time,
                     const SampleValue& value, const char* colour, const char* extra) {
  std::ostringstream out;
  out << "<polyline fill=\"none\" stroke=\"" << colour << "\" stroke-width=\"1.5\" " << extra
      << " points=\"";
  // A value that is not there (NaN) breaks the line: it is not drawn on the
  // axis.
  bool open = true;
  for (const FrameSample& s : record.frames) {
    const double raw = value(s);
    if (std::isnan(raw)) {
      // Only an element that already has points is closed, so a run of NaNs makes a single break:
      // 1, 2, NaN, NaN, 3 gives one element with two points and one with the last.
      if (!open)
        out << "\"/>\n<polyline fill=\"none\" stroke=\"" << colour << "\" stroke-width=\"1.5\" "
            << extra << " points=\"";
      open = true;
      continue;
    }
    open = false;
    // Values beyond the panel's range are drawn on its edge, so that a line cannot run into the
    // other panel or the labels. The NaN test has to come first, as clamp would let a NaN through
    // into the points.
    const double v = std::clamp(raw, panel.y_min, panel.y_max);
    out << panel.X(std::clamp(time(s), 0.0, panel.t_max)) << "," << panel.Y(v) << " ";
  }
  out << "\"/>\n";
  return out.str();
}

// Draws the frame, grid and labels of a panel. The frame is filled and SVG paints in document
// order, so this has to come before the panel's lines and legend or it would cover them.
void Axes(std::ostringstream& out, const Panel& panel, const char* title, const char* unit,
          int y_steps) {
  out << "<rect x=\"" << kLeft << "\" y=\"" << panel.top << "\" width=\"" << kWidth - kLeft - kRight
      << "\" height=\"" << kPanelHeight << "\" fill=\"#fafafa\" stroke=\"#999\"/>\n";
  out << "<text x=\"" << kLeft << "\" y=\"" << panel.top - 10 << "\" font-size=\"15\">" << title
      << "</text>\n";
  // y_steps counts intervals, so there is one more grid line than that: 4 steps over -10 to 10
  // give -10, -5, 0, 5 and 10.
  for (int i = 0; i <= y_steps; ++i) {
    const double v = panel.y_min + (panel.y_max - panel.y_min) * i / y_steps;
    const double y = panel.Y(v);
    out << "<line x1=\"" << kLeft << "\" x2=\"" << kWidth - kRight << "\" y1=\"" << y << "\" y2=\""
        << y << "\" stroke=\"#e3e3e3\"/>\n";
    char label[32];
    std::snprintf(label, sizeof(label), "%.3g", v);
    out << "<text x=\"" << kLeft - 6 << "\" y=\"" << y + 4
        << "\" font-size=\"11\" text-anchor=\"end\">" << label << "</text>\n";
  }
  out << "<text x=\"14\" y=\"" << panel.top + kPanelHeight / 2
      << "\" font-size=\"12\" transform=\"rotate(-90 14 " << panel.top + kPanelHeight / 2
      << ")\" text-anchor=\"middle\">" << unit << "</text>\n";
  // Round time ticks: the smallest of 0.1, 0.2, 0.5, 1, 2, 5 ... seconds
  // that gives at most ten of them.
  double step = 0.1;
  // The factors repeat as 2, 2.5, 2, which keeps the steps at 1, 2 or 5 times a power of ten. For
  // 34 s the step goes 0.1, 0.2, 0.5, 1, 2, 5 and stops there, since 34 / 5 is 6.8.
  for (int i = 0; panel.t_max / step > 10.0; ++i) step *= (i % 3 == 1) ? 2.5 : 2.0;
  // The small allowance keeps a last tick that falls on t_max when the repeated additions end
  // slightly above it.
  for (double t = 0.0; t <= panel.t_max + 1e-9; t += step) {
    char label[32];
    // Rounding to tenths removes the error of those additions from the label and loses nothing, as
    // every step is a multiple of 0.1.
    std::snprintf(label, sizeof(label), "%g", std::round(t * 10.0) / 10.0);
    out << "<text x=\"" << panel.X(t) << "\" y=\"" << panel.top + kPanelHeight + 15
        << "\" font-size=\"11\" text-anchor=\"middle\">" << label << "</text>\n";
  }
  out << "<text x=\"" << kWidth - kRight << "\" y=\"" << panel.top + kPanelHeight + 30
      << "\" font-size=\"11\" text-anchor=\"end\">time (s)</text>\n";
}

void Legend(std::ostringstream& out, double x, double y, const char* colour, const char* text,
            bool dashed) {
  out << "<line x1=\"" << x << "\" x2=\"" << x + 24 << "\" y1=\"" << y << "\" y2=\"" << y
      << "\" stroke=\"" << colour << "\" stroke-width=\"2\""
      << (dashed ? " stroke-dasharray=\"5,3\"" : "") << "/>\n";
  out << "<text x=\"" << x + 30 << "\" y=\"" << y + 4 << "\" font-size=\"12\">" << text
      << "</text>\n";
}

}  // namespace

bool WritePlotSvg(const SessionRecord& record, const std::string& path, std::string* error) {
  const double t_max = record.frames.empty() ? 1.0 : std::max(record.frames.back().time_s, 1e-3);
  // Poses are drawn at the display time they were asked for, vsync
  // estimates at the time of the frame that read them.
  const int64_t first_display = record.frames.empty() ? 0 : record.frames.front().display_time_ns;
  const SampleValue display_time = [first_display](const FrameSample& s) {
    // The difference is taken in integers before the conversion, so a large clock value costs no
    // precision.
    return static_cast<double>(s.display_time_ns - first_display) * 1e-9;
  };
  const SampleValue frame_time = [](const FrameSample& s) { return s.time_s; };
  const double display_max =
      record.frames.empty() ? 1.0 : std::max(display_time(record.frames.back()), 1e-3);
  std::ostringstream out;
  const double height = kTop + 2 * kPanelHeight + kGap + 50;
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\"" << height
      << "\" font-family=\"sans-serif\">\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";

  double angle_range = 5.0;
  for (const FrameSample& s : record.frames) {
    // Only the angles read back widen the range; a scripted angle beyond it is drawn on the
    // panel's edge. angle_range stands first in the list so that a NaN, which compares false, does
    // not replace it.
    angle_range = std::max(
        {angle_range, std::fabs(s.yaw_deg), std::fabs(s.pitch_deg), std::fabs(s.roll_deg)});
  }
  // Rounds up to a multiple of 5 degrees: a largest angle of 12.3 gives a panel from -15 to 15.
  angle_range = std::ceil(angle_range / 5.0) * 5.0;
  const Panel angles{kTop, -angle_range, angle_range, display_max};
  Axes(out, angles, "Head pose read back through the library (render pose), at its display time",
       "degrees", 4);
  const bool scripted = record.pose_checked;
  // The scripted curves are written first so that the solid lines read back are painted over them.
  if (scripted) {
    out << Polyline(
        record, angles, display_time, [](const FrameSample& s) { return s.scripted_yaw_deg; },
        "#9ecae1", "stroke-dasharray=\"5,3\"");
    out << Polyline(
        record, angles, display_time, [](const FrameSample& s) { return s.scripted_pitch_deg; },
        "#fdae6b", "stroke-dasharray=\"5,3\"");
    out << Polyline(
        record, angles, display_time, [](const FrameSample& s) { return s.scripted_roll_deg; },
        "#a1d99b", "stroke-dasharray=\"5,3\"");
  }
  out << Polyline(
      record, angles, display_time, [](const FrameSample& s) { return s.yaw_deg; }, "#1f77b4", "");
  out << Polyline(
      record, angles, display_time, [](const FrameSample& s) { return s.pitch_deg; }, "#ff7f0e",
      "");
  out << Polyline(
      record, angles, display_time, [](const FrameSample& s) { return s.roll_deg; }, "#2ca02c", "");
  Legend(out, kLeft + 10, kTop + 15, "#1f77b4", "yaw", false);
  Legend(out, kLeft + 90, kTop + 15, "#ff7f0e", "pitch", false);
  Legend(out, kLeft + 180, kTop + 15, "#2ca02c", "roll", false);
  if (scripted) Legend(out, kLeft + 260, kTop + 15, "#999", "scripted motion", true);

  // The reference is the period the display really ran at: the configured
  // one for the simulated runtime, the measured one for another.
  const DisplayRate rate = DisplayRateOf(record);
  const bool reference = rate.period_ns > 0;
  // Without a known period the nominal one from the options (about 11.1 ms at 90 Hz) only gives
  // the scale a starting point; no reference line or legend entry is drawn for it.
  const double configured_ms = reference ? rate.period_ns * 1e-6 : 1000.0 / record.options.hz;
  double lo = configured_ms, hi = configured_ms;
  for (const FrameSample& s : record.frames) {
    // A period of 0 or less counts as no estimate. Taking it in would stretch the axis down to 0;
    // the accessor further down turns it into a break in the line.
    if (s.vsync_period_ns > 0) {
      lo = std::min(lo, s.vsync_period_ns * 1e-6);
      hi = std::max(hi, s.vsync_period_ns * 1e-6);
    }
  }
  // The 5 % share keeps the axis from collapsing when every estimate equals the reference: at 10
  // ms it runs from 9.5 to 10.5. With estimates up to 20 ms the spread decides, and a margin of 2
  // gives 8 to 22.
  const double margin = std::max(0.05 * configured_ms, (hi - lo) * 0.2);
  const Panel vsync{kTop + kPanelHeight + kGap, std::max(0.0, lo - margin), hi + margin, t_max};
  Axes(out, vsync,
       rate.source == "configured"
           ? "Vsync period: the library's estimate and the configured period"
           : "Vsync period: the library's estimate and the runtime's period",
       "milliseconds", 4);
  if (reference) {
    out << "<line x1=\"" << kLeft << "\" x2=\"" << kWidth - kRight << "\" y1=\""
        << vsync.Y(configured_ms) << "\" y2=\"" << vsync.Y(configured_ms)
        << "\" stroke=\"#999\" stroke-dasharray=\"5,3\"/>\n";
  }
  out << Polyline(
      record, vsync, frame_time,
      [](const FrameSample& s) {
        return s.vsync_period_ns > 0 ? s.vsync_period_ns * 1e-6 : std::nan("");
      },
      "#d62728", "");
  Legend(out, kLeft + 10, vsync.top + 15, "#d62728", "estimate", false);
  if (reference) {
    Legend(out, kLeft + 110, vsync.top + 15, "#999",
           rate.source == "configured" ? "configured" : "the runtime's (measured)", true);
  }
  out << "</svg>\n";

  std::ofstream file(path);
  file << out.str();
  if (!file) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace kavro::simhost
