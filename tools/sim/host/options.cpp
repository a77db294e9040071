/*
 * Turns the simulator's command line into an Options value and supplies the usage text. A table of
 * rules pairs each option's names with a handler, and the handlers lean on small strict parsers
 * for whole numbers, sizes, minutes and paths. ParseOptions walks the arguments, finds the rule,
 * settles where the value comes from and lets the handler store it in a local Options. Once all
 * arguments are read it checks the combinations that exclude each other and whether the given
 * libraries can be loaded, and only then hands the result to the caller. Every refusal travels
 * back as false with a message in *error.
 */
#include "tools/sim/host/options.h"

#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <tuple>

#include "tools/sim/host/library_file_check.h"

namespace kavro::simhost {
namespace {

// Accepts plain digits only: no sign, space or suffix. At most nine characters are let through, so
// the largest value, 999999999, fits even a 32-bit long and strtol cannot overflow. Leading zeros
// count towards the nine. On refusal *out keeps its old value, which callers rely on.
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

// Splits at the first 'x' and leaves the rest to ParseInt: "640x480" gives 640 and 480, while
// "640x480x2" fails because "480x2" is not all digits. The limit of 4096 also keeps both casts to
// uint16_t from losing bits. Neither output is written unless both numbers pass.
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
  // Without a dot, find gives npos and substr(0, npos) is the whole text, so "10" takes the same
  // path as "10.5".
  const size_t dot = text.find('.');
  const std::string whole = text.substr(0, dot);
  const std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
  long units = 0, hundredths = 0;
  // An empty whole part is refused by ParseInt, so ".5" must be written "0.5".
  if (!ParseInt(whole, 0, 100000, &units)) return false;
  if (dot != std::string::npos) {
    // A dot must be followed by one or two digits: "10." and "0.125" are both refused.
    if (fraction.empty() || fraction.size() > 2 || !ParseInt(fraction, 0, 99, &hundredths))
      return false;
    // A single decimal stands for tenths: "0.5" reads 5 and becomes 50 hundredths, while "0.05"
    // reads 5 and stays 5.
    if (fraction.size() == 1) hundredths *= 10;
  }
  // The sum is kept in whole hundredths and divided once, so a value on the bound compares equal
  // to it: "0.1" gives 10 / 100.0, the same double as the literal 0.1 that --soak passes as its
  // minimum.
  const double value = static_cast<double>(units * 100 + hundredths) / 100.0;
  if (value < min || value > max) return false;
  *out = value;
  return true;
}

bool IsFile(const std::string& path) {
  struct stat st {};
  // stat follows links, so a link to a regular file counts as a file, and a folder or a dangling
  // link does not.
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Works on the text alone, without looking at the disk: "a.cap" gives ".", "/a.cap" gives "/" and
// "/tmp/a.cap" gives "/tmp". The root needs its own case because cutting at slash 0 would leave an
// empty path.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Both name one existing file (through links too).
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  // An inode number is unique only within its device, so both must match. When either path does
  // not exist the answer is false.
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
  // Reached only by a value that is none of the enumerators. The switch has no default, so a
  // compiler can warn when a new mode is not named here.
  return "?";
}

// A variable that is set but empty counts as not set, so the folder name is never empty.
std::string DefaultOutDir() {
  const char* configured = std::getenv("KAVRO_SIM_OUT_DEFAULT");
  return configured != nullptr && configured[0] != '\0' ? configured : "kavro-xr-sim-out";
}

// Built anew at each call because it shows the default output folder in effect, which the
// environment can change. The ranges are written out by hand, so a limit changed in OptionRules or
// a new option has to be changed here too.
std::string Usage() {
  return "usage: kavro-xr-sim [options]   (each option also as --name=value)\n"
         "  --frames N        frames to render (1-100000, default 240), in each cycle\n"
         "  --cycles N        run the app's lifecycle after its initialisation N times in\n"
         "                    the process (1-100, default 1): surface, graphics device,\n"
         "                    callbacks, preview and trackers ended and begun again; each\n"
         "                    check names the cycle it failed in, and the library's heap\n"
         "                    must not grow after the first cycle\n"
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
         "  --warnings-fail   a warned conformance check (a bound crossed that is no\n"
         "                    failure, e.g. a per-frame slot's 99th percentile above\n"
         "                    250 us) is a problem (exit 3); without it warnings are shown\n"
         "                    and counted only\n"
         "  --record FILE     record the session into this capture (the inspector's\n"
         "                    recording mode), to replay it with --replay\n"
         "  --plugin PATH     hand the map to this native XR plug-in instead of the sample one\n"
         "  --preload FILE    the app's preload list (library names, loaded from the app's\n"
         "                    library folder before the runtime) instead of the host's\n"
         "  --terrabox        run as on the Terrabox host device (libraries from /system/lib64)\n"
         "  --no-exercise     leave out the calls of every filled slot and the edge inputs\n"
         "                    after the frame loop\n"
         "  --out DIR         the output folder (default " +
         DefaultOutDir() +
         "); a session first removes\n"
         "                    the files of an earlier one from it, and only those\n"
         "  --log             print the library's log lines as they come\n"
         "  --report brief|full  the terminal report: brief (the verdict, the failed checks,\n"
         "                    the notes and the main figures in at most 40 lines; the default)\n"
         "                    or full; the whole report is report.txt in the output folder\n"
         "  --watchdog SECONDS  end a session whose thread made no progress for this long\n"
         "                    (no frame, no call through the inspectors begun or returned;\n"
         "                    1-3600, default 10) with its report, naming the call it is in\n"
         "  --help            this text\n"
         "Every session runs the runtime and the XR plug-in through the inspectors, which\n"
         "judge them against their contracts: the report's runtime section, conformance.xml\n"
         "(JUnit XML, one test case per check) and the check.* keys of summary.txt.\n"
         "Exit codes: 0 a clean session; 1 the session could not run (a --replay file that\n"
         "is no capture included); 2 bad options (a --runtime or --plugin file that is no\n"
         "shared library for this desktop included);\n"
         "3 the session ran and found problems (a failed conformance check, with\n"
         "--warnings-fail a warned one, JNI warnings,\n"
         "error lines besides the USB handler's, a render pose that is not the runtime's,\n"
         "a soak whose memory grew, a --record that recorded nothing, with --strict a replay\n"
         "that could not give what was recorded); 4 the session\n"
         "crashed (the report names the call in progress; the JVM's crash file is\n"
         "jvm-crash.log in the output folder); 5 the session hung and the watchdog ended it\n"
         "(the report names the call it was stuck in).\n";
}

namespace {

// One option of the command line: its names, whether it takes a value, and
// what it does with it (false, with a message in *error, when it refuses
// it). A flag's handler gets an empty value.
struct OptionRule {
  // Compared whole with the argument, so abbreviations are not recognised. Names in one rule share
  // a handler, as --help and -h do.
  std::vector<const char*> names;
  bool takes_value;
  // Null when the handler would have to know which of the names was used; ParseOptions then calls
  // TakeFile with the name instead.
  std::function<bool(const std::string& value, Options* o, std::string* error)> apply;
};

// Its result is always false, so a handler can set the message and refuse in one return statement.
bool Refuse(std::string* error, const std::string& message) {
  *error = message;
  return false;
}

// Built on the first call and kept, so the pointer ParseOptions takes to a rule stays valid while
// it is used.
const std::vector<OptionRule>& OptionRules() {
  static const std::vector<OptionRule> rules = {
      {{"--frames"},
       true,
       [](const std::string& v, Options* o, std::string* error) {
         long n = 0;
         if (!ParseInt(v, 1, 100000, &n))
           return Refuse(error, "--frames takes a whole number from 1 to 100000, not '" + v + "'");
         o->frames = static_cast<int>(n);
         // The number alone cannot show whether it was asked for or is the default. ParseOptions
         // needs to know, to refuse --frames beside --soak even when the number given equals the
         // default.
         o->frames_given = true;
         return true;
       }},
      {{"--cycles"},
       true,
       [](const std::string& v, Options* o, std::string* error) {
         long n = 0;
         if (!ParseInt(v, 1, kMostCycles, &n))
           return Refuse(error, "--cycles takes a whole number from 1 to " +
                                    std::to_string(kMostCycles) + ", not '" + v + "'");
         o->cycles = static_cast<int>(n);
         return true;
       }},
      {{"--watchdog"},
       true,
       [](const std::string& v, Options* o, std::string* error) {
         long n = 0;
         if (!ParseInt(v, 1, 3600, &n))
           return Refuse(error, "--watchdog takes whole seconds from 1 to 3600, not '" + v + "'");
         o->watchdog_s = static_cast<int>(n);
         return true;
       }},
      {{"--soak"},
       true,
       [](const std::string& v, Options* o, std::string* error) {
         // ParseMinutes writes the field only on success. An accepted value is at least 0.1, which
         // is why soak_minutes > 0 can serve elsewhere as the sign that a soak was asked for.
         if (ParseMinutes(v, 0.1, 1440, &o->soak_minutes)) return true;
         return Refuse(error,
                       "--soak takes minutes from 0.1 to 1440 (e.g. 10 or 0.5), not '" + v + "'");
       }},
      {{"--hz"},
       true,
       [](const std::string& v, Options* o, std::string* error) {
         if (v != "60" && v != "72" && v != "90")
           return Refuse(error, "--hz takes 60, 72 or 90, not '" + v + "'");
         o->hz = std::atoi(v.c_str());
         o->hz_given = true;
         return true;
       }},
      {{"--camera"},
       true,
       [](const std::string& v, Options* o, std::string* error) {
         const struct {
           const char* name;
           CameraMode mode;
         } modes[] = {{"argb", CameraMode::kArgb},
                      {"nv21", CameraMode::kNv21},
                      {"direct", CameraMode::kDirect},
                      {"off", CameraMode::kOff}};
         // "all" is not in the list although CameraModeName knows it: the three forms in turn are
         // had by leaving the option out.
         for (const auto& m : modes) {
           if (v == m.name) {
             o->camera = m.mode;
             return true;
           }
         }
         return Refuse(error, "--camera takes argb, nv21, direct or off, not '" + v + "'");
       }},
      {{"--size"},
       true,
       [](const std::string& v, Options* o, std::string* error) {
         // The assignment's own value, true, is what the handler returns.
         if (ParseSize(v, &o->camera_width, &o->camera_height)) return o->size_given = true;
         return Refuse(
             error,
             "--size takes WxH with even sizes of 16 to 4096 (e.g. 640x480), not '" + v + "'");
       }},
      {{"--runtime", "--plugin", "--preload"}, true, nullptr},  // see below: the name decides
      {{"--replay"},
       true,
       [](const std::string& v, Options* o, std::string* error) {
         // Whether the file is a capture the replay runtime itself says, when
         // the session starts.
         if (v.empty()) return Refuse(error, "--replay needs a capture file");
         o->replay = v;
         return true;
       }},
      {{"--record"},
       true,
       [](const std::string& v, Options* o, std::string* error) {
         // The capture settings separate their items with commas.
         if (v.empty() || v.find(',') != std::string::npos)
           return Refuse(error, "--record needs a file name without commas, not '" + v + "'");
         // Only the folder has to exist, since the capture itself may be a new file. A bare name
         // is looked up in the current folder.
         if (!IsFolder(FolderOf(v)))
           return Refuse(error, "--record: no folder '" + FolderOf(v) + "' for the capture");
         o->record = v;
         return true;
       }},
      {{"--out"},
       true,
       [](const std::string& v, Options* o, std::string* error) {
         if (v.empty()) return Refuse(error, "--out needs a folder name");
         o->out_dir = v;
         return true;
       }},
      {{"--report"},
       true,
       [](const std::string& v, Options* o, std::string* error) {
         if (v != "brief" && v != "full")
           return Refuse(error, "--report takes brief or full, not '" + v + "'");
         o->full_report = v == "full";
         return true;
       }},
      {{"--strict"},
       false,
       [](const std::string&, Options* o, std::string*) { return o->strict = true; }},
      {{"--no-exercise"},
       false,
       [](const std::string&, Options* o, std::string*) {
         // Needs its own return: the short form used by the other flags would return the assigned
         // false, and ParseOptions would take that for a refusal.
         o->exercise = false;
         return true;
       }},
      {{"--warnings-fail"},
       false,
       [](const std::string&, Options* o, std::string*) { return o->warnings_fail = true; }},
      {{"--terrabox"},
       false,
       [](const std::string&, Options* o, std::string*) { return o->terrabox = true; }},
      {{"--log"},
       false,
       [](const std::string&, Options* o, std::string*) { return o->log = true; }},
      {{"--help", "-h"},
       false,
       [](const std::string&, Options* o, std::string*) { return o->help = true; }},
  };
  return rules;
}

// A library or list file given by --runtime, --plugin or --preload.
bool TakeFile(const std::string& option, const std::string& v, Options* o, std::string* error) {
  // Checks only that a regular file is there; whether a runtime or plug-in can be loaded is judged
  // at the end of ParseOptions. Below, a name other than --runtime and --plugin is stored as the
  // preload list, so another name added to this rule needs a branch of its own.
  if (!IsFile(v)) {
    return Refuse(error, option + ": no " + (option == "--preload" ? "file" : "library file") +
                             " at '" + v + "'");
  }
  (option == "--runtime" ? o->runtime : option == "--plugin" ? o->plugin : o->preload) = v;
  return true;
}

}  // namespace

// *options is written only when everything has passed; on false it is unchanged and *error says
// why. An option given twice keeps its last value. --help does not end the parsing: the arguments
// after it and the combinations are still checked, so "--help --nonsense" is refused.
bool ParseOptions(const std::vector<std::string>& args, Options* options, std::string* error) {
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    // "--name=value" is "--name value".
    std::string arg = args[i];
    std::string value;
    bool inline_value = false;
    // Only the first '=' separates, so "--out=a=b" gives the value "a=b".
    const size_t equals = arg.find('=');
    if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = arg.substr(equals + 1);
      arg.resize(equals);
      // Kept apart from the value because "--out=" does carry one, an empty one. Its handler then
      // refuses it, and the next argument is not taken in its place.
      inline_value = true;
    }
    const OptionRule* rule = nullptr;
    for (const OptionRule& candidate : OptionRules()) {
      for (const char* name : candidate.names) {
        if (arg == name) rule = &candidate;
      }
    }
    if (rule == nullptr) return Refuse(error, "unknown option '" + args[i] + "'");
    // Even "--log=" is refused, since the '=' alone marks a value as given.
    if (!rule->takes_value && inline_value) return Refuse(error, arg + " takes no value");
    if (rule->takes_value && !inline_value) {
      if (i + 1 >= args.size()) return Refuse(error, arg + " needs a value");
      // The next argument is taken whatever it looks like, and stepping i keeps it from being read
      // as an option. "--frames --log" thus hands "--log" to the --frames handler, which refuses
      // it.
      value = args[++i];
    }
    // By now arg is the bare name, without any "=value", which TakeFile relies on to choose the
    // field.
    const bool taken =
        rule->apply != nullptr ? rule->apply(value, &o, error) : TakeFile(arg, value, &o, error);
    if (!taken) return false;
  }
  // The combinations are checked after the loop, so the order of the options on the command line
  // does not matter.
  if (!o.replay.empty() && !o.runtime.empty()) {
    *error = "--replay answers from the capture in place of a runtime: leave out --runtime";
    return false;
  }
  if (o.strict && o.replay.empty()) {
    *error = "--strict judges a replay: give --replay FILE";
    return false;
  }
  // Comparing the files rather than the texts also catches another spelling of the path or a link.
  // A --record file that does not exist yet cannot match.
  if (!o.replay.empty() && !o.record.empty() && SameFile(o.replay, o.record)) {
    *error = "--record would overwrite the capture --replay reads: name another file";
    return false;
  }
  // A soak is one long lifecycle, and a capture holds one: a replay answers
  // the calls of the recorded lifecycle in their order.
  if (o.cycles > 1 && (o.soak_minutes > 0 || !o.record.empty() || !o.replay.empty())) {
    *error = std::string("--cycles repeats the lifecycle of a session of frames: leave out ") +
             (o.soak_minutes > 0  ? "--soak"
              : !o.record.empty() ? "--record"
                                  : "--replay");
    // The message names one conflict at a time, in the order soak, record, replay: with both
    // --soak and --record given it speaks of --soak only.
    return false;
  }
  if (o.frames_given && o.soak_minutes > 0) {
    *error = "--soak runs for a time, not a frame count: leave out --frames";
    return false;
  }
  // A library the host cannot load is refused here, with the path given.
  for (const auto& [option, path, what] : {std::tuple<const char*, const std::string&, const char*>{
                                               "--runtime", o.runtime, "the runtime"},
                                           {"--plugin", o.plugin, "the XR plug-in"}}) {
    // An empty path means the option was not given, so there is nothing to check.
    if (path.empty()) continue;
    // An empty answer means no objection; otherwise the text is the reason, shown after the
    // option's name.
    const std::string why = WhyNotLoadable(path, what);
    if (!why.empty()) {
      *error = std::string(option) + ": " + why;
      return false;
    }
  }
  *options = o;
  return true;
}

}  // namespace kavro::simhost
