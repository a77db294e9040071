#include "unity/android/loader_map_fill.h"

#include <type_traits>

#include "kavroxr/api/unity_plugin.h"
#include "kavroxr/loader_api.h"

namespace kavro {

void FillLoaderApiMap(QVS::LoaderApiMap& map) {
  // The entries of the public list, in its order. Each function must have
  // the type the list gives the plug-in, exactly. try_emplace leaves a
  // present entry untouched and allocates nothing for it, so a later fill
  // does not write to the map the plug-in is reading.
#define KAVRO_FILL_ENTRY_(id, enumerator, function, type)                                     \
  static_assert(                                                                              \
      std::is_same_v<decltype(&::function), KavroLoaderApiEntry<QVS::enumerator>::Function*>, \
      #function " is declared with another type than the map's list gives");                  \
  static_assert(QVS::enumerator == (id));                                                     \
  map.try_emplace(QVS::enumerator, reinterpret_cast<void*>(&::function));
  KAVRO_LOADER_API_MAP(KAVRO_FILL_ENTRY_)
#undef KAVRO_FILL_ENTRY_
}

}  // namespace kavro
