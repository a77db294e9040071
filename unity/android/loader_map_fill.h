// The loader API map that the native XR plug-in receives: its 40 entries.
// m_map itself is defined apart (loader_map_storage.cpp).
#ifndef KAVRO_UNITY_ANDROID_LOADER_MAP_FILL_H
#define KAVRO_UNITY_ANDROID_LOADER_MAP_FILL_H

#include "kavroxr/xr_plugin_api.h"

namespace kavro {

// Inserts the map's 40 entries in their fixed order. An identifier already
// present keeps its value, so filling again changes nothing.
void FillLoaderApiMap(QVS::LoaderApiMap& map);

}  // namespace kavro

#endif  // KAVRO_UNITY_ANDROID_LOADER_MAP_FILL_H
