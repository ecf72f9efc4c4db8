// Port names and devices: the number in a name, the device a number leads to, and the probe's
// names read back to their numbers.
#include "fuzz/fuzzcheck.h"
#include "link/portnames.h"

#include <QTemporaryDir>

#include <cstdint>
#include <cstring>

namespace {

// The number of the first run of ASCII digits (its first nine digits), or -1.
int referenceNumber(const QString &name)
{
    qsizetype i = 0;
    while (i < name.size() && !(name[i] >= u'0' && name[i] <= u'9'))
        ++i;
    if (i == name.size())
        return -1;
    int v = 0;
    for (int n = 0; i < name.size() && name[i] >= u'0' && name[i] <= u'9' && n < 9; ++i, ++n)
        v = v * 10 + (name[i].unicode() - u'0');
    return v;
}

QString referenceDevice(int n)
{
    if (n >= 1 && n <= 32)
        return QStringLiteral("/dev/ttyS%1").arg(n - 1);
    if (n >= 33 && n <= 64)
        return QStringLiteral("/dev/ttyUSB%1").arg(n - 33);
    if (n >= 65 && n <= 96)
        return QStringLiteral("/dev/ttyACM%1").arg(n - 65);
    return {};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // An empty working directory: no COMn link of the user's own.
    static QTemporaryDir emptyDir;
    const QString name = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    FUZZ_CHECK_SAY(meterlink::PortNumberFromName(name) == referenceNumber(name), name);

    std::int32_t n = 0;
    std::memcpy(&n, data, std::min(size, sizeof n));
    for (const int number : { n, n & 0x7F, int(size) }) {
        FUZZ_CHECK_SAY(meterlink::DeviceForPort(number, emptyDir.path()) == referenceDevice(number),
                       QString::number(number));
        if (number >= 0 && number <= 999999999)
            FUZZ_CHECK(meterlink::PortNumberFromName(meterlink::ProbeNameForPort(number)) == number);
    }
    return 0;
}
