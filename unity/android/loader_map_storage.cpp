// m_map, the loader API map the native XR plug-in holds a pointer to.
//
// It is constructed empty while the library is loaded and never destroyed:
// the plug-in's render thread may look entries up until the very end of the
// process, while exit() runs the exit handlers, and a map destroyed there
// would hand it freed nodes. Its nodes stay reachable from it, so they are
// no leak either.
//
// The exported m_map keeps its name, its type and its address: the object
// named m_map is the map member of a union that never runs the map's
// destructor. This file alone defines the symbol, under its assembler name,
// and so does not include the public declaration of m_map (the two would
// be two declarations of one name); every other file uses that declaration.
#include "kavroxr/export.h"
#include "kavroxr/xr_plugin_api.h"

namespace kavro {

union NeverDestroyedLoaderApiMap {
  NeverDestroyedLoaderApiMap() : map() {}
  ~NeverDestroyedLoaderApiMap() {}  // leaves the map as it is
  NeverDestroyedLoaderApiMap(const NeverDestroyedLoaderApiMap&) = delete;
  NeverDestroyedLoaderApiMap& operator=(const NeverDestroyedLoaderApiMap&) = delete;

  QVS::LoaderApiMap map;
};

static_assert(sizeof(NeverDestroyedLoaderApiMap) == sizeof(QVS::LoaderApiMap) &&
                  alignof(NeverDestroyedLoaderApiMap) == alignof(QVS::LoaderApiMap),
              "m_map has the map's size and alignment");

}  // namespace kavro

KAVRO_EXPORT kavro::NeverDestroyedLoaderApiMap kavro_loader_api_map_storage __asm__("m_map");
