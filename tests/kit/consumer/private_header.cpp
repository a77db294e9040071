// A header of the library's own sources, which no consumer of the kit can
// reach.
#include "base/log.h"
