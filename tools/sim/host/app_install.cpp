/*
 * Lays out the simulated device's folders as symbolic links and works out the paths the session
 * will open. InstallApp first creates the folders and clears their old links, then picks the
 * runtime and plug-in, checks that the needed files exist, links them, and settles the preload
 * list. The helpers report failure through a bool and an error text, and the first failure ends
 * the installation. The caller's AppInstall is written only at the very end, so a failed call
 * leaves it untouched although some links may already be on disk.
 */
#include "tools/sim/host/app_install.h"

#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace kavro::simhost {
namespace {

// symlink fails when the name is already in use, so whatever holds it is unlinked first; a failed
// unlink of an absent name does not matter. The target need not exist for symlink to succeed.
bool Link(const std::string& target, const std::string& link, std::string* error) {
  unlink(link.c_str());
  if (symlink(target.c_str(), link.c_str()) != 0) {
    *error = "cannot link " + link + " to " + target + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// stat follows links, so a link whose target is gone counts as missing.
bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// The names the device's folders give the library's peers and the
// inspectors: never taken for a sibling.
bool IsInstalledName(const std::string& name) {
  // Siblings are linked after the inspectors and Link replaces what it finds, so a sibling with
  // one of these names would push an inspector or the inspected library out of its place.
  for (const char* taken :
       {"libQvsRuntime.so", kInspectedRuntimeFile, "libQvsSimDsp.so", "libQvsNativePlugin.so",
        kInspectedPluginFile, "libGfxPluginKavroXRLoader.so", "libvexa-runtime.so"}) {
    if (name == taken) return true;
  }
  return false;
}

// Another runtime or XR plug-in comes with the libraries it needs in its own
// folder, as in an app's lib folder: they are installed beside it (found
// through $ORIGIN, which is the folder it is opened from). Gives their names
// in name order.
bool LinkSiblings(const std::string& library, const std::string& install_dir,
                  std::vector<std::string>* names, std::string* error) {
  const size_t slash = library.rfind('/');
  // A bare file name gives no folder to search; that is no error, and names is left as it was.
  if (slash == std::string::npos) return true;
  const std::string folder = library.substr(0, slash);
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return true;
  std::vector<std::string> found;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    const std::string path = folder + "/" + name;
    // ".so" may stand anywhere in the name, so a versioned libfoo.so.1 is taken too. The library
    // itself is skipped because it is installed under its inspected name.
    if (name.find(".so") == std::string::npos || path == library || IsInstalledName(name)) {
      continue;
    }
    struct stat st {};
    // stat looks through links, so a link to a regular file is taken, while folders and dangling
    // links are passed over.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    found.push_back(name);
  }
  closedir(dir);
  // readdir promises no order; sorting makes the preload list the same on each run.
  std::sort(found.begin(), found.end());
  for (const std::string& name : found) {
    if (!Link(folder + "/" + name, install_dir + "/" + name, error)) return false;
  }
  if (names != nullptr) *names = found;
  return true;
}

// A folder of an earlier session may hold links to another runtime's files.
void RemoveLinks(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (dirent* entry = readdir(dir)) {
    const std::string path = folder + "/" + entry->d_name;
    struct stat st {};
    // lstat examines the entry itself, so only links go; regular files, subfolders and the "." and
    // ".." entries stay.
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) unlink(path.c_str());
  }
  closedir(dir);
}

// The names a preload list holds, separated by whitespace as the library
// reads them.
std::vector<std::string> ListedNames(const std::string& list) {
  // A list that cannot be opened yields no names and no error.
  std::ifstream in(list);
  std::vector<std::string> names;
  std::string name;
  while (in >> name) names.push_back(name);
  return names;
}

bool WriteList(const std::string& path, const std::vector<std::string>& names, std::string* error) {
  std::FILE* list = std::fopen(path.c_str(), "w");
  if (list == nullptr) {
    *error = "cannot write " + path;
    return false;
  }
  for (const std::string& name : names) std::fprintf(list, "%s\n", name.c_str());
  // Names still in the stdio buffer are written out by fclose, so a full disk may show up only
  // here.
  const bool ok = std::fclose(list) == 0;
  if (!ok) *error = "cannot write " + path;
  return ok;
}

}  // namespace

// realpath needs the whole path to exist; when it fails, the path comes back as given, which may
// still be relative.
std::string AbsolutePath(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) != nullptr) return resolved;
  return path;
}

// Only the folder is resolved, so "out/run.txt" becomes the absolute path of "out" plus
// "/run.txt", and a last part that is itself a link keeps its own name.
std::string AbsoluteFilePath(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return AbsolutePath(".") + "/" + path;
  if (slash == 0) return path;
  return AbsolutePath(path.substr(0, slash)) + path.substr(slash);
}

// Creates each prefix in turn: "a/b/c" makes "a", then "a/b", then "a/b/c". The empty prefix
// before a leading slash is skipped.
bool MakeDirectories(const std::string& path, std::string* error) {
  std::string partial;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t slash = path.find('/', start);
    const size_t end = slash == std::string::npos ? path.size() : slash;
    partial = path.substr(0, end);
    if (!partial.empty() && mkdir(partial.c_str(), 0755) != 0) {
      // An existing folder is fine, but mkdir gives EEXIST for a file as well, so stat has to tell
      // the two apart.
      if (errno != EEXIST) {
        *error = "cannot create the folder " + partial + ": " + std::strerror(errno);
        return false;
      }
      struct stat st {};
      if (stat(partial.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        *error = partial + " is a file, not a folder";
        return false;
      }
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return true;
}

bool InstallApp(const Options& options, const std::string& sim_dir, AppInstall* install,
                std::string* error) {
  AppInstall in;
  in.sim_lib_dir = sim_dir + "/lib";
  const std::string device = AbsolutePath(options.out_dir) + "/device";
  in.app_lib_dir = device + "/app/lib";
  in.launcher_lib_dir = device + "/launcher/lib";
  in.system_lib_dir = device + "/system/lib64";
  for (const std::string& dir : {in.app_lib_dir, in.launcher_lib_dir, in.system_lib_dir}) {
    if (!MakeDirectories(dir, error)) return false;
    RemoveLinks(dir);
  }
  // A replay's runtime is the replay runtime, which answers from the capture.
  const bool simulated = options.runtime.empty() && options.replay.empty();
  // A replay takes precedence over a given runtime, and the simulator's own library is used when
  // neither option is set.
  in.runtime_target = !options.replay.empty() ? in.sim_lib_dir + "/" + kReplayRuntimeFile
                      : simulated             ? in.sim_lib_dir + "/libQvsRuntime.so"
                                              : AbsolutePath(options.runtime);
  in.plugin_target = options.plugin.empty() ? in.sim_lib_dir + "/libQvsNativePlugin.so"
                                            : AbsolutePath(options.plugin);
  const std::string inspector = in.sim_lib_dir + "/libKavroInspector.so";
  const std::string plugin_inspector = in.sim_lib_dir + "/libKavroPluginInspector.so";
  const std::string dsp = in.sim_lib_dir + "/libQvsSimDsp.so";
  for (const std::string& file :
       {in.runtime_target, in.plugin_target, inspector, plugin_inspector, dsp}) {
    // Checked before any linking, because a link to a missing file would be made without complaint
    // and fail only when opened.
    if (!Exists(file)) {
      *error = "missing " + file + " (build the simulator first)";
      return false;
    }
  }
  // The inspectors where the library looks, the inspected libraries beside
  // them, in the app's folders and in the Terrabox system folder alike.
  const struct {
    // The targets are references to strings that outlive this array; the link paths are built on
    // the spot, so they are held by value.
    const std::string& target;
    std::string link;
  } links[] = {
      {inspector, in.app_lib_dir + "/libQvsRuntime.so"},
      {in.runtime_target, in.app_lib_dir + "/" + kInspectedRuntimeFile},
      {plugin_inspector, in.launcher_lib_dir + "/libQvsNativePlugin.so"},
      {in.plugin_target, in.launcher_lib_dir + "/" + kInspectedPluginFile},
      {inspector, in.system_lib_dir + "/libvexa-runtime.so"},
      {in.runtime_target, in.system_lib_dir + "/" + kInspectedRuntimeFile},
      {plugin_inspector, in.system_lib_dir + "/libQvsNativePlugin.so"},
      {in.plugin_target, in.system_lib_dir + "/" + kInspectedPluginFile},
  };
  for (const auto& link : links) {
    if (!Link(link.target, link.link, error)) return false;
  }
  std::vector<std::string> runtime_siblings;
  if (!options.runtime.empty() &&
      !LinkSiblings(in.runtime_target, in.app_lib_dir, &runtime_siblings, error)) {
    return false;
  }
  if (!options.plugin.empty() &&
      !LinkSiblings(in.plugin_target, in.launcher_lib_dir, nullptr, error)) {
    return false;
  }
  // The simulated runtime checks that its DSP module was loaded first.
  if (simulated && !Link(dsp, in.app_lib_dir + "/libQvsSimDsp.so", error)) {
    return false;
  }
  if (!options.preload.empty()) {
    // A given list is used where it lies, and its names are read back only to be recorded in
    // preload_names.
    in.preload_list = AbsolutePath(options.preload);
    in.preload_names = ListedNames(in.preload_list);
  } else {
    // Without a given runtime or the simulated one, runtime_siblings is still empty, so an empty
    // list is written.
    in.preload_names = simulated ? std::vector<std::string>{"libQvsSimDsp.so"} : runtime_siblings;
    in.preload_list = device + "/app/preload-libraries.txt";
    if (!WriteList(in.preload_list, in.preload_names, error)) return false;
  }
  // With Terrabox these are the device's own path names, not the folder under the output directory
  // where the links were made.
  in.runtime_path =
      options.terrabox ? "/system/lib64/libvexa-runtime.so" : in.app_lib_dir + "/libQvsRuntime.so";
  const std::string plugin_dir =
      options.terrabox ? std::string("/system/lib64") : in.launcher_lib_dir;
  in.plugin_path = plugin_dir + "/libQvsNativePlugin.so";
  in.inspected_plugin_path = plugin_dir + "/" + kInspectedPluginFile;
  *install = in;
  return true;
}

}  // namespace kavro::simhost
