/* The inspecting XR plug-in's report: whether the XR plug-in under
 * inspection has its four entry points and which loader API map entries it
 * calls.
 *
 * The inspecting plug-in is put where the library looks for the XR plug-in,
 * as libQvsNativePlugin.so; the plug-in under inspection sits beside it as
 * libQvsNativePluginInspected.so. It is loaded at the first entry point
 * call and never closed. The four entry points are forwarded (one the
 * plug-in lacks does what the library does without it: nothing, or false);
 * "LoadXrSubsystems" hands the plug-in a copy of the library's map in which
 * each entry is a function of the entry's type that counts the call and
 * calls the library's function with the very arguments. The copy is filled
 * as the library fills its map (an identifier already present keeps its
 * entry) and lives for the process.
 *
 * The report is text in the grammar of the inspecting runtime's report
 * (tools/inspector/inspector_report.h), one item a line:
 *
 *   kavro-plugin-inspector-report 1
 *   plugin.file PATH
 *   plugin.loaded yes|no
 *   plugin.load_error TEXT              only when not loaded
 *   entry NAME resolved|missing CALLS   the four entry points: the calls the library made
 *   map ID NAME CALLS                   the map's 40 entries: the plug-in's calls
 *   check NAME passed|failed|not_applicable TEXT
 *   note NAME TEXT
 *   end
 *
 * The checks:
 *   plugin.entry_points  the four entry points resolve with their C names (a
 *                        missing one found only as a C++ name is named)
 *   plugin.map           the plug-in leaves the map it was handed as it was
 *                        (the map is the library's: the plug-in only reads
 *                        it); the text names the entries it called
 */
#ifndef KAVRO_SIM_PLUGIN_INSPECTOR_PLUGIN_INSPECTOR_H
#define KAVRO_SIM_PLUGIN_INSPECTOR_PLUGIN_INSPECTOR_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* As kavroInspectorReport: at most capacity - 1 bytes and a terminator;
 * returns the whole length. */
__attribute__((visibility("default"))) size_t kavroPluginInspectorReport(char* buffer,
                                                                         size_t capacity);
typedef size_t (*KavroPluginInspectorReportFn)(char* buffer, size_t capacity);

/* What the calling thread is calling through the inspecting plug-in: the map
 * entry the plug-in called (the library's function, *map_entry) and the
 * entry point the library called (returned); null when none. map_entry may
 * be null. Reads the thread's own mark only: a fatal-signal handler may call
 * it. */
__attribute__((visibility("default"))) const char* kavroPluginInspectorCallInProgress(
    const char** map_entry);
typedef const char* (*KavroPluginInspectorCallInProgressFn)(const char** map_entry);

/* Every thread's call through the inspecting plug-in, for a watchdog: as
 * kavroInspectorCallsInProgress (inspector/inspector_report.h), KIND 1 for
 * an entry point the library called, 2 for a map entry the plug-in
 * called. */
__attribute__((visibility("default"))) size_t kavroPluginInspectorCallsInProgress(char* buffer,
                                                                                  size_t capacity);
typedef size_t (*KavroPluginInspectorCallsInProgressFn)(char* buffer, size_t capacity);

#define KAVRO_PLUGIN_INSPECTOR_REPORT "kavroPluginInspectorReport"
#define KAVRO_PLUGIN_INSPECTOR_CALL_IN_PROGRESS "kavroPluginInspectorCallInProgress"
#define KAVRO_PLUGIN_INSPECTOR_CALLS_IN_PROGRESS "kavroPluginInspectorCallsInProgress"

#ifdef __cplusplus
}
#endif

#endif /* KAVRO_SIM_PLUGIN_INSPECTOR_PLUGIN_INSPECTOR_H */
