// conformance.xml: the inspectors' checks as JUnit XML, one test case per
// check in a test suite per inspector, so that a CI system shows them as it
// shows tests: a failed check is a failure with its text as the message, a
// check that does not apply is skipped with the reason, a passed check's
// figures and any note go to the case's system-out. A warned check passes as
// a test (JUnit knows no warning) with its offending values in its
// system-out ("warning: ...") and a property verdict=warned, and the suites
// count warnings apart in a warnings attribute beside failures. In a session
// of several cycles a check that failed or warned has a property cycle, the
// cycle it arose in. A report that could not be read is an error.
#include <cstdio>
#include <cstring>

#include "tools/sim/host/output_files.h"
#include "tools/sim/host/report.h"

namespace kavro::simhost {
namespace {

// The text as XML character data or an attribute value. The inspectors'
// texts are escaped to printable ASCII already; a control byte left over is
// not allowed in XML 1.0 and becomes '?'.
std::string Xml(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t' ? '?' : c;
    }
  }
  return out;
}

struct Suite {
  const char* name;
  bool read;
  std::vector<std::pair<const char*, std::string>> properties;
};

void WriteSuite(std::FILE* f, const Suite& suite, const Inspection& inspection) {
  int tests = 0, failures = 0, skipped = 0, warnings = 0;
  for (const InspectedCheck& check : inspection.checks) {
    if (std::strcmp(check.suite(), suite.name) != 0) continue;
    ++tests;
    failures += check.status == "failed";
    skipped += check.status == "not_applicable";
    warnings += check.status == "warned";
  }
  const int errors = suite.read ? 0 : 1;
  std::fprintf(f,
               "  <testsuite name=\"%s\" tests=\"%d\" failures=\"%d\" errors=\"%d\" "
               "skipped=\"%d\" warnings=\"%d\">\n",
               suite.name, tests + errors, failures, errors, skipped, warnings);
  std::fprintf(f, "    <properties>\n");
  for (const auto& [key, value] : suite.properties) {
    std::fprintf(f, "      <property name=\"%s\" value=\"%s\"/>\n", key, Xml(value).c_str());
  }
  std::fprintf(f, "    </properties>\n");
  if (!suite.read) {
    std::fprintf(f,
                 "    <testcase classname=\"%s\" name=\"report\">\n"
                 "      <error message=\"the inspector's report was not read\"/>\n"
                 "    </testcase>\n",
                 suite.name);
  }
  for (const InspectedCheck& check : inspection.checks) {
    if (std::strcmp(check.suite(), suite.name) != 0) continue;
    std::fprintf(f, "    <testcase classname=\"%s\" name=\"%s\">\n", suite.name,
                 Xml(check.name).c_str());
    // A warning's verdict, which JUnit lacks, and the cycle a check failed
    // or warned in.
    if (check.status == "warned" || check.cycle > 0) {
      std::fprintf(f, "      <properties>\n");
      if (check.status == "warned")
        std::fprintf(f, "        <property name=\"verdict\" value=\"warned\"/>\n");
      if (check.cycle > 0)
        std::fprintf(f, "        <property name=\"cycle\" value=\"%d\"/>\n", check.cycle);
      std::fprintf(f, "      </properties>\n");
    }
    std::string out;  // a passed check's figures, and the note
    if (check.status == "failed") {
      std::fprintf(f, "      <failure message=\"%s\" type=\"failed\"/>\n", Xml(check.text).c_str());
    } else if (check.status == "not_applicable") {
      std::fprintf(f, "      <skipped message=\"%s\"/>\n", Xml(check.text).c_str());
    } else if (check.status == "warned") {
      out = "warning: " + check.text;
    } else {
      out = check.text;
    }
    if (!check.note.empty()) out += (out.empty() ? "note: " : "\nnote: ") + check.note;
    if (!out.empty()) std::fprintf(f, "      <system-out>%s</system-out>\n", Xml(out).c_str());
    std::fprintf(f, "    </testcase>\n");
  }
  std::fprintf(f, "  </testsuite>\n");
}

}  // namespace

bool WriteConformanceXml(const SessionRecord& r, const std::string& path, std::string* error) {
  return WriteTextFile(path, error, [&](std::FILE* f) {
    const Inspection& in = r.inspection;
    const Suite suites[] = {
        {"runtime",
         in.runtime_read,
         {{"file", r.runtime_path},
          {"name", in.Value("runtime.name")},
          {"author", in.Value("runtime.author")},
          {"api_version", in.Value("runtime.api_version")},
          {"slots_filled", in.Value("runtime.slots_filled")}}},
        {"plugin", in.plugin_read, {{"file", r.plugin_path}}},
        {"session", true, {{"library", r.library_path}}},
    };
    const int errors = (in.runtime_read ? 0 : 1) + (in.plugin_read ? 0 : 1);
    std::fprintf(f,
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<testsuites name=\"kavro-xr-sim\" tests=\"%zu\" failures=\"%d\" errors=\"%d\" "
                 "skipped=\"%d\" warnings=\"%d\">\n",
                 in.checks.size() + static_cast<size_t>(errors), in.Count("failed"), errors,
                 in.Count("not_applicable"), in.Count("warned"));
    for (const Suite& suite : suites) WriteSuite(f, suite, in);
    std::fprintf(f, "</testsuites>\n");
  });
}

}  // namespace kavro::simhost
