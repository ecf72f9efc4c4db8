#pragma once

// Property checks of the fuzz targets. A failed check aborts, which libFuzzer reports as a crash
// and keeps the input as a reproducer.

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace fuzzcheck {

[[noreturn]] inline void fail(const char *what, const char *file, int line, const QString &detail)
{
    std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, what);
    if (!detail.isEmpty())
        std::fprintf(stderr, "  %s\n", detail.toUtf8().constData());
    std::abort();
}

inline QString show(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' '));
}

} // namespace fuzzcheck

#define FUZZ_CHECK(cond) FUZZ_CHECK_SAY(cond, QString())
#define FUZZ_CHECK_SAY(cond, detail)                                                               \
    do {                                                                                           \
        if (!(cond))                                                                               \
            fuzzcheck::fail(#cond, __FILE__, __LINE__, (detail));                                  \
    } while (false)
