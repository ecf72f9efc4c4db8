#include "measure/modeselect.h"

#include "link/wirecodec.h"

namespace measure {

int PageOfModeCode(int modeCode)
{
    for (int page = 0; page < 8; ++page) {
        if (modeCode == 1 << page)
            return page;
    }
    return -1;
}

int ModeCodeOfPage(int page)
{
    return page >= 0 && page < 8 ? 1 << page : 0;
}


QString ModeName(int modeCode)
{
    switch (modeCode) {
    case wire::kModeFrequency:
        return QStringLiteral("Frecuencímetro");
    case wire::kModePeriod:
        return QStringLiteral("Periodo");
    case wire::kModeCounter:
        return QStringLiteral("Contador");
    case wire::kModeTachometer:
        return QStringLiteral("Tacómetro");
    case wire::kModeGenerator:
        return QStringLiteral("Generador de frecuencia");
    case wire::kModePwm:
        return QStringLiteral("Generador PWM");
    case wire::kModeLcMeter:
        return QStringLiteral("L/C meter");
    case wire::kModeAnalyser:
        return QStringLiteral("Analizador");
    default:
        return {};
    }
}

int ReduceModeCode(int modeCode)
{
    return wire::ReducedModeCode(modeCode);
}

int ModeCodeAfterPage(int page, int currentModeCode)
{
    const int code = ModeCodeOfPage(page);
    return code != 0 ? code : currentModeCode;
}

bool IsMeasuringPage(int page)
{
    return page >= 0 && page <= 3;
}

PageView PageViewFor(int page)
{
    PageView view;
    view.displayText = page == kLcMeterPage ? QStringLiteral("L/C meter ") : kNoReadingText;
    if (IsMeasuringPage(page)) {
        view.logButtonShown = true;
        view.inputsEnabled = true;
    } else if (page == kAnalyserPage) {
        view.displayShown = false;
        view.plotShown = true;
        view.scrollShown = true;
        view.unitText = QStringLiteral("   microSeg.");
    }
    return view;
}

ResolutionPress DecideResolutionPress(int modeCode, int inputCode, int buttonCode)
{
    if (buttonCode != 1 && buttonCode != 2 && buttonCode != 4 && buttonCode != 8)
        return ResolutionPress::Ignore;
    if (modeCode != wire::kModeFrequency)
        return ResolutionPress::Beep;
    if (buttonCode == 1 && inputCode == 1)
        return ResolutionPress::Ignore;
    return ResolutionPress::Accept;
}

const QList<CodeCaption> &ModeCaptions()
{
    static const QList<CodeCaption> captions {
        { QStringLiteral("Frecuenc."), 1 }, { QStringLiteral("Periodo"), 2 },
        { QStringLiteral("Contador"), 4 }, { QStringLiteral("Tacómetro"), 8 },
        { QStringLiteral("Gen. frec."), 16 }, { QStringLiteral("Gen. PWM"), 32 },
        { QStringLiteral("L/C meter"), 64 }, { QStringLiteral("Analiz."), 128 },
    };
    return captions;
}

QString FoldedName(const QString &name)
{
    QString out;
    for (const QChar c : name.normalized(QString::NormalizationForm_D)) {
        if (c.isMark() || c.isSpace() || c == QLatin1Char('.'))
            continue;
        out += c.toCaseFolded();
    }
    return out;
}

int ModeCodeOfName(const QString &name)
{
    const QString folded = FoldedName(name);
    if (folded.isEmpty())
        return 0;
    for (const CodeCaption &c : ModeCaptions()) {
        if (FoldedName(c.caption) == folded || FoldedName(ModeName(c.code)) == folded)
            return c.code;
    }
    return 0;
}

const QList<CodeCaption> &ResolutionCaptions()
{
    static const QList<CodeCaption> captions {
        { QStringLiteral("1 Hz"), 1 }, { QStringLiteral("10 Hz"), 2 },
        { QStringLiteral("100 Hz"), 4 }, { QStringLiteral("1 KHz"), 8 },
    };
    return captions;
}

const QList<CodeCaption> &InputCaptions()
{
    static const QList<CodeCaption> captions {
        { QStringLiteral("Prescaler"), 1 }, { QStringLiteral("0 - 50 MHz"), 2 },
        { QStringLiteral("T T L"), 4 }, { QStringLiteral("Tacómetro"), 8 },
    };
    return captions;
}

InputPress DecideInputPress(int inputButtonCode, int resolutionCode)
{
    InputPress press;
    switch (inputButtonCode) {
    case 1:
        // The prescaler cannot resolve 1 or 10 Hz: step up to 100 Hz or 1 kHz.
        if (resolutionCode == 1)
            press.resolutionButton = 4;
        else if (resolutionCode == 2)
            press.resolutionButton = 8;
        break;
    case 4:
        press.resolutionSet = 4;
        break;
    case 8:
        press.resolutionSet = 8;
        break;
    default:
        break;
    }
    return press;
}

} // namespace measure
