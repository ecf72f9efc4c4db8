#pragma once

#include "app/mainform.h"
#include "link/portnames.h"
#include "tests/common/testsupport.h"

#include <QLocale>

// Set-up shared by the window tests: the program's font substitutes and title, the C locale for
// number texts, and a port probe that finds COM1, so that the port dialog never stops a test on
// its "no ports" box.
inline void PrepareWindowTests()
{
    testsupport::installFontSubstitutes();
    InitialiseApplication();
    QLocale::setDefault(QLocale::c());
    meterlink::SetPortProbe([](const QString &) {
        return QList<meterlink::ProbedPort> { { QStringLiteral("COM1"), QStringLiteral("test") } };
    });
}

inline void FinishWindowTests()
{
    meterlink::SetPortProbe({});
    QLocale::setDefault(QLocale::c());
}
