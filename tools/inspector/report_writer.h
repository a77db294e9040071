// The report's text (see inspector_report.h), composed from the findings as
// they stand.
#ifndef KAVRO_INSPECTOR_REPORT_WRITER_H
#define KAVRO_INSPECTOR_REPORT_WRITER_H

#include <string>

namespace kavro::inspector {

std::string ComposeReport();

}  // namespace kavro::inspector

#endif  // KAVRO_INSPECTOR_REPORT_WRITER_H
