/*
 * Builds a small device folder tree under the output folder and fills it with symbolic links to
 * the runtime, the plug-in and their companion libraries. InstallApp drives it: it makes the
 * folders, clears links left there, checks that the link targets exist, links them under fixed
 * names and writes the preload list. Failing steps put a message in *error and return false, which
 * ends the installation with whatever was already made left in place. The caller's AppInstall is
 * filled only on success.
 */
#include "host/app_install.h"

#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace kavro::simhost {
namespace {

// The old name goes first because symlink refuses one that exists; unlink's result is ignored,
// since having nothing to remove is normal. symlink accepts a target that does not exist, so
// InstallApp checks its main targets beforehand.
bool Link(const std::string& target, const std::string& link, std::string* error) {
  unlink(link.c_str());
  if (symlink(target.c_str(), link.c_str()) != 0) {
    *error = "cannot link " + link + " to " + target + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// stat follows links, so a dangling link counts as missing.
bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// Another runtime or XR plug-in comes with the libraries it needs in its own
// folder, as in an app's lib folder: they are installed beside it (found
// through $ORIGIN, which is the folder it is opened from). The simulator's
// own names are left alone.
bool LinkSiblings(const std::string& library, const std::string& install_dir, std::string* error) {
  const size_t slash = library.rfind('/');
  if (slash == std::string::npos) return true;
  const std::string folder = library.substr(0, slash);
  DIR* dir = opendir(folder.c_str());
  // Siblings are optional: a folder that cannot be opened is no error.
  if (dir == nullptr) return true;
  bool ok = true;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    const std::string path = folder + "/" + name;
    // ".so" may stand anywhere in the name, so versioned files such as libx.so.1 are linked too.
    // The library itself is skipped because InstallApp has already linked it under its fixed name.
    if (name.find(".so") == std::string::npos || path == library || name == "libQvsRuntime.so" ||
        name == "libQvsSimDsp.so" || name == "libQvsNativePlugin.so" ||
        name == "libGfxPluginKavroXRLoader.so") {
      continue;
    }
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (!Link(path, install_dir + "/" + name, error)) {
      // Leaves the loop instead of returning, so that closedir still runs.
      ok = false;
      break;
    }
  }
  closedir(dir);
  return ok;
}

// A folder of an earlier session may hold links to another runtime's files.
void RemoveLinks(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (dirent* entry = readdir(dir)) {
    const std::string path = folder + "/" + entry->d_name;
    struct stat st {};
    // lstat describes the link itself, where stat would describe its target; regular files and
    // folders stay.
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) unlink(path.c_str());
  }
  closedir(dir);
}

}  // namespace

// realpath fails for a path that does not exist; the path then comes back unchanged, possibly
// still relative.
std::string AbsolutePath(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) != nullptr) return resolved;
  return path;
}

bool MakeDirectories(const std::string& path, std::string* error) {
  std::string partial;
  size_t start = 0;
  // For "/a/b" the prefixes are "" (skipped), "/a" and "/a/b"; EEXIST lets existing folders pass.
  while (start <= path.size()) {
    const size_t slash = path.find('/', start);
    const size_t end = slash == std::string::npos ? path.size() : slash;
    partial = path.substr(0, end);
    if (!partial.empty() && mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) {
      *error = "cannot create the folder " + partial + ": " + std::strerror(errno);
      return false;
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return true;
}

bool InstallApp(const Options& options, const std::string& sim_dir, AppInstall* install,
                std::string* error) {
  AppInstall in;
  // Link targets are built from sim_dir as given; a relative target would be resolved from the
  // link's own folder, not the working directory.
  in.sim_lib_dir = sim_dir + "/lib";
  const std::string device = AbsolutePath(options.out_dir) + "/device";
  in.app_lib_dir = device + "/app/lib";
  in.launcher_lib_dir = device + "/launcher/lib";
  in.system_lib_dir = device + "/system/lib64";
  in.preload_list = device + "/app/preload-libraries.txt";
  for (const std::string& dir : {in.app_lib_dir, in.launcher_lib_dir, in.system_lib_dir}) {
    if (!MakeDirectories(dir, error)) return false;
    RemoveLinks(dir);
  }
  in.runtime_target = options.runtime.empty() ? in.sim_lib_dir + "/libQvsRuntime.so"
                                              : AbsolutePath(options.runtime);
  in.plugin_target = options.plugin.empty() ? in.sim_lib_dir + "/libQvsNativePlugin.so"
                                            : AbsolutePath(options.plugin);
  const std::string& plugin = in.plugin_target;
  const std::string dsp = in.sim_lib_dir + "/libQvsSimDsp.so";
  for (const std::string& file : {in.runtime_target, plugin, dsp}) {
    if (!Exists(file)) {
      *error = "missing " + file + " (build the simulator first)";
      return false;
    }
  }
  if (!Link(in.runtime_target, in.app_lib_dir + "/libQvsRuntime.so", error) ||
      !Link(dsp, in.app_lib_dir + "/libQvsSimDsp.so", error) ||
      !Link(plugin, in.launcher_lib_dir + "/libQvsNativePlugin.so", error) ||
      !Link(in.runtime_target, in.system_lib_dir + "/libvexa-runtime.so", error) ||
      !Link(plugin, in.system_lib_dir + "/libQvsNativePlugin.so", error)) {
    return false;
  }
  if (!options.runtime.empty() && !LinkSiblings(in.runtime_target, in.app_lib_dir, error))
    return false;
  if (!options.plugin.empty() && !LinkSiblings(in.plugin_target, in.launcher_lib_dir, error))
    return false;
  std::FILE* list = std::fopen(in.preload_list.c_str(), "w");
  if (list == nullptr) {
    *error = "cannot write " + in.preload_list;
    return false;
  }
  // The list holds a bare file name, which matches the link made in app_lib_dir above.
  std::fputs("libQvsSimDsp.so\n", list);
  std::fclose(list);
  // With terrabox set, the reported paths are the device's fixed ones, not the host folder
  // system_lib_dir, though the file names match the links made there.
  in.runtime_path =
      options.terrabox ? "/system/lib64/libvexa-runtime.so" : in.app_lib_dir + "/libQvsRuntime.so";
  in.plugin_path = (options.terrabox ? std::string("/system/lib64") : in.launcher_lib_dir) +
                   "/libQvsNativePlugin.so";
  *install = in;
  return true;
}

}  // namespace kavro::simhost
