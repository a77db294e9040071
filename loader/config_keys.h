// The keys under which the runtime keeps the glasses' configuration texts.
// Compile-time constants: nothing to construct at load or destroy at unload,
// and every source that includes this header reads the same text.
#ifndef KAVRO_LOADER_CONFIG_KEYS_H
#define KAVRO_LOADER_CONFIG_KEYS_H

namespace kavro::config {

inline constexpr char kYyOstKey[] = "yy_ost";      // getYyOstConfig
inline constexpr char kZqOstKey[] = "zq_ost";      // getZqOstConfig
inline constexpr char kEzCalibKey[] = "ez_calib";  // getEzCalConfig
inline constexpr char kZqCalibKey[] = "zq_calib";  // kept by the runtime; nothing here reads it
inline constexpr char kAgCalibKey[] = "ag_calib";  // getGlassCalFile

}  // namespace kavro::config

#endif  // KAVRO_LOADER_CONFIG_KEYS_H
