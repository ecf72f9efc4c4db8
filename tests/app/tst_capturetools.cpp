// The capture tools on the offscreen main window: the menus and their shortcuts, export,
// decoding, the picture, the readout under the mouse and the wheel over the plot.
#include "analyser/capturefile.h"
#include "analyser/view/capturetools.h"
#include "analyser/view/tiempos.h"
#include "analyser/view/waveformview.h"
#include "tests/app/appsupport.h"
#include "tests/common/boxrecorder.h"
#include "widgets/messages.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

namespace {

analyser::DurationArray durationsOf(const QList<qint32> &leading)
{
    analyser::DurationArray d {};
    for (qsizetype i = 0; i < leading.size(); ++i)
        d[std::size_t(i + 1)] = leading[i];
    return d;
}

// Address 0x04, command 0x08, least significant bit first, as a remote sends it.
QList<qint32> necFrame()
{
    QList<qint32> t { 9000, 4500 };
    const quint32 bits = 0x04 | 0xFBu << 8 | 0x08u << 16 | 0xF7u << 24;
    for (int i = 0; i < 32; ++i)
        t << 560 << ((bits >> i) & 1 ? 1690 : 560);
    return t << 560;
}

} // namespace

class TestCaptureTools : public QObject
{
    Q_OBJECT

    WorkingDir m_work;
    std::unique_ptr<TMainForm> m_form;
    QList<RecordedBox> m_boxes;
    QString m_loadPath;

    CaptureTools *tools() const { return m_form->captureTools; }

    void draw(const QList<qint32> &durations, int zoom, int position)
    {
        m_form->Analyser->Durations = durationsOf(durations);
        m_form->Analyser->ZoomLevel = zoom;
        m_form->ScrollBar3->setValue(position);
        m_form->Analyser->DrawWaveform();
    }

    void load(const QList<qint32> &durations)
    {
        m_loadPath = m_work.filePath(QStringLiteral("captura.txt"));
        QVERIFY(analyser::WriteCaptureFile(m_loadPath, durationsOf(durations)).ok);
        m_form->Analyser->BitBtn4Click();
    }

    void wheel(QPoint angle, Qt::KeyboardModifiers modifiers, int x)
    {
        const QPointF at(x, 30);
        QWheelEvent event(at, m_form->Image1->mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(m_form->Image1, &event);
    }

private Q_SLOTS:
    void initTestCase() { PrepareWindowTests(); }
    void cleanupTestCase() { FinishWindowTests(); }

    void init()
    {
        QVERIFY(m_work.enter());
        m_boxes.clear();
        RecordBoxes(m_boxes);
        m_form = CreateApplicationWindows();
        QVERIFY(m_form);
        m_form->Analyser->fileChooser = [this](bool) { return m_loadPath; };
        m_form->TabbedNotebook1->setCurrentIndex(7);
    }

    void cleanup()
    {
        m_form.reset();
        StopRecordingBoxes();
        m_work.leave();
    }

    void menusOfPlotAndTable()
    {
        const QStringList expected {
            QStringLiteral("Exportar captura\u2026\tCtrl+Shift+E"),
            QStringLiteral("Decodificar\tCtrl+D"),
            QStringLiteral("Guardar imagen\u2026\tCtrl+Shift+S"),
            QStringLiteral("Copiar imagen\tCtrl+Shift+C"),
            QStringLiteral("Decodificar RF 433 MHz\tCtrl+Shift+D"),
            QStringLiteral("Aprender mando\u2026\tCtrl+L"),
        };
        for (QWidget *w : {static_cast<QWidget *>(m_form->Image1), static_cast<QWidget *>(m_form->tiempos->StringGrid1)}) {
            QCOMPARE(w->contextMenuPolicy(), Qt::ActionsContextMenu);
            QStringList entries;
            for (const QAction *a : w->actions()) {
                QVERIFY(a->isShortcutVisibleInContextMenu());
                entries << a->text() + u'\t' + a->shortcut().toString();
            }
            QCOMPARE(entries, expected);
        }
        // A key bound twice in one window does nothing at all.
        QStringList keys;
        for (const QAction *a : m_form->findChildren<QAction *>())
            if (!a->shortcut().isEmpty())
                keys << a->shortcut().toString();
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
    }

    // The plot's shortcuts act only while the plot shows: on the other pages they are free.
    void shortcutsOnlyOnTheAnalyserPage()
    {
        m_form->show();
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        m_form->TabbedNotebook1->setCurrentIndex(0);
        QTest::keyClick(m_form.get(), Qt::Key_D, Qt::ControlModifier);
        QVERIFY(!tools()->DecodeWindow);
        m_form->TabbedNotebook1->setCurrentIndex(7);
        QTest::keyClick(m_form.get(), Qt::Key_D, Qt::ControlModifier);
        QVERIFY(tools()->DecodeWindow && tools()->DecodeWindow->isVisible());
        m_form->hide();
    }

    void exportWritesTheChosenFormat()
    {
        m_form->Analyser->Durations = durationsOf({9000, 4500, 560});
        const QString path = m_work.filePath(QStringLiteral("mando"));
        tools()->exportChooser = [&] { return std::make_pair(path, analyser::ExportFormat::PulseSpace); };
        tools()->ExportAction->trigger();
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("space 20000\npulse 9000\nspace 4500\npulse 560\nspace 45000\n"));
        QVERIFY(m_boxes.isEmpty());
    }

    // The name's suffix picks the format; carrier and code name come from the decoding.
    void exportsForRemoteDatabases()
    {
        load(necFrame());
        QString path = m_work.filePath(QStringLiteral("tv.lircd.conf"));
        tools()->exportChooser = [&] { return std::make_pair(path, analyser::ExportFormat::Csv); };
        tools()->ExportAction->trigger();
        QFile lirc(path);
        QVERIFY(lirc.open(QIODevice::ReadOnly));
        const analyser::ReadCode code = analyser::ReadLirc(lirc.readAll());
        QVERIFY2(code.ok, qPrintable(code.error));
        QCOMPARE(code.name, QStringLiteral("NEC_0x08"));
        QCOMPARE(code.durationsUs.size(), 67);

        path = m_work.filePath(QStringLiteral("tv"));
        tools()->exportChooser = [&] { return std::make_pair(path, analyser::ExportFormat::Pronto); };
        tools()->ExportAction->trigger();
        QFile pronto(path);
        QVERIFY(pronto.open(QIODevice::ReadOnly));
        const QByteArray text = pronto.readAll();
        // The NEC frame once, the repeat burst while the key is held.
        QVERIFY2(text.startsWith("0000 006D 0022 0002 "), text.constData());
        QVERIFY(analyser::ReadPronto(text).ok);
        QVERIFY(m_boxes.isEmpty());

        // Beyond 65535 carrier periods nothing is written and the warning says why.
        m_form->Analyser->Durations = durationsOf({2000000, 100, 300});
        path = m_work.filePath(QStringLiteral("largo.pronto"));
        tools()->ExportAction->trigger();
        QVERIFY(!QFile::exists(path));
        QCOMPARE(m_boxes.size(), 1);
        QVERIFY2(m_boxes.first().detail.contains(QStringLiteral("no cabe en Pronto Hex")), qPrintable(m_boxes.first().detail));
    }

    void exportFailuresSayWhy()
    {
        int asked = 0;
        QString path;
        tools()->exportChooser = [&] {
            ++asked;
            return std::make_pair(path, analyser::ExportFormat::Csv);
        };
        // Nothing to export: refused before any dialog.
        tools()->ExportAction->trigger();
        QCOMPARE(asked, 0);
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes.at(0).kind, ui::Box::Warning);
        QCOMPARE(m_boxes.at(0).detail, QStringLiteral("La captura no tiene ningún pulso."));

        m_form->Analyser->Durations = durationsOf({100, 200});
        path = m_work.filePath(QStringLiteral("falta/a.csv"));
        tools()->ExportAction->trigger();
        QCOMPARE(m_boxes.size(), 2);
        QCOMPARE(m_boxes.at(1).kind, ui::Box::Error);
        QCOMPARE(m_boxes.at(1).text, QStringLiteral("No se ha podido exportar la captura a %1").arg(path));
        QVERIFY(!m_boxes.at(1).detail.isEmpty());
        QVERIFY(!QFile::exists(path));
    }

    void pictureSavedAndCopied()
    {
        draw({1000, 500, 2000}, 7, 1);
        const QImage shown = m_form->Image1->picture();
        const QString path = m_work.filePath(QStringLiteral("onda.png"));
        tools()->imageChooser = [&] { return path; };
        tools()->SaveImageAction->trigger();
        QImage saved(path, "PNG");
        QCOMPARE(saved.size(), QSize(488, 82));
        QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), shown);

        tools()->CopyImageAction->trigger();
        QCOMPARE(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), shown);

        tools()->imageChooser = [&] { return m_work.filePath(QStringLiteral("falta/onda.png")); };
        tools()->SaveImageAction->trigger();
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes.at(0).kind, ui::Box::Error);
    }

    // 10 us per pixel: the pulses span columns 1-101, 101-151 and 151-351 at position 1.
    void readoutUnderTheMouse_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("x");
        QTest::addColumn<QString>("text");
        const QString first = QStringLiteral("Pulso 1, nivel alto\nInicio: 0 µs\nDuración: 1000 µs");
        const QString second = QStringLiteral("Pulso 2, nivel bajo\nInicio: 1000 µs\nDuración: 500 µs");
        QTest::newRow("before the trace") << 1 << 0 << QString();
        QTest::newRow("first pulse") << 1 << 1 << first;
        QTest::newRow("its closing edge starts the second") << 1 << 101 << second;
        QTest::newRow("third") << 1 << 350 << QStringLiteral("Pulso 3, nivel alto\nInicio: 1500 µs\nDuración: 2000 µs");
        QTest::newRow("after the last pulse") << 1 << 351 << QString();
        QTest::newRow("scrolled one division: the second at 10") << 2 << 10 << second;
        QTest::newRow("scrolled: what is left of the first at 0") << 2 << 0 << first;
    }
    void readoutUnderTheMouse()
    {
        QFETCH(int, position);
        QFETCH(int, x);
        draw({1000, 500, 2000}, 7, position);
        QTEST(tools()->readoutAt(x), "text");
    }

    // The tool tip the plot raises is that readout, and none where no pulse is.
    void toolTipShowsTheReadout()
    {
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        draw({1000, 500, 2000}, 7, 1);
        const auto hover = [this](int x) {
            const QPoint at(x, 30);
            QHelpEvent event(QEvent::ToolTip, at, m_form->Image1->mapToGlobal(at));
            QApplication::sendEvent(m_form->Image1, &event);
        };
        hover(120);
        QVERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("Pulso 2, nivel bajo\nInicio: 1000 µs\nDuración: 500 µs"));
        hover(400);
        QTRY_VERIFY(!QToolTip::isVisible());

        draw({1000, 500, 2000}, 7, 1);
        m_form->ClearPlot();
        QCOMPARE(tools()->readoutAt(120), QString());
        m_form->hide();
    }

    void wheelOverThePlot_data()
    {
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<QList<QPoint>>("turns");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("zoom");
        const QPoint down(0, -120), up(0, 120);
        QTest::newRow("a notch towards the user: one division on") << false << QList<QPoint> {down} << 100 << 2 << 1;
        QTest::newRow("and back") << false << QList<QPoint> {down, up} << 100 << 1 << 1;
        QTest::newRow("the start is the start") << false << QList<QPoint> {up} << 100 << 1 << 1;
        QTest::newRow("two half notches make one") << false << QList<QPoint> {QPoint(0, -60), QPoint(0, -60)} << 100 << 2 << 1;
        QTest::newRow("a swipe to the left") << false << QList<QPoint> {QPoint(-120, 0)} << 100 << 2 << 1;
        // 79,800 us sit under column 400 at level 1; at level 2 they show from position 3 on.
        QTest::newRow("ctrl: zoom in where the mouse is") << true << QList<QPoint> {up} << 400 << 3 << 2;
        QTest::newRow("ctrl: zoom out at level 1 stays") << true << QList<QPoint> {down} << 400 << 1 << 1;
    }
    void wheelOverThePlot()
    {
        QFETCH(bool, ctrl);
        QFETCH(QList<QPoint>, turns);
        QFETCH(int, x);
        QList<qint32> longCapture(96, 10000);
        draw(longCapture, 1, 1);
        for (const QPoint &turn : turns)
            wheel(turn, ctrl ? Qt::ControlModifier : Qt::NoModifier, x);
        QTEST(m_form->ScrollBar3->value(), "position");
        QTEST(m_form->Analyser->ZoomLevel, "zoom");
        // The scroll bar's and the zoom buttons' own handlers ran.
        QCOMPARE(m_form->StaticText11->text().trimmed(), QString::number(m_form->ScrollBar3->value()));
        QCOMPARE(m_form->Analyser->Edit2->text(), QString::number(m_form->Analyser->ZoomLevel));
        QCOMPARE(m_form->Image1->shownGeometry()->labels.first().text,
                 QString::number((m_form->ScrollBar3->value() - 1) * analyser::ZoomRowFor(m_form->Analyser->ZoomLevel).division));
    }

    void decodeWindowPlace_data()
    {
        QTest::addColumn<QRect>("main");
        QTest::addColumn<QPoint>("place");
        const QRect screen(0, 0, 1280, 1024);
        QTest::newRow("room on the right") << QRect(100, 50, 524, 339) << QPoint(632, 50);
        QTest::newRow("right edge: to the left") << QRect(700, 80, 524, 339) << QPoint(368, 80);
        QTest::newRow("no room either side: below") << QRect(300, 80, 800, 339) << QPoint(300, 427);
        QTest::newRow("just fits on the right") << QRect(0, 0, 948, 300) << QPoint(956, 0);
        QTest::newRow("one pixel short on the right") << QRect(1, 0, 948, 300) << QPoint(1, 308);
    }
    // Beside the main window, never over it.
    void decodeWindowPlace()
    {
        QFETCH(QRect, main);
        QFETCH(QPoint, place);
        const QRect screen(0, 0, 1280, 1024);
        const QSize size(324, 128);
        QCOMPARE(analyser::DecodeWindowPlace(main, size, screen), place);
        QVERIFY(!QRect(place, size).intersects(main));
    }

    // The window follows the capture it decoded until it is closed.
    void decodingFollowsLoads()
    {
        load(necFrame());
        tools()->DecodeAction->trigger();
        TDecodificacionIR *window = tools()->DecodeWindow;
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->resultText(),
                 QStringLiteral("Protocolo: NEC\nDirección: 4 (0x04)\nComando: 8 (0x08)\nPulsos: 1 a 67"));
        load(QList<qint32>(96, 100));
        QVERIFY(window->resultText().startsWith(QStringLiteral("Protocolo: no reconocido\nMotivo: Ningún pulso abre una trama (el pulso 1 dura 100 µs)")));
        // A file may hold any input's capture: the radio families are tried too, and named; the
        // window grows to show both reasons whole.
        QVERIFY(window->resultText().contains(QStringLiteral("\nRF 433 MHz: Ninguna trama de 433 MHz")));
        QVERIFY(window->Label1->height() >= window->Label1->heightForWidth(window->Label1->width()));
        QVERIFY(window->Label1->geometry().bottom() < window->height());
        QList<qint32> remote;
        for (int copy = 0; copy < 2; ++copy) {
            remote << 350 << 31 * 350;
            for (int i = 23; i >= 0; --i)
                remote << ((0x123456 >> i) & 1 ? QList<qint32> {1050, 350} : QList<qint32> {350, 1050});
        }
        load(remote.mid(0, 96));
        QCOMPARE(window->windowTitle(), QStringLiteral("Decodificación RF 433 MHz"));
        QVERIFY2(window->resultText().startsWith(QStringLiteral("Protocolo: EV1527 (433 MHz, código fijo)\nCódigo: 74565 (0x12345)\nDatos: 6 (0x6)")),
                 qPrintable(window->resultText()));
        load(necFrame());
        QCOMPARE(window->windowTitle(), QStringLiteral("Decodificación IR"));
        QCOMPARE(window->size(), QSize(320, 124));
        window->close();
        load(QList<qint32>(96, 100));
        QVERIFY(window->resultText().startsWith(QStringLiteral("Protocolo: NEC\n")));
    }

    // What no decoder knows is described: here a code of pulse width with no leader, at 200 and
    // 600 us, its frames 8 ms apart.
    void unknownSignalAnalysed()
    {
        QList<qint32> d;
        for (int frame = 0; frame < 3; ++frame) {
            for (int bit = 0; bit < 12; ++bit) {
                const bool one = (0xA53 >> (11 - bit)) & 1;
                d << (one ? 600 : 200) << (one ? 200 : 600);
            }
            d.last() = 8000;
        }
        d.removeLast();
        load(d);
        tools()->DecodeAction->trigger();
        const TDecodificacionIR *window = tools()->DecodeWindow;
        const QString text = window->resultText();
        QVERIFY2(text.startsWith(QStringLiteral("Protocolo: no reconocido\nMotivo: ")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("\n\nAnálisis de la señal\nModulación: anchura de pulsos (PWM)\n"
                                              "Marcas: 200 \u00B5s \u00D718, 600 \u00B5s \u00D718\n")),
                 qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("\nBits 1: {12}5ac\nBits 2: {12}5ac\nBits 3: {12}5ac\n")));
        QVERIFY(text.contains(QStringLiteral("\nrtl_433: -X 'n=captura,m=OOK_PWM,s=200,l=600,")));
        QVERIFY(text.contains(QStringLiteral("\nIRP (portadora 38 kHz, la habitual): {38k,200,msb}<3,-1|1,-3>(0x5AC:12,-8m)")));
        // The window grows to show the decoder lines whole.
        QVERIFY(window->width() > 320);
        QVERIFY(window->Label1->height() >= window->Label1->heightForWidth(window->Label1->width()));
    }
};

QTEST_MAIN(TestCaptureTools)
#include "tst_capturetools.moc"
