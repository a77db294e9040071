#include "unity/android/loader_api_map.h"

#include "kavroxr/api/unity_plugin.h"
#include "kavroxr/loader_api.h"

// Constructed empty while the library is loaded and destroyed at process
// exit; the XR plug-in holds a pointer to it in between.
KAVRO_EXPORT QVS::LoaderApiMap m_map;

namespace kavro {
namespace {

template <typename Fn>
void* Address(Fn* function) {
  return reinterpret_cast<void*>(function);
}

}  // namespace

void FillLoaderApiMap(QVS::LoaderApiMap& map) {
  struct Entry {
    QVS::LoaderApiMapping id;
    void* function;
  };
  // The order in which the entries have always been inserted.
  const Entry entries[] = {
      {QVS::kIsZQTerrabox, Address(&isZQTerrabox)},
      {QVS::kGetJNIEnv, Address(&getJNIEnv)},
      {QVS::kGetJavaVM, Address(&getJavaVM)},
      {QVS::kGetJObject, Address(&getJObject)},
  };
  // try_emplace leaves a present entry untouched and allocates nothing for
  // it, so a later fill does not write to the map the plug-in is reading.
  for (const Entry& entry : entries) map.try_emplace(entry.id, entry.function);
}

}  // namespace kavro
