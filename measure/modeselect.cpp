#include "measure/modeselect.h"

#include "link/wirecodec.h"

namespace measure {

QString ModeName(int modeCode)
{
    switch (modeCode) {
    case 1:
        return QStringLiteral("Frecuencímetro");
    case 2:
        return QStringLiteral("Periodo");
    case 4:
        return QStringLiteral("Contador");
    case 8:
        return QStringLiteral("Tacómetro");
    case 16:
        return QStringLiteral("Generador de frecuencia");
    case 32:
        return QStringLiteral("Generador PWM");
    case 64:
        return QStringLiteral("L/C meter");
    case 128:
        return QStringLiteral("Analizador");
    default:
        return {};
    }
}

int ReduceModeCode(int modeCode)
{
    return modeCode > 128 ? modeCode - 128 : modeCode;
}

int ModeCodeAfterPage(int page, int currentModeCode)
{
    const int code = wire::ModeCodeOfPage(page);
    return code != 0 ? code : currentModeCode;
}

PageView PageViewFor(int page)
{
    PageView view;
    view.displayText = page == 6 ? QStringLiteral("L/C meter ") : kNoReadingText;
    if (page >= 0 && page <= 3) {
        view.logButtonShown = true;
        view.inputsEnabled = true;
    } else if (page == 7) {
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
    if (modeCode != 1)
        return ResolutionPress::Beep;
    if (buttonCode == 1 && inputCode == 1)
        return ResolutionPress::Ignore;
    return ResolutionPress::Accept;
}

} // namespace measure
