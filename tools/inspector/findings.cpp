#include "tools/inspector/findings.h"

namespace kavro::inspector {

Findings& Found() {
  static auto* findings = new Findings();  // never destroyed: see the header
  return *findings;
}

}  // namespace kavro::inspector
