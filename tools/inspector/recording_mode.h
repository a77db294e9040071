// The inspector's recording mode, switched on without rebuilding the app by
// the capture settings of the process: the environment variable
// KAVRO_CAPTURE on the desktop, the system property debug.kavro.capture
// (continued in .1 to .9) on the device (tools/capture/capture_settings.h).
//
// When the settings ask for a recording, the first environment call makes a
// recording observer the session observer; the capture then goes where the
// settings say (file=, dir=), else on the device into the app's files
// folder, else into the working directory. It ends cleanly, with its end
// record, when the process ends through exit() or quick_exit(): a return
// from main, System.exit() and the JVM's own handling of SIGINT, SIGTERM
// and SIGHUP all come that way. A process killed (SIGKILL, the way Android
// ends an app's process) or crashed leaves a cut capture, every record
// before the cut readable: at most the writer's last flush period is lost.
#ifndef KAVRO_INSPECTOR_RECORDING_MODE_H
#define KAVRO_INSPECTOR_RECORDING_MODE_H

#include <string>

namespace kavro::inspector {

// Reads the settings at the first call and, when they ask for it, sets the
// recording observer (kept for the process) and the exit hooks that close
// it. Later calls do nothing. The environment entry point calls it before
// it hands the session to the observer.
void StartRecordingIfAsked();

// Closes the recording mode's capture, as the exit hooks do; false when
// there was none to close or it could not be written.
bool EndRecording();

// The report's recording lines (see inspector_report.h).
void AppendRecordingSection(std::string* out);

}  // namespace kavro::inspector

#endif  // KAVRO_INSPECTOR_RECORDING_MODE_H
