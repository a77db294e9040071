// The control class's two boolean answers, for the library's own callers.
#ifndef KAVRO_LOADER_JAVA_QUERIES_H
#define KAVRO_LOADER_JAVA_QUERIES_H

namespace kavro {

// "getPersistVexas": true on the Terrabox host device. Writes the
// "isZQTerrabox" lines.
bool IsTerraboxHost();
// "isScreenOffPause": true while the application is paused with the screen
// off. Writes the "isScreenOffPause" lines.
bool IsScreenOffPaused();

}  // namespace kavro

#endif  // KAVRO_LOADER_JAVA_QUERIES_H
