// The main window's mode, resolution and input: the pages that pick the instrument's mode, and the
// groups of buttons that send its resolution and input.
#include "app/mainform.h"

#include "analyser/view/waveformview.h"
#include "app/analyserpage.h"
#include "app/colors.h"
#include "link/wirecodec.h"
#include "measure/modeselect.h"
#include "widgets/led.h"
#include "widgets/messages.h"
#include "widgets/richedit.h"
#include "widgets/statusbar.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

// ---- mode page ----------------------------------------------------------------------------------

// Exactly one of the display and the plot shows; the plot's scroll bar comes with it.
void TMainForm::ShowPlotArea(bool plot)
{
    RichEdit1->setVisible(!plot);
    Image1->setVisible(plot);
    if (plot)
        ClearPlot();
    StaticText11->setVisible(plot);
    ScrollBar3->setVisible(plot);
}

std::array<std::pair<QPushButton *, int>, 4> TMainForm::ResolutionButtons() const
{
    return { { { BitBtn13, 1 }, { BitBtn14, 2 }, { BitBtn15, 4 }, { BitBtn19, 8 } } };
}

std::array<std::pair<QPushButton *, int>, 4> TMainForm::InputButtons() const
{
    return { { { BitBtn16, 1 }, { BitBtn17, 2 }, { BitBtn21, 4 }, { BitBtn22, 8 } } };
}

// Marks the button of the group whose code is given; any other code marks none.
void TMainForm::MarkGroup(const std::array<std::pair<QPushButton *, int>, 4> &group, int code)
{
    for (const auto &[button, c] : group)
        MarkButton(button, c == code ? HighlightColor : 0);
}

// ---- mode, resolution and input ---------------------------------------------------------------

void TMainForm::TabbedNotebook1Click()
{
    m_session.requestMode(measure::ModeCodeAfterPage(TabbedNotebook1->currentIndex(), m_session.state().ModeCode));
    SelectModeFromPage();
}

void TMainForm::SelectModeFromPage()
{
    const int page = TabbedNotebook1->currentIndex();
    const measure::PageView view = measure::PageViewFor(page);
    m_session.followMode(measure::ModeCodeAfterPage(page, m_session.state().ModeCode));
    ShowDisplay(view.displayText);
    ShowPlotArea(view.plotShown);
    Edit3->setText(view.unitText);
    BitBtn28->setVisible(view.logButtonShown);
    for (QPushButton *b : { BitBtn16, BitBtn17, BitBtn21, BitBtn22 })
        b->setEnabled(view.inputsEnabled);
    ShowModeName();
}

void TMainForm::ShowModeName()
{
    m_session.followMode(measure::ReduceModeCode(m_session.state().ModeCode));
    const QString name = measure::ModeName(m_session.state().ModeCode);
    if (!name.isEmpty())
        StatusBar->setPanelText(2, name);
}

void TMainForm::ApplyMeterConfig()
{
    ShowModeName();
    const MeterState &s = m_session.state();
    MarkGroup(ResolutionButtons(), s.ResolutionCode);
    const int page = measure::PageOfModeCode(s.ModeCode);
    if (page >= 0) {
        // Turning the page from here is no user choice: it must not queue a "V".
        m_programTurnsPage = true;
        TabbedNotebook1->setCurrentIndex(page);
        m_programTurnsPage = false;
    }
    const bool analyser = s.ModeCode == wire::kModeAnalyser;
    RichEdit1->setVisible(!analyser);
    Image1->setVisible(analyser);
    if (analyser)
        ClearPlot();
    MarkGroup(InputButtons(), s.InputCode);
}

void TMainForm::ClearPlot()
{
    Analyser->ClearPlot();
}

void TMainForm::PressResolution(int code)
{
    switch (measure::DecideResolutionPress(m_session.state().ModeCode, m_session.state().InputCode, code)) {
    case measure::ResolutionPress::Ignore:
        return;
    case measure::ResolutionPress::Beep:
        ui::beep();
        return;
    case measure::ResolutionPress::Accept:
        break;
    }
    m_session.requestResolution(code);
    ShowDisplay(measure::kNoReadingText);
    MarkGroup(ResolutionButtons(), code);
}

void TMainForm::BitBtn13Click() { PressResolution(1); }
void TMainForm::BitBtn14Click() { PressResolution(2); }
void TMainForm::BitBtn15Click() { PressResolution(4); }
void TMainForm::BitBtn19Click() { PressResolution(8); }

void TMainForm::PressInput(int code)
{
    m_session.requestInput(code);
    MarkGroup(InputButtons(), code);
}

// An input button: its input, then what it does to the resolution.
void TMainForm::PressInputButton(int code)
{
    PressInput(code);
    const measure::InputPress press = measure::DecideInputPress(code, m_session.state().ResolutionCode);
    if (press.resolutionButton != 0)
        PressResolution(press.resolutionButton);
    if (press.resolutionSet != 0) {
        m_session.followResolution(press.resolutionSet);
        ShowDisplay(measure::kNoReadingText);
    }
}

void TMainForm::BitBtn16Click() { PressInputButton(1); }
void TMainForm::BitBtn17Click() { PressInputButton(2); }
void TMainForm::BitBtn21Click() { PressInputButton(4); }
void TMainForm::BitBtn22Click() { PressInputButton(8); }
