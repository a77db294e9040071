// The end-to-end test: runs kavro-xr-sim and checks the figures of its
// summary.txt.
//
//   sim_e2e_check full <out dir> <host command...>
//     a session against the simulated glasses: every figure as it must be
//   sim_e2e_check defaults <out dir> <host command...> --runtime <lib>
//     a runtime without entry points: the session ends cleanly on defaults
//   sim_e2e_check bad-options <out dir> <host command...>
//     each bad option gives exit 2 and a message that names it
//
// The host command is kavro-xr-sim with its options; a build for another
// processor puts its emulator in front, so that running the host needs no
// registration of the emulator with the kernel.
//
// Exit 0 passed, 1 failed.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

int g_failures = 0;

void Fail(const std::string& what) {
  std::printf("FAILED: %s\n", what.c_str());
  ++g_failures;
}

class Summary {
 public:
  bool Load(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
      const size_t space = line.find(' ');
      if (space == std::string::npos) continue;
      values_[line.substr(0, space)] = line.substr(space + 1);
    }
    return !values_.empty();
  }
  std::string Text(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) {
      Fail("summary has no " + key);
      return "";
    }
    return it->second;
  }
  double Number(const std::string& key) const { return std::atof(Text(key).c_str()); }

  void Equals(const std::string& key, double expected) const {
    const double value = Number(key);
    if (value != expected) Fail(key + " is " + Text(key) + ", expected " + Format(expected));
  }
  void EqualsText(const std::string& key, const std::string& expected) const {
    if (Text(key) != expected) Fail(key + " is '" + Text(key) + "', expected '" + expected + "'");
  }
  void AtLeast(const std::string& key, double minimum) const {
    if (Number(key) < minimum)
      Fail(key + " is " + Text(key) + ", expected at least " + Format(minimum));
  }

 private:
  static std::string Format(double v) {
    std::ostringstream out;
    out << v;
    return out.str();
  }
  std::map<std::string, std::string> values_;
};

// Runs the host; with capture_stderr its error output goes to that file.
int RunHost(const std::vector<std::string>& args, const std::string& capture_stderr = "") {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!capture_stderr.empty()) {
    posix_spawn_file_actions_addopen(&actions, 2, capture_stderr.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  pid_t pid = 0;
  // spawnp: the emulator in front of the host is named, not a path.
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

size_t FileSize(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  return in ? static_cast<size_t>(in.tellg()) : 0;
}

void CheckFullSession(const Summary& s, int exit_code) {
  if (exit_code != 0)
    Fail("kavro-xr-sim exited with " + std::to_string(exit_code) + ", expected 0 (clean)");
  const double frames = s.Number("frames_requested");
  s.Equals("frames_rendered", frames);
  s.Equals("simulated_runtime", 1);
  s.Equals("problems", 0);

  // Vsync: the library's estimate within 1% of the configured rate.
  if (std::fabs(s.Number("vsync_error_percent")) >= 1.0) {
    Fail("vsync estimate " + s.Text("vsync_period_ns") + " ns is " + s.Text("vsync_error_percent") +
         "% off the configured " + s.Text("configured_hz") + " Hz");
  }

  // Every render pose is the scripted motion at its own time stamp, which is
  // the display time the plug-in asked for.
  s.Equals("pose_checked", 1);
  s.Equals("pose_samples", frames);
  s.Equals("pose_max_error", 0);
  s.Equals("derived_pose_checked", 1);
  s.Equals("derived_pose_max_error", 0);
  s.Equals("last_pose_matches_display_time", 1);

  // Camera: ARGB and NV21 drop the first frame after registration (it only
  // prepares), direct delivers them all; every frame has its form's size.
  for (const char* form : {"argb", "nv21", "direct"}) {
    const std::string key = std::string("camera_") + form;
    s.AtLeast(key + "_produced", 5);
    const double lost = std::string(form) == "direct" ? 0 : 1;
    s.Equals(key + "_delivered", s.Number(key + "_produced") - lost);
    s.Equals(key + "_bad_size", 0);
  }

  // Events of every kind.
  s.AtLeast("events_usb", 1);
  s.Equals("events_usb_connected", s.Number("events_usb"));
  s.AtLeast("brightness_sets", 1);
  s.Equals("events_brightness", s.Number("brightness_sets"));
  s.Equals("brightness_end", 35);
  s.AtLeast("events_sensor", 100);
  s.AtLeast("events_rotation", 50);
  s.AtLeast("events_camera", 15);

  // The XR plug-in got the whole map and read the configuration texts.
  s.Equals("plugin_loaded", 1);
  s.Equals("plugin_map_entries", 40);
  s.Equals("plugin_missing_ids", 0);
  s.Equals("plugin_frames", frames);
  s.Equals("plugin_key_events", 2);
  s.Equals("frustum_answered", 1);
  s.Equals("plugin_yy_ost_bytes",
           static_cast<double>(FileSize(std::string(KAVRO_SIM_DATA_DIR) + "/yy_ost.json")));
  s.Equals("plugin_zq_ost_bytes",
           static_cast<double>(FileSize(std::string(KAVRO_SIM_DATA_DIR) + "/zq_ost.json")));
  s.EqualsText("glass_name", "Kavro Sim Glass");
  s.EqualsText("sdk_type", "qvs-desktop");

  // No error line but the USB handler's, no JNI warning.
  s.AtLeast("error_lines", 1);
  s.Equals("unexpected_error_lines", 0);
  s.Equals("jni_warnings", 0);
}

void CheckDefaultsSession(const Summary& s, int exit_code) {
  if (exit_code != 0)
    Fail("kavro-xr-sim exited with " + std::to_string(exit_code) + ", expected 0 (clean)");
  s.Equals("frames_rendered", s.Number("frames_requested"));
  s.Equals("simulated_runtime", 0);
  s.Equals("plugin_loaded", 1);
  s.Equals("plugin_map_entries", 40);
  // Every answer is the library's default for an empty table.
  s.Equals("vsync_period_ns", 0);
  s.EqualsText("last_pose", "0 0 0 0 0 0 1");
  s.Equals("last_pose_matches_display_time", 1);
  s.Equals("plugin_yy_ost_bytes", 0);
  s.Equals("plugin_zq_ost_bytes", 0);
  s.EqualsText("glass_name", "(null)");
  s.Equals("brightness_end", 80);
  s.Equals("usb_connected", 0);
  for (const char* key :
       {"events_usb", "events_brightness", "events_sensor", "events_rotation", "events_camera"}) {
    s.Equals(key, 0);
  }
  s.Equals("error_lines", 0);
  s.Equals("jni_warnings", 0);
  s.Equals("problems", 0);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int CheckBadOptions(const std::vector<std::string>& host, const std::string& out_dir) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"--hz", "75"}, "--hz takes 60, 72 or 90"},
      {{"--frames", "0"}, "--frames takes a whole number"},
      {{"--frames", "12x"}, "--frames takes a whole number"},
      {{"--camera", "rgb"}, "--camera takes argb, nv21, direct or off"},
      {{"--size", "641x480"}, "--size takes WxH"},
      {{"--size", "640"}, "--size takes WxH"},
      {{"--runtime", out_dir + "/no-such-library.so"}, "--runtime: no library file"},
      {{"--frames"}, "--frames needs a value"},
      {{"--fast"}, "unknown option '--fast'"},
  };
  const std::string err_file = out_dir + "/bad-option.err";
  for (const Case& c : cases) {
    std::vector<std::string> args = host;
    args.insert(args.end(), c.args.begin(), c.args.end());
    const int code = RunHost(args, err_file);
    const std::string err = ReadFile(err_file);
    std::string shown;
    for (const std::string& a : c.args) shown += " " + a;
    if (code != 2) Fail("'" + shown + "' exited with " + std::to_string(code) + ", expected 2");
    if (err.find(c.message) == std::string::npos) Fail("'" + shown + "' printed: " + err);
  }
  if (g_failures == 0) std::printf("passed: every bad option was refused with its message\n");
  return g_failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: sim_e2e_check full|defaults|bad-options <out dir> <host command...>\n");
    return 1;
  }
  const std::string kind = argv[1];
  const std::string out_dir = argv[2];
  const std::vector<std::string> host(argv + 3, argv + argc);
  if (kind == "bad-options") return CheckBadOptions(host, out_dir);
  std::vector<std::string> args = host;
  args.push_back("--out");
  args.push_back(out_dir);
  std::remove((out_dir + "/summary.txt").c_str());

  const int exit_code = RunHost(args);
  Summary summary;
  if (!summary.Load(out_dir + "/summary.txt")) {
    std::printf("FAILED: kavro-xr-sim (exit %d) wrote no %s/summary.txt\n", exit_code,
                out_dir.c_str());
    return 1;
  }
  // Every function the session drives must be there: one that is missing
  // leaves a step out, which would let the figures below pass for less.
  summary.EqualsText("missing_exports", "none");
  if (kind == "full") {
    CheckFullSession(summary, exit_code);
  } else if (kind == "defaults") {
    CheckDefaultsSession(summary, exit_code);
  } else {
    std::fprintf(stderr, "unknown kind %s\n", kind.c_str());
    return 1;
  }
  if (g_failures == 0)
    std::printf("passed: every figure of the %s session checks out\n", kind.c_str());
  return g_failures == 0 ? 0 : 1;
}
