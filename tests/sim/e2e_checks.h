// The end-to-end checks of the conformance check: the inspectors' verdicts
// in summary.txt and conformance.xml, a table of misbehaving runtimes, a
// crashing slot, and scripts/simulate as a maker's engineer runs it.
#ifndef KAVRO_SIM_TESTS_E2E_CHECKS_H
#define KAVRO_SIM_TESTS_E2E_CHECKS_H

#include <string>
#include <utility>
#include <vector>

#include "tests/sim/e2e_support.h"

namespace e2e {

// What the checks of a session must say: those in `failed` fail (their
// message holds the text given), those in `warned` warn (their output
// holds the text given), those in `not_applicable` are skipped, every other
// one passed (a slot's timing may also warn: a loaded machine, an emulator),
// and the notes given hold their texts. With
// only_entry_points, every runtime check but entry_points is skipped (a
// runtime without usable entry points). summary.txt and conformance.xml
// must agree.
struct ExpectedChecks {
  std::vector<std::pair<std::string, std::string>> failed;
  std::vector<std::string> not_applicable;
  std::vector<std::pair<std::string, std::string>> notes;
  bool only_entry_points = false;
  std::vector<std::pair<std::string, std::string>> warned = {};
};
void ExpectChecks(const Summary& summary, const std::string& out_dir,
                  const ExpectedChecks& expected);

// frames.csv's scripted-motion columns: filled with the simulated runtime,
// empty with another.
void ExpectScriptedMotionColumns(const std::string& out_dir, bool filled);

// sim_e2e_check conformance:CASE <out dir> <host command...> --runtime <the case's runtime>
int CheckConformanceCase(const std::string& name, const std::string& out_dir,
                         const std::vector<std::string>& host);
// sim_e2e_check plugin-conformance:CASE <out dir> <host command...> --plugin <the case's plug-in>
int CheckPluginCase(const std::string& name, const std::string& out_dir,
                    const std::vector<std::string>& host);
// sim_e2e_check exercise:CASE <out dir> <host command...> --runtime <the case's runtime>
int CheckExerciseCase(const std::string& name, const std::string& out_dir,
                      const std::vector<std::string>& host);
// sim_e2e_check crash <out dir> <host command...> --runtime <the crashing runtime>
int CheckCrash(const std::string& out_dir, const std::vector<std::string>& host);
// sim_e2e_check crash-thread|crash-own-thread|crash-jni|crash-abort <out dir> <host command...>
// --runtime <lib>
int CheckPlacedCrash(const std::string& kind, const std::string& out_dir,
                     const std::vector<std::string>& host);
// sim_e2e_check report-order <out dir> <host command...> --runtime <a runtime failing one check>
int CheckReportOrder(const std::string& out_dir, const std::vector<std::string>& host);
// sim_e2e_check hang <out dir> <host command...> --runtime <a runtime whose slot never returns>
int CheckHang(const std::string& out_dir, const std::vector<std::string>& host);
// sim_e2e_check record-replay <out dir> <host command...> <session options...>
int CheckRecordReplay(const std::string& out_dir, const std::vector<std::string>& host);
// sim_e2e_check script <out dir> <scripts/simulate> <kavro-xr-sim> <runtime> <a library>
int CheckScript(const std::string& out_dir, const std::vector<std::string>& args);

}  // namespace e2e

#endif  // KAVRO_SIM_TESTS_E2E_CHECKS_H
