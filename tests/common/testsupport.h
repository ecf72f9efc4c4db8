#pragma once

#include <QString>

#include <sys/resource.h>

namespace testsupport {

// A Debian tool by name, in the system folders first (mosquitto lives in /usr/sbin); empty when
// it is not installed.
QString FindTool(const QString &name);

// A broker, client or server a test starts ends with the test, even when the test crashes: one
// left behind would hold its port for ever. Call it in the child, before it runs the program.
void DieWithTheTest();

// A TCP port on 127.0.0.1 that nothing listens on now.
int FreeLoopbackPort();

// CPU seconds (user + system) this process has used so far.
double processCpuSeconds();

// Keeps the offscreen platform's "This plugin does not support raise()" and the like out of the
// test output: the tests' platform has no window system behind it and says so whenever a window
// asks for what only a window system does. Call it once the test has started (initTestCase), so
// that it sits in front of the test library's own message handler.
void quietOffscreenPlatformNotes();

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
