// The Terrabox host device keeps the XR runtime and the native XR plug-in in
// /system/lib64, which a desktop does not have. For --terrabox sessions the
// host maps that folder to one of the simulated device's folders: the
// library's dlopen of "/system/lib64/<name>" opens "<folder>/<name>". Every
// other path is opened unchanged.
#ifndef KAVRO_SIM_HOST_SYSTEM_DIR_REDIRECT_H
#define KAVRO_SIM_HOST_SYSTEM_DIR_REDIRECT_H

#include <string>

namespace kavro::simhost {

void RedirectSystemLibraryDir(const std::string& folder);
// How many opens were redirected so far.
int RedirectedOpens();

}  // namespace kavro::simhost

#endif  // KAVRO_SIM_HOST_SYSTEM_DIR_REDIRECT_H
