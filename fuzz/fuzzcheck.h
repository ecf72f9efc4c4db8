#pragma once

// Property checks of the fuzz targets. A failed check aborts, which libFuzzer reports as a crash
// and keeps the input as a reproducer.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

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

// The input layout the reading targets share: byte 0 picks the mode (the eight codes, or anything),
// byte 1 the resolution, bytes 2-5 the value as the wire sends it, byte 6 the long-range flag; the
// rest is an L/C frame.
struct ReadingInput
{
    int mode = 0;
    int resolution = 0;
    qint32 value = 0;
    bool longRange = false;
    QByteArray rest;
};

inline std::optional<ReadingInput> readingInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 7)
        return std::nullopt;
    static const int modes[] = { 1, 2, 4, 8, 16, 32, 64, 128 };
    ReadingInput in;
    in.mode = data[0] & 0x80 ? data[0] & 0x7F : modes[data[0] % 8];
    in.resolution = data[1] & 0x80 ? qint8(data[1]) : data[1] % 9;
    std::memcpy(&in.value, data + 2, 4);
    in.longRange = data[6] & 1;
    in.rest = QByteArray(reinterpret_cast<const char *>(data + 7), qsizetype(size - 7));
    return in;
}

} // namespace fuzzcheck

#define FUZZ_CHECK(cond) FUZZ_CHECK_SAY(cond, QString())
#define FUZZ_CHECK_SAY(cond, detail)                                                               \
    do {                                                                                           \
        if (!(cond))                                                                               \
            fuzzcheck::fail(#cond, __FILE__, __LINE__, (detail));                                  \
    } while (false)
