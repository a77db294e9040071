// Filling the loader API map that the native XR plug-in receives.
#ifndef KAVRO_UNITY_ANDROID_LOADER_API_MAP_H
#define KAVRO_UNITY_ANDROID_LOADER_API_MAP_H

#include "kavroxr/loader_api_map.h"

namespace kavro {

// Inserts the map's 40 entries in their fixed order. An identifier already
// present keeps its value, so filling again changes nothing.
void FillLoaderApiMap(QVS::LoaderApiMap& map);

}  // namespace kavro

#endif  // KAVRO_UNITY_ANDROID_LOADER_API_MAP_H
