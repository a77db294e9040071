#include "tools/sim/host/options.h"

#include <sys/stat.h>

#include <cstdlib>

namespace kavro::simhost {
namespace {

bool ParseInt(const std::string& text, long min, long max, long* out) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  const long value = std::strtol(text.c_str(), nullptr, 10);
  if (value < min || value > max) return false;
  *out = value;
  return true;
}

bool ParseSize(const std::string& text, uint16_t* w, uint16_t* h) {
  const size_t x = text.find('x');
  if (x == std::string::npos) return false;
  long width = 0, height = 0;
  if (!ParseInt(text.substr(0, x), 16, 4096, &width) ||
      !ParseInt(text.substr(x + 1), 16, 4096, &height)) {
    return false;
  }
  // NV21 halves both dimensions for its colour plane.
  if (width % 2 != 0 || height % 2 != 0) return false;
  *w = static_cast<uint16_t>(width);
  *h = static_cast<uint16_t>(height);
  return true;
}

// Minutes as "10" or "0.5": a decimal number with at most two decimals.
bool ParseMinutes(const std::string& text, double min, double max, double* out) {
  const size_t dot = text.find('.');
  const std::string whole = text.substr(0, dot);
  const std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
  long units = 0, hundredths = 0;
  if (!ParseInt(whole, 0, 100000, &units)) return false;
  if (dot != std::string::npos) {
    if (fraction.empty() || fraction.size() > 2 || !ParseInt(fraction, 0, 99, &hundredths))
      return false;
    if (fraction.size() == 1) hundredths *= 10;
  }
  const double value = static_cast<double>(units * 100 + hundredths) / 100.0;
  if (value < min || value > max) return false;
  *out = value;
  return true;
}

bool IsFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Both name one existing file (through links too).
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace

const char* CameraModeName(CameraMode mode) {
  switch (mode) {
    case CameraMode::kAll:
      return "all";
    case CameraMode::kArgb:
      return "argb";
    case CameraMode::kNv21:
      return "nv21";
    case CameraMode::kDirect:
      return "direct";
    case CameraMode::kOff:
      return "off";
  }
  return "?";
}

std::string DefaultOutDir() {
  const char* configured = std::getenv("KAVRO_SIM_OUT_DEFAULT");
  return configured != nullptr && configured[0] != '\0' ? configured : "kavro-xr-sim-out";
}

std::string Usage() {
  return "usage: kavro-xr-sim [options]   (each option also as --name=value)\n"
         "  --frames N        frames to render (1-100000, default 240)\n"
         "  --soak MINUTES    a soak: render for this wall time (0.1-1440 minutes, e.g. 10\n"
         "                    or 0.5) instead of a frame count, keep no per-frame records,\n"
         "                    print the memory figures every 5 s and judge their growth\n"
         "                    after the first minute (exit 3 when it fails)\n"
         "  --hz 60|72|90     display refresh rate of the simulated glasses (default 60)\n"
         "  --camera FORM     argb, nv21, direct or off; default: the three forms in turn\n"
         "  --size WxH        camera frame size, even sizes of 16 to 4096 (default 640x480)\n"
         "  --runtime PATH    drive this XR runtime library instead of the simulated one;\n"
         "                    the other libraries of its folder go beside it and on the\n"
         "                    preload list\n"
         "  --replay FILE     replay a session capture: the replay runtime answers from it\n"
         "                    in place of the runtime (give a simulator recording the\n"
         "                    recorded session's --frames, --hz, --camera and --size)\n"
         "  --strict          with --replay: skipped deliveries, calls the capture does not\n"
         "                    answer (misses but a pose read outside the recorded stamps)\n"
         "                    and a cut or corrupt capture are problems (exit 3)\n"
         "  --record FILE     record the session into this capture (the inspector's\n"
         "                    recording mode), to replay it with --replay\n"
         "  --plugin PATH     hand the map to this native XR plug-in instead of the sample one\n"
         "  --preload FILE    the app's preload list (library names, loaded from the app's\n"
         "                    library folder before the runtime) instead of the host's\n"
         "  --terrabox        run as on the Terrabox host device (libraries from /system/lib64)\n"
         "  --out DIR         the output folder (default " +
         DefaultOutDir() +
         "); a session first removes\n"
         "                    the files of an earlier one from it, and only those\n"
         "  --log             print the library's log lines as they come\n"
         "  --help            this text\n"
         "Every session runs the runtime and the XR plug-in through the inspectors, which\n"
         "judge them against their contracts: the report's runtime section, conformance.xml\n"
         "(JUnit XML, one test case per check) and the check.* keys of summary.txt.\n"
         "Exit codes: 0 a clean session; 1 the session could not run (a --replay file that\n"
         "is no capture included); 2 bad options;\n"
         "3 the session ran and found problems (a failed conformance check, JNI warnings,\n"
         "error lines besides the USB handler's, a render pose that is not the runtime's,\n"
         "a soak whose memory grew, a --record that recorded nothing, with --strict a replay\n"
         "that could not give what was recorded); 4 the session\n"
         "crashed (the report names the call in progress; the JVM's crash file is\n"
         "jvm-crash.log in the output folder).\n";
}

bool ParseOptions(const std::vector<std::string>& args, Options* options, std::string* error) {
  Options o;
  bool frames_given = false;
  for (size_t i = 0; i < args.size(); ++i) {
    // "--name=value" is "--name value".
    std::string arg = args[i];
    std::string inline_value;
    bool has_inline_value = false;
    const size_t equals = arg.find('=');
    if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
      inline_value = arg.substr(equals + 1);
      arg.resize(equals);
      has_inline_value = true;
    }
    auto value = [&](std::string* out) {
      if (has_inline_value) {
        *out = inline_value;
        return true;
      }
      if (i + 1 >= args.size()) {
        *error = arg + " needs a value";
        return false;
      }
      *out = args[++i];
      return true;
    };
    auto flag = [&](bool* out) {
      if (has_inline_value) {
        *error = arg + " takes no value";
        return false;
      }
      *out = true;
      return true;
    };
    std::string v;
    if (arg == "--frames") {
      long n = 0;
      if (!value(&v)) return false;
      if (!ParseInt(v, 1, 100000, &n)) {
        *error = "--frames takes a whole number from 1 to 100000, not '" + v + "'";
        return false;
      }
      o.frames = static_cast<int>(n);
      frames_given = true;
    } else if (arg == "--soak") {
      if (!value(&v)) return false;
      if (!ParseMinutes(v, 0.1, 1440, &o.soak_minutes)) {
        *error = "--soak takes minutes from 0.1 to 1440 (e.g. 10 or 0.5), not '" + v + "'";
        return false;
      }
    } else if (arg == "--hz") {
      if (!value(&v)) return false;
      if (v != "60" && v != "72" && v != "90") {
        *error = "--hz takes 60, 72 or 90, not '" + v + "'";
        return false;
      }
      o.hz = std::atoi(v.c_str());
      o.hz_given = true;
    } else if (arg == "--camera") {
      if (!value(&v)) return false;
      if (v == "argb") {
        o.camera = CameraMode::kArgb;
      } else if (v == "nv21") {
        o.camera = CameraMode::kNv21;
      } else if (v == "direct") {
        o.camera = CameraMode::kDirect;
      } else if (v == "off") {
        o.camera = CameraMode::kOff;
      } else {
        *error = "--camera takes argb, nv21, direct or off, not '" + v + "'";
        return false;
      }
    } else if (arg == "--size") {
      if (!value(&v)) return false;
      if (!ParseSize(v, &o.camera_width, &o.camera_height)) {
        *error = "--size takes WxH with even sizes of 16 to 4096 (e.g. 640x480), not '" + v + "'";
        return false;
      }
      o.size_given = true;
    } else if (arg == "--runtime" || arg == "--plugin" || arg == "--preload") {
      if (!value(&v)) return false;
      if (!IsFile(v)) {
        *error = arg + ": no " + (arg == "--preload" ? "file" : "library file") + " at '" + v + "'";
        return false;
      }
      (arg == "--runtime" ? o.runtime : arg == "--plugin" ? o.plugin : o.preload) = v;
    } else if (arg == "--replay") {
      // Whether the file is a capture the replay runtime itself says, when
      // the session starts.
      if (!value(&v)) return false;
      if (v.empty()) {
        *error = "--replay needs a capture file";
        return false;
      }
      o.replay = v;
    } else if (arg == "--record") {
      if (!value(&v)) return false;
      // The capture settings separate their items with commas.
      if (v.empty() || v.find(',') != std::string::npos) {
        *error = "--record needs a file name without commas, not '" + v + "'";
        return false;
      }
      if (!IsFolder(FolderOf(v))) {
        *error = "--record: no folder '" + FolderOf(v) + "' for the capture";
        return false;
      }
      o.record = v;
    } else if (arg == "--out") {
      if (!value(&v)) return false;
      if (v.empty()) {
        *error = "--out needs a folder name";
        return false;
      }
      o.out_dir = v;
    } else if (arg == "--strict") {
      if (!flag(&o.strict)) return false;
    } else if (arg == "--terrabox") {
      if (!flag(&o.terrabox)) return false;
    } else if (arg == "--log") {
      if (!flag(&o.log)) return false;
    } else if (arg == "--help" || arg == "-h") {
      if (!flag(&o.help)) return false;
    } else {
      *error = "unknown option '" + args[i] + "'";
      return false;
    }
  }
  if (!o.replay.empty() && !o.runtime.empty()) {
    *error = "--replay answers from the capture in place of a runtime: leave out --runtime";
    return false;
  }
  if (o.strict && o.replay.empty()) {
    *error = "--strict judges a replay: give --replay FILE";
    return false;
  }
  if (!o.replay.empty() && !o.record.empty() && SameFile(o.replay, o.record)) {
    *error = "--record would overwrite the capture --replay reads: name another file";
    return false;
  }
  if (frames_given && o.soak_minutes > 0) {
    *error = "--soak runs for a time, not a frame count: leave out --frames";
    return false;
  }
  *options = o;
  return true;
}

}  // namespace kavro::simhost
