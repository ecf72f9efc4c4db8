#pragma once

#include <sys/resource.h>

namespace testsupport {

// CPU seconds (user + system) this process has used so far.
double processCpuSeconds();

// While it lives, writes past this file size fail with EFBIG, as on a full filesystem: a real
// file whose writes fail, without a special device.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_saved {};
    void (*m_handler)(int) = nullptr;
};

} // namespace testsupport
