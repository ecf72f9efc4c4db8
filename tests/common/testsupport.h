#pragma once

namespace testsupport {

// CPU seconds (user + system) this process has used so far.
double processCpuSeconds();

} // namespace testsupport
