// The infrared decoder on any capture: a verdict always, its fields within the protocol's sizes,
// and a frame that needs nothing after it recognised however the capture ended.
#include "analyser/capture.h"
#include "analyser/captureexport.h"
#include "analyser/irdecode.h"
#include "fuzz/fuzzcheck.h"

#include <cstdint>
#include <cstring>

namespace {

void checkFields(const analyser::IrResult &r, qsizetype count)
{
    using analyser::IrProtocol;
    FUZZ_CHECK(r.recognised() == r.reason.isEmpty());
    FUZZ_CHECK(analyser::IrResultText(r).startsWith(QStringLiteral("Protocolo: ")));
    if (!r.recognised())
        return;
    FUZZ_CHECK(r.firstPulse >= 1 && r.firstPulse % 2 == 1 && r.lastPulse >= r.firstPulse + 2 && r.lastPulse <= count
               && r.lastPulse % 2 == 1);
    FUZZ_CHECK(r.repeats >= 0 && r.cutRepeats >= 0 && r.cutRepeats <= r.repeats);
    // Only the NEC family is decoded by its structure beyond the tolerance.
    FUZZ_CHECK(r.offPercent == 0 || r.protocol == IrProtocol::Nec || r.protocol == IrProtocol::NecExtended
               || r.protocol == IrProtocol::Samsung);
    const int length = r.lastPulse - r.firstPulse + 1;
    switch (r.protocol) {
    case IrProtocol::Nec:
        FUZZ_CHECK(r.address < 0x100 && r.command < 0x100 && length == 67);
        break;
    case IrProtocol::NecExtended:
        FUZZ_CHECK(r.address < 0x10000 && ((r.address & 0xFF) ^ (r.address >> 8)) != 0xFF && r.command < 0x100);
        break;
    case IrProtocol::NecRepeat:
        FUZZ_CHECK(length == 3);
        break;
    case IrProtocol::Rc5:
        FUZZ_CHECK(r.bits == 14 && r.address < 32 && r.command < 128 && (r.toggle == 0 || r.toggle == 1));
        break;
    case IrProtocol::Sirc:
        FUZZ_CHECK(r.bits == 12 || r.bits == 15 || r.bits == 20);
        FUZZ_CHECK(r.command < 128 && r.address < (r.bits == 15 ? 256u : 32u) && r.extended < 256);
        FUZZ_CHECK(length == 2 * r.bits + 1);
        break;
    case IrProtocol::Rc6:
        // Mode 0, or mode 6A with its 16-bit customer code and 7-bit system.
        FUZZ_CHECK((r.bits == 16 && r.address < 256 && r.extended == 0)
                   || (r.bits == 32 && r.address < 128 && r.extended < 0x10000));
        FUZZ_CHECK(r.command < 256 && (r.toggle == 0 || r.toggle == 1));
        break;
    case IrProtocol::Samsung:
        FUZZ_CHECK(r.address < 256 && r.command < 256 && length == 67);
        break;
    case IrProtocol::Jvc:
        FUZZ_CHECK(r.address < 256 && r.command < 256 && (length == 35 || length == 33));
        break;
    case IrProtocol::Sharp:
        FUZZ_CHECK(r.address < 32 && r.command < 256 && (length == 31 || length == 63));
        break;
    case IrProtocol::Ev1527:
        FUZZ_CHECK(r.address < (1u << 20) && r.command < 16 && r.periodUs > 0);
        break;
    case IrProtocol::Pt2262:
        FUZZ_CHECK(r.digits.size() == 12 && r.digits.contains(u'F') && r.periodUs > 0);
        break;
    case IrProtocol::None:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    QList<qint32> durations;
    qint64 tail = analyser::kIrEndsInSilence;
    if (data[0] & 0x80) {
        // Durations as a hand-edited capture file may hold them, negative ones too.
        for (std::size_t i = 1; i + 4 <= size && durations.size() < 96; i += 4) {
            qint32 v;
            std::memcpy(&v, data + i, 4);
            durations << v;
        }
    } else {
        const int period = 2 + data[0] % 63;
        QByteArray frame(reinterpret_cast<const char *>(data + 1), qsizetype(std::min<std::size_t>(size - 1, 96)));
        frame.append(QByteArray(96 - frame.size(), '\0'));
        for (const analyser::Pulse &p : analyser::ListPulses(analyser::DecodeCapture(frame, period)))
            durations << p.durationUs;
        tail = analyser::CaptureTailUs(frame, period);
        FUZZ_CHECK(tail >= 0 && tail <= 96 * 256 * period);
    }

    const analyser::IrResult r = analyser::DecodeIr(durations, tail);
    checkFields(r, durations.size());
    FUZZ_CHECK(analyser::IrResultText(analyser::DecodeIr(durations, tail)) == analyser::IrResultText(r));

    const analyser::IrResult radio = analyser::DecodeRf(durations, tail);
    checkFields(radio, durations.size());
    FUZZ_CHECK(!radio.recognised() || radio.protocol == analyser::IrProtocol::Ev1527
               || radio.protocol == analyser::IrProtocol::Pt2262);

    // A file's capture: every family, the infrared one first.
    const analyser::IrResult any = analyser::DecodeAny(durations, tail);
    checkFields(any, durations.size());
    FUZZ_CHECK(any.recognised() == (r.recognised() || radio.recognised()));
    if (r.recognised())
        FUZZ_CHECK(analyser::IrResultText(any) == analyser::IrResultText(r));

    // Knowing that the line went quiet afterwards can only complete a frame, never undo one.
    const analyser::IrResult quiet = analyser::DecodeIr(durations, analyser::kIrEndsInSilence);
    checkFields(quiet, durations.size());
    if (r.recognised() && quiet.firstPulse == r.firstPulse) {
        FUZZ_CHECK_SAY(quiet.protocol == r.protocol && quiet.address == r.address && quiet.command == r.command
                           && quiet.toggle == r.toggle && quiet.bits == r.bits && quiet.repeats >= r.repeats,
                       analyser::IrResultText(r) + QStringLiteral(" / ") + analyser::IrResultText(quiet));
    }
    return 0;
}
