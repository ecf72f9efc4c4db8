// The main window's generator, counter and L/C meter pages: the handlers that queue their commands.
#include "app/mainform.h"

#include "link/wirecodec.h"
#include "measure/readingformat.h"
#include "widgets/spinbutton.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>

// ---- generators, counter, L/C meter -----------------------------------------------------------

void TMainForm::BitBtn24Click()
{
    m_session.requestCounterReset();
}

void TMainForm::ScrollBar2Change()
{
    m_session.followGenerator(measure::GeneratorCodeFor(ScrollBar2->value()));
    StaticText2->setText(measure::GeneratorLabelText(ScrollBar2->value()));
}

void TMainForm::BitBtn25Click()
{
    m_session.requestGenerator(measure::GeneratorCodeFor(ScrollBar2->value()));
}

void TMainForm::ScrollBar1Change()
{
    // A "P" not sent yet sends the position the bar has when its byte goes out.
    m_session.followPwm(quint8(ScrollBar1->value()));
    StaticText1->setText(QStringLiteral("  %1 %").arg(ScrollBar1->value()));
}

void TMainForm::BitBtn23Click()
{
    m_session.requestPwm(quint8(ScrollBar1->value()));
}

void TMainForm::BitBtn30Click()
{
    m_session.requestCalibration();
    ShowDisplay(QStringLiteral("Calibrating..."));
}

void TMainForm::BitBtn31Click()
{
    m_session.requestLcMeter(instrument::LcMeter::Capacitance);
    ShowDisplay(QStringLiteral("Calibrating..."));
}

void TMainForm::BitBtn32Click()
{
    m_session.requestLcMeter(instrument::LcMeter::Inductance);
    ShowDisplay(QStringLiteral("Calibrating..."));
}
