#pragma once

#include <QString>

namespace testsupport {

// Liberation Sans stands in for the Windows fonts so pixel layouts hold.
void installFontSubstitutes();

// CPU seconds (user + system) this process has used so far.
double processCpuSeconds();

} // namespace testsupport
