// The capture decoder: the frame's encoding read back exactly, within its bounds.
#include "analyser/capture.h"
#include "fuzz/fuzzcheck.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    // Any period the settings file lets through, then the frame (short inputs padded with zeros).
    const int period = 2 + data[0] % 63;
    QByteArray frame(reinterpret_cast<const char *>(data + 1), qsizetype(std::min<std::size_t>(size - 1, 96)));
    frame.append(QByteArray(96 - frame.size(), '\0'));

    const analyser::DurationArray d = analyser::DecodeCapture(frame, period);
    FUZZ_CHECK(d[0] == 0);

    // Re-encoding each duration as its run of zero bytes and closing byte gives the frame again,
    // up to the trailing zeros that no byte closed.
    QByteArray encoded;
    qint64 totalSamples = 0;
    std::size_t count = 1;
    for (; count < d.size() && d[count] != 0; ++count) {
        FUZZ_CHECK(d[count] > 0 && d[count] % period == 0);
        const qint64 samples = d[count] / period;
        FUZZ_CHECK(samples % 256 != 0);
        encoded.append(QByteArray(qsizetype(samples / 256), '\0'));
        encoded.append(char(samples % 256));
        totalSamples += samples;
    }
    for (std::size_t k = count; k < d.size(); ++k)
        FUZZ_CHECK(d[k] == 0);
    FUZZ_CHECK(qsizetype(count - 1) == 96 - frame.count('\0'));
    FUZZ_CHECK(totalSamples <= 95 * 256 + 255);
    FUZZ_CHECK(encoded.size() <= 96);
    encoded.append(QByteArray(96 - encoded.size(), '\0'));
    FUZZ_CHECK_SAY(encoded == frame, fuzzcheck::show(frame));

    // The sample period scales every duration and nothing else.
    const analyser::DurationArray unit = analyser::DecodeCapture(frame, 1);
    for (std::size_t k = 1; k < d.size(); ++k)
        FUZZ_CHECK(qint64(unit[k]) * period == d[k]);
    return 0;
}
