#include "tools/sim/host/session_checks.h"

#include "tools/sim/host/report_lines.h"

namespace kavro::simhost {
namespace {

InspectedCheck Watchdog(const SessionRecord& r) {
  InspectedCheck check;
  check.name = "session.watchdog";
  check.of_session = true;
  if (r.stalled) {
    check.status = "failed";
    check.text = r.stall.text;
    for (const std::string& other : r.stall.others) check.text += "; " + other;
  } else {
    check.status = "passed";
    check.text =
        Format("the session's thread never went %d s without progress", r.options.watchdog_s);
  }
  return check;
}

}  // namespace

void AddSessionChecks(SessionRecord* record) {
  record->inspection.checks.push_back(Watchdog(*record));
}

}  // namespace kavro::simhost
