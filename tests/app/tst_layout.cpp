#include "analyser/view/tiempos.h"
#include "analyser/view/waveformview.h"
#include "app/colors.h"
#include "app/confpuerto.h"
#include "app/formconex.h"
#include "app/mainform.h"
#include "app/pictures.h"
#include "measure/view/conffi.h"
#include "measure/view/formlog.h"
#include "widgets/fonts.h"
#include "widgets/led.h"
#include "widgets/messages.h"
#include "widgets/spinbutton.h"
#include "widgets/statusbar.h"

#include <QColorDialog>
#include <QDir>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <climits>
#include <memory>

namespace {

// What a control shows as its text, whatever its kind.
QString textOf(const QWidget *w)
{
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        return b->text();
    if (auto *l = qobject_cast<const QLabel *>(w))
        return l->text();
    if (auto *e = qobject_cast<const QLineEdit *>(w))
        return e->displayText();
    if (auto *t = qobject_cast<const QTextEdit *>(w))
        return t->toPlainText();
    if (auto *led = qobject_cast<const TLEDLabel *>(w))
        return led->caption();
    if (auto *g = qobject_cast<const QGroupBox *>(w))
        return g->title();
    return QString();
}

} // namespace

class TestLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void controls_data();
    void controls();

    void mainWindowFrame();
    void captionAndApplicationTitle();
    void notebookTabsFitOneRow();
    void notebookTabsFollowTheirFont();
    void picturesDrawnPerSizeAsAllAtOnce();
    void pageControlsInsidePageArea();
    void displayAndUnitBox();
    void scrollBarsAndSpinEdit();
    void statusBarPanels();
    void acceptButtonsShowACheckMark();
    void cancelButtonsShowTheStylesCancel();
    void secondaryWindows_data();
    void secondaryWindows();

private:
    QWidget *container(const QString &name) const;

    QTemporaryDir m_dir;
    QString m_oldDir;
    std::unique_ptr<TMainForm> m_form;
};

void TestLayout::initTestCase()
{
    ui::InstallFontSubstitutes();
    InitialiseApplication();
    // Start-up messages (no serial port found, say) must not block on a modal box.
    ui::setBoxHandler([](ui::Box, const QString &, const QString &) {});
    QVERIFY(m_dir.isValid());
    m_oldDir = QDir::currentPath();
    // No settings file: the start-up state is the defaults.
    QVERIFY(QDir::setCurrent(m_dir.path()));
    m_form = CreateApplicationWindows();
    QVERIFY(m_form);
}

void TestLayout::cleanupTestCase()
{
    m_form.reset();
    QDir::setCurrent(m_oldDir);
}

QWidget *TestLayout::container(const QString &name) const
{
    if (name == QLatin1String("main"))
        return m_form.get();
    if (name.startsWith(QLatin1String("page")))
        return m_form->page(name.mid(4).toInt());
    if (name == QLatin1String("FormConex"))
        return m_form->FormConex.get();
    if (name == QLatin1String("Conf_FI"))
        return m_form->Conf_FI.get();
    if (name == QLatin1String("Conf_Puerto"))
        return m_form->Conf_Puerto.get();
    return nullptr;
}

void TestLayout::controls_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text"); // a null string is not checked
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<bool>("visible");

    const QString any;
    const auto row = [](const char *where, const char *name, const char *kind, const QString &text,
                        const QString &hint, QRect rect, bool visible) {
        QTest::addRow("%s %s", where, name)
            << QString::fromLatin1(where) << QString::fromLatin1(name) << QString::fromLatin1(kind)
            << text << hint << rect << visible;
    };
    const QString none = QLatin1String("");

    // On the window
    row("main", "Bevel1", "QFrame", any, none, {8, 10, 505, 135}, true);
    // The layout's "- - - - " is replaced by the mode selection at the end of FormCreate.
    row("main", "RichEdit1", "QTextEdit", any, none, {17, 18, 488, 82}, true);
    row("main", "Image1", "TImage", any, none, {17, 18, 488, 82}, false);
    row("main", "Bevel3", "QFrame", any, none, {16, 108, 73, 27}, true);
    // FormCreate has replaced the layout's "  COM1" by one blank and the port name.
    row("main", "LEDLabel1", "TLEDLabel", " COM1", none, {26, 113, 58, 17}, true);
    row("main", "BitBtn28", "QPushButton", "Log.", "Visualiza los valores leidos",
        {110, 110, 59, 26}, true);
    row("main", "StaticText11", "QLabel", "1", none, {160, 113, 33, 20}, false);
    row("main", "ScrollBar3", "QScrollBar", any, none, {200, 113, 185, 20}, false);
    row("main", "Edit3", "QLineEdit", "", none, {408, 108, 96, 27}, true);
    row("main", "TabbedNotebook1", "QTabWidget", any, none, {8, 154, 505, 103}, true);
    row("main", "BitBtn3", "QPushButton", "", "Conectar con el frecuencímetro", {8, 264, 60, 41},
        true);
    row("main", "BitBtn10", "QPushButton", "", "Desconectar del frecuencímetro",
        {76, 264, 60, 41}, true);
    row("main", "Bevel2", "QFrame", any, none, {152, 264, 361, 41}, true);
    row("main", "BitBtn16", "QPushButton", "Prescaler", "Entrada 1", {165, 273, 70, 23}, true);
    row("main", "BitBtn17", "QPushButton", "0 - 50 MHz", "Entrada 2", {253, 273, 70, 23}, true);
    row("main", "BitBtn21", "QPushButton", "T T L", "Entrada 3", {341, 273, 70, 23}, true);
    row("main", "BitBtn22", "QPushButton", "Tacómetro", "Entrada 4", {429, 273, 70, 23}, true);
    row("main", "StatusBar", "TStatusBar", any, none, {8, 312, 505, 18}, true);
    row("main", "BitBtn2", "QPushButton", "Salir", none, {1180, 192, 59, 30}, true);
    row("main", "BitBtn1", "QPushButton", "BitBtn1", none, {193, 345, 75, 25}, true);

    // Page 0
    row("page0", "LED1", "TLED", any, none, {32, 13, 12, 13}, true);
    row("page0", "StaticText5", "QLabel", " Offset:", none, {51, 11, 110, 17}, true);
    row("page0", "BitBtn11", "QPushButton", "Validar Offset",
        "Suma o resta la frecuencia de desplazamiento", {51, 38, 110, 25}, true);
    row("page0", "StaticText4", "QLabel", "Resolución", none, {205, 11, 220, 17}, true);
    row("page0", "BitBtn13", "QPushButton", "1 Hz", "Resolución de 1 Hz", {205, 38, 52, 25}, true);
    row("page0", "BitBtn14", "QPushButton", "10 Hz", "Resolución de 10 Hz", {261, 38, 52, 25},
        true);
    row("page0", "BitBtn15", "QPushButton", "100 Hz", "Resolución de 100 Hz", {317, 38, 52, 25},
        true);
    row("page0", "BitBtn19", "QPushButton", "1 KHz", "Resolución de 1000 Hz", {373, 38, 52, 25},
        true);
    // Page 2
    row("page2", "BitBtn24", "QPushButton", "Reset", none, {345, 25, 75, 25}, true);
    // Page 4
    row("page4", "StaticText2", "QLabel", " 976", none, {40, 29, 64, 17}, true);
    row("page4", "ScrollBar2", "QScrollBar", any, none, {116, 29, 200, 17}, true);
    row("page4", "BitBtn25", "QPushButton", "Enviar", none, {345, 25, 75, 25}, true);
    // Page 5
    row("page5", "StaticText1", "QLabel", "  0 %", none, {40, 29, 64, 17}, true);
    row("page5", "ScrollBar1", "QScrollBar", any, none, {116, 29, 200, 17}, true);
    row("page5", "BitBtn23", "QPushButton", "Enviar", none, {345, 25, 75, 25}, true);
    // Page 6
    row("page6", "Bevel8", "QFrame", any, none, {168, 12, 305, 50}, true);
    row("page6", "BitBtn30", "QPushButton", "Calibrate", none, {187, 25, 75, 25}, true);
    row("page6", "BitBtn31", "QPushButton", "C meter", none, {283, 25, 75, 25}, true);
    row("page6", "BitBtn32", "QPushButton", "L meter", none, {379, 25, 75, 25}, true);
    // Page 7
    row("page7", "BitBtn4", "QPushButton", "", "Abrir archivo ", {11, 24, 30, 30}, true);
    row("page7", "BitBtn26", "QPushButton", "", "Salvar datos", {43, 24, 30, 30}, true);
    row("page7", "BitBtn27", "QPushButton", "", "Ver tiempos", {75, 24, 30, 30}, true);
    row("page7", "Bevel7", "QFrame", any, none, {120, 12, 72, 56}, true);
    row("page7", "StaticText12", "QLabel", " Saltos ", none, {140, 6, 39, 17}, true);
    row("page7", "SpinEdit1", "QSpinBox", any, none, {128, 34, 57, 22}, true);
    row("page7", "Bevel6", "QFrame", any, none, {198, 12, 81, 56}, true);
    row("page7", "StaticText8", "QLabel", " Zoom ", none, {220, 6, 37, 17}, true);
    row("page7", "Edit2", "QLineEdit", "1", none, {207, 34, 41, 21}, true);
    row("page7", "SpinButton2", "TSpinButton", any, none, {251, 33, 20, 25}, true);
    row("page7", "Bevel5", "QFrame", any, none, {286, 12, 81, 56}, true);
    row("page7", "StaticText9", "QLabel", " Resolución ", none, {298, 6, 63, 17}, true);
    row("page7", "Edit1", "QLineEdit", "2 µS", none, {295, 34, 41, 21}, true);
    row("page7", "SpinButton1", "TSpinButton", any, none, {339, 33, 20, 25}, true);
    row("page7", "Bevel4", "QFrame", any, none, {373, 12, 118, 56}, true);
    row("page7", "StaticText10", "QLabel", " Captura ", none, {406, 6, 47, 17}, true);
    row("page7", "BitBtn12", "QPushButton", "RF", "Inicia la captura de señal de RF",
        {380, 33, 34, 25}, true);
    row("page7", "BitBtn18", "QPushButton", "IR", "Inicia la captura de una señal de IR",
        {415, 33, 34, 25}, true);
    row("page7", "BitBtn29", "QPushButton", "TTL", "Inicia la captura de señal TTL",
        {450, 33, 34, 25}, true);
    // Page 8
    row("page8", "StaticText3", "QLabel", "Configuración de los colores", none,
        {11, 11, 166, 17}, true);
    row("page8", "BitBtn7", "QPushButton", "Display", none, {11, 36, 55, 25}, true);
    row("page8", "BitBtn8", "QPushButton", "Números", none, {67, 36, 55, 25}, true);
    row("page8", "BitBtn9", "QPushButton", "Botones", none, {123, 36, 55, 25}, true);
    row("page8", "BitBtn5", "QPushButton", "Config. puerto", none, {250, 36, 77, 25}, true);
    row("page8", "BitBtn6", "QPushButton", "Config. F.I.", none, {338, 36, 77, 25}, true);
    row("page8", "BitBtn20", "QPushButton", "Test com.", none, {282, 4, 75, 25}, false);

    // Connecting window
    row("FormConex", "Label1", "QLabel", "Conectando...", none, {77, 26, -1, -1}, true);

    // IF presets dialog: the edits hold the defaults in their eight-place form.
    row("Conf_FI", "StaticText5", "QLabel", " Frecuencia Intermedia:", none, {8, 10, 160, 17},
        true);
    row("Conf_FI", "RadioGroup1", "QGroupBox", "", none, {8, 32, 160, 161}, true);
    const char *const ordinals[] = {"1ª", "2ª", "3ª", "4ª"};
    const char *const presets[] = {"+455    ", "-455    ", "+10700  ", "-10700  "};
    const int editTops[] = {51, 86, 121, 156};
    const int unitTops[] = {54, 89, 124, 159};
    const int radioTops[] = {49, 87, 122, 157};
    for (int i = 0; i < 4; ++i) {
        const QByteArray edit = "MaskEdit" + QByteArray::number(i + 1);
        const QByteArray unit = "StaticText" + QByteArray::number(i + 1);
        const QByteArray radio = "RadioButton" + QByteArray::number(i + 1);
        row("Conf_FI", edit.constData(), "QLineEdit", QString::fromLatin1(presets[i]),
            QStringLiteral("Escribir el signo y el valor de la %1 frecuencia intermedia "
                           "preseleccionada")
                .arg(QString::fromUtf8(ordinals[i])),
            {20, editTops[i], 55, 21}, true);
        row("Conf_FI", unit.constData(), "QLabel", "KHz.", none, {79, unitTops[i], 27, 17}, true);
        row("Conf_FI", radio.constData(), "QRadioButton", QStringLiteral("F.I. %1").arg(i + 1),
            none, {112, radioTops[i], -1, -1}, true);
    }
    row("Conf_FI", "BitBtn2", "QPushButton", "Cancelar", none, {8, 208, 75, 25}, true);
    row("Conf_FI", "BitBtn1", "QPushButton", "Aceptar", none, {94, 208, 75, 25}, true);

    // Port dialog
    row("Conf_Puerto", "Bevel1", "QFrame", any, none, {8, 10, 241, 143}, true);
    row("Conf_Puerto", "StaticText2", "QLabel", "Puertos disponibles", none, {20, 18, 95, 17},
        true);
    row("Conf_Puerto", "ListBox1", "QListWidget", any, none, {20, 40, 95, 100}, true);
    row("Conf_Puerto", "StaticText1", "QLabel", " Puerto seleccionado", none,
        {132, 18, 105, 17}, true);
    row("Conf_Puerto", "Edit1", "QLineEdit", "COM1", none, {132, 41, 105, 21}, true);
    row("Conf_Puerto", "BitBtn1", "QPushButton", "Aceptar", none, {140, 74, 90, 28}, true);
    row("Conf_Puerto", "BitBtn2", "QPushButton", "Cancelar", none, {140, 112, 90, 28}, true);
}

void TestLayout::controls()
{
    QFETCH(QString, where);
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QString, hint);
    QFETCH(QRect, rect);
    QFETCH(bool, visible);

    QWidget *parent = container(where);
    QVERIFY(parent);
    // The member and the object of that name are the same control.
    QWidget *w = nullptr;
    for (QWidget *child : parent->findChildren<QWidget *>(name, Qt::FindDirectChildrenOnly))
        w = child;
    QVERIFY2(w, qPrintable(name + QLatin1String(" not found on ") + where));
    QVERIFY2(w->inherits(kind.toLatin1().constData()),
             qPrintable(name + QLatin1String(" is a ")
                        + QLatin1String(w->metaObject()->className())));
    if (!text.isNull())
        QCOMPARE(textOf(w), text);
    QCOMPARE(w->toolTip(), hint);
    // A size of -1 leaves the size to the control.
    QCOMPARE(w->pos(), rect.topLeft());
    if (rect.width() >= 0)
        QCOMPARE(w->size(), rect.size());
    QCOMPARE(w->isVisibleTo(parent), visible);
}

void TestLayout::mainWindowFrame()
{
    TMainForm &f = *m_form;
    QCOMPARE(f.size(), QSize(520, 335));
    QCOMPARE(f.minimumSize(), QSize(520, 335));
    QCOMPARE(f.maximumSize(), QSize(520, 335));
    QVERIFY(f.isWindow());
    QVERIFY(!(f.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(f.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(f.windowFlags() & Qt::WindowSystemMenuHint);
    QVERIFY(!f.windowIcon().isNull());
    QCOMPARE(f.font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(f.font().pixelSize(), 11);
    QVERIFY(!f.isVisible());

    // The same objects under the members' names as in the table.
    QCOMPARE(f.findChild<QWidget *>(QStringLiteral("RichEdit1")), f.RichEdit1);
    QCOMPARE(f.Image1->geometry(), f.RichEdit1->geometry());
    QColorDialog *colour = f.colorDialog();
    QCOMPARE(f.findChild<QWidget *>(QStringLiteral("ColorDialog1")), colour);
    QVERIFY(!colour->isVisible());

    // Only the picture buttons carry pictures; the unseen "Salir" one too.
    for (QPushButton *b : {f.BitBtn3, f.BitBtn10, f.Analyser->BitBtn4, f.Analyser->BitBtn26, f.Analyser->BitBtn27, f.BitBtn2})
        QVERIFY2(!b->icon().isNull(), qPrintable(b->objectName()));

    // Shown centred on the screen.
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    const QRect avail = f.screen()->availableGeometry();
    QVERIFY(qAbs(f.frameGeometry().center().x() - avail.center().x()) <= 2);
    QVERIFY(qAbs(f.frameGeometry().center().y() - avail.center().y()) <= 2);
    f.hide();
}

void TestLayout::captionAndApplicationTitle()
{
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Frecuencímetro"));
    QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("Frecuencimetro"));
    // Qt appends an explicitly set display name to every caption on X11; the title is given as
    // the application's name so that the caption stays exactly as it is.
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Frecuencimetro"));
}

void TestLayout::notebookTabsFitOneRow()
{
    QTabWidget *nb = m_form->TabbedNotebook1;
    const QStringList captions {"Frecuenc.", "Periodo", "Contador", "Tacómetro", "Gen. frec.",
                                "Gen. PWM", "L/C meter", "Analiz.", "Config."};
    QCOMPARE(nb->count(), captions.size());
    QCOMPARE(nb->currentIndex(), 0);
    QTabBar *bar = nb->tabBar();
    QVERIFY(!bar->usesScrollButtons());
    const QFontMetrics fm(bar->font());
    int right = 0;
    for (int i = 0; i < nb->count(); ++i) {
        QCOMPARE(nb->tabText(i), captions[i]);
        QCOMPARE(nb->widget(i), m_form->page(i));
        const QRect r = bar->tabRect(i);
        QCOMPARE(r.top(), bar->tabRect(0).top()); // one row
        QVERIFY2(r.width() >= fm.horizontalAdvance(captions[i]) + 4, qPrintable(captions[i]));
        right = qMax(right, r.right());
    }
    QVERIFY2(right < nb->width(), qPrintable(QString::number(right)));
}

// The tabs' sizes are kept between layouts: a new font must give new ones.
void TestLayout::notebookTabsFollowTheirFont()
{
    QTabBar *bar = m_form->TabbedNotebook1->tabBar();
    const QFont before = bar->font();
    const int heightBefore = bar->tabRect(0).height();
    QFont wider = before;
    wider.setPixelSize(before.pixelSize() + 3);
    bar->setFont(wider);
    const QFontMetrics fm(wider);
    int textSum = 0;
    for (int i = 0; i < bar->count(); ++i)
        textSum += fm.horizontalAdvance(bar->tabText(i));
    const int spare = qMax(6 * bar->count(), m_form->TabbedNotebook1->width() - textSum);
    for (int i = 0; i < bar->count(); ++i)
        QCOMPARE(bar->tabRect(i).width(),
                 fm.horizontalAdvance(bar->tabText(i)) + spare / bar->count() + (i < spare % bar->count() ? 1 : 0));
    QVERIFY(bar->tabRect(0).height() > heightBefore);
    bar->setFont(before);
    QCOMPARE(bar->tabRect(0).height(), heightBefore);
}

// A picture draws a size when first asked for it; every request must give what the icon of all
// its sizes drawn at once gives.
void TestLayout::picturesDrawnPerSizeAsAllAtOnce()
{
    for (QIcon (*make)() : {pictures::AppIcon, pictures::Connect, pictures::Disconnect, pictures::OpenFolder,
                            pictures::SaveDisk, pictures::TimingsTable, pictures::Exit}) {
        const QIcon lazy = make();
        QIcon allAtOnce;
        for (const QSize &size : make().availableSizes())
            allAtOnce.addPixmap(make().pixmap(size));
        QCOMPARE(allAtOnce.availableSizes().size(), 6);
        QCOMPARE(lazy.availableSizes(QIcon::Disabled), allAtOnce.availableSizes(QIcon::Disabled));
        for (int size : {8, 16, 17, 20, 28, 32, 33, 48, 64, 80}) {
            for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active}) {
                const QString where = QStringLiteral("%1 px, mode %2").arg(size).arg(int(mode));
                QCOMPARE(lazy.actualSize(QSize(size, size), mode), allAtOnce.actualSize(QSize(size, size), mode));
                QVERIFY2(lazy.pixmap(size, mode).toImage() == allAtOnce.pixmap(size, mode).toImage(),
                         qPrintable(where));
            }
        }
    }
}

void TestLayout::pageControlsInsidePageArea()
{
    for (int i = 0; i < TMainForm::PageCount; ++i) {
        QWidget *page = m_form->page(i);
        QVERIFY(page->height() >= 70);
        for (QWidget *w : page->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!w->isVisibleTo(page))
                continue;
            QVERIFY2(page->rect().contains(w->geometry()),
                     qPrintable(w->objectName() + QLatin1String(" outside page ")
                                + QString::number(i)));
        }
    }
}

void TestLayout::displayAndUnitBox()
{
    TMainForm &f = *m_form;
    QVERIFY(f.RichEdit1->isReadOnly());
    QVERIFY(f.RichEdit1->toPlainText().startsWith(QStringLiteral("- - - - ")));
    QCOMPARE(f.RichEdit1->font().family(), QStringLiteral("Arial"));
    QCOMPARE(f.RichEdit1->font().pixelSize(), 64);
    QCOMPARE(f.RichEdit1->palette().color(QPalette::Base), ColorFromBgr(0xFF0000));
    QCOMPARE(f.RichEdit1->palette().color(QPalette::Text), ColorFromBgr(65280));
    QCOMPARE(ColorFromBgr(0xFF0000), QColor(Qt::blue));
    // Right alignment must survive a new text, as every reading replaces the text.
    f.RichEdit1->setPlainText(QStringLiteral("12,345"));
    QVERIFY(f.RichEdit1->document()->firstBlock().layout()->textOption().alignment().testFlag(
        Qt::AlignRight));
    f.RichEdit1->setPlainText(QStringLiteral("- - - - "));

    QVERIFY(f.Edit3->isReadOnly());
    QCOMPARE(f.Edit3->font().pixelSize(), 16);
    QCOMPARE(f.Edit3->font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(f.Edit3->palette().color(QPalette::Base), QColor(Qt::blue));
    QCOMPARE(f.Edit3->palette().color(QPalette::Text), QColor(Qt::green));

    QVERIFY(!f.LED1->lit());
    QCOMPARE(f.LED1->color(), lcGreen);
    QVERIFY(!f.LEDLabel1->lit());
    QCOMPARE(f.LEDLabel1->color(), lcGreen);
    QCOMPARE(f.LEDLabel1->alignment(), caRight);
    QVERIFY(f.Analyser->Edit1->isReadOnly());
    QVERIFY(f.Analyser->Edit2->isReadOnly());

    // Yellow and white label backgrounds; sunken and single borders.
    QCOMPARE(f.StaticText5->palette().color(QPalette::Window), QColor(Qt::yellow));
    QCOMPARE(f.StaticText5->frameShadow(), QFrame::Sunken);
    QCOMPARE(f.StaticText11->palette().color(QPalette::Window), QColor(Qt::white));
    QCOMPARE(f.StaticText11->frameShape(), QFrame::Box);
    QCOMPARE(f.StaticText11->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    QCOMPARE(f.StaticText4->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    QCOMPARE(f.StaticText3->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}

void TestLayout::scrollBarsAndSpinEdit()
{
    TMainForm &f = *m_form;
    struct Bar
    {
        QScrollBar *bar;
        int min, max, pos;
    };
    for (const Bar &b : {Bar {f.ScrollBar3, 1, 50, 1}, Bar {f.ScrollBar2, 0, 254, 0},
                         Bar {f.ScrollBar1, 0, 100, 0}}) {
        QCOMPARE(b.bar->orientation(), Qt::Horizontal);
        QCOMPARE(b.bar->minimum(), b.min);
        QCOMPARE(b.bar->maximum(), b.max);
        QCOMPARE(b.bar->value(), b.pos);
    }
    QCOMPARE(f.ScrollBar3->singleStep(), 1);
    QCOMPARE(f.ScrollBar3->pageStep(), 1);
    QCOMPARE(f.Analyser->SpinEdit1->value(), 0);
    QCOMPARE(f.Analyser->SpinEdit1->minimum(), INT_MIN);
    QCOMPARE(f.Analyser->SpinEdit1->maximum(), INT_MAX);
    QCOMPARE(f.session().state().GeneratorCode, quint8(255));
}

void TestLayout::statusBarPanels()
{
    TStatusBar *sb = m_form->StatusBar;
    QCOMPARE(sb->panelCount(), 3);
    QCOMPARE(sb->panelText(0), QStringLiteral("COM1"));
    QCOMPARE(sb->panelText(1), QStringLiteral("Desconectado"));
    QCOMPARE(sb->panelRect(0).width(), 50);
    QCOMPARE(sb->panelRect(1).width(), 130);
    QVERIFY(sb->panelRect(2).width() >= 120);
    QCOMPARE(sb->panelRect(2).right(), sb->width() - 1);
    QVERIFY(sb->panelRect(0).right() < sb->panelRect(1).left());
    QVERIFY(sb->panelRect(1).right() < sb->panelRect(2).left());
}

// The accept buttons of the port and IF dialogs carry a check mark, not the style's OK arrow.
void TestLayout::acceptButtonsShowACheckMark()
{
    const QImage styleOk =
        m_form->style()->standardIcon(QStyle::SP_DialogOkButton).pixmap(32).toImage();
    for (QPushButton *b : {m_form->Conf_Puerto->BitBtn1, m_form->Conf_FI->BitBtn1}) {
        const QImage picture = b->icon().pixmap(32).toImage().convertToFormat(QImage::Format_ARGB32);
        QVERIFY2(!picture.isNull() && picture != styleOk, qPrintable(b->window()->objectName()));
        // Green along the tick's two strokes, nothing in the corners beside them.
        for (const QPoint p : {QPoint(9, 21), QPoint(13, 25), QPoint(20, 16)}) {
            const QColor c = picture.pixelColor(p);
            QVERIFY2(c.alpha() == 255 && c.green() > 2 * c.red() && c.green() > 2 * c.blue(),
                     qPrintable(QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y())));
        }
        for (const QPoint p : {QPoint(3, 3), QPoint(28, 28)})
            QCOMPARE(picture.pixelColor(p).alpha(), 0);
    }
}

// Their cancel buttons get the style's picture when the dialog first shows, before it paints.
void TestLayout::cancelButtonsShowTheStylesCancel()
{
    const QImage styleCancel =
        m_form->style()->standardIcon(QStyle::SP_DialogCancelButton).pixmap(32).toImage();
    QVERIFY(!styleCancel.isNull());
    for (QPushButton *b : {m_form->Conf_Puerto->BitBtn2, m_form->Conf_FI->BitBtn2}) {
        QWidget *dialog = b->window();
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QCOMPARE(b->icon().pixmap(32).toImage(), styleCancel);
        dialog->hide();
    }
}

void TestLayout::secondaryWindows_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QPoint>("position");

    QTest::newRow("connecting") << "FormConex" << "Proceso de conexión" << QSize(216, 65)
                                << QPoint(325, 261);
    QTest::newRow("data log") << "FormLog" << "Data Log" << QSize(182, 347) << QPoint(421, 96);
    QTest::newRow("IF presets") << "Conf_FI" << "Conf. F.I." << QSize(176, 243)
                                << QPoint(652, 135);
    QTest::newRow("port") << "Conf_Puerto" << "Config. Puerto Serie" << QSize(257, 156)
                          << QPoint(272, 200);
    QTest::newRow("timings") << "tiempos" << "Tiempos" << QSize(504, 163) << QPoint(439, 111);
}

void TestLayout::secondaryWindows()
{
    QFETCH(QString, which);
    QFETCH(QString, caption);
    QFETCH(QSize, client);
    QFETCH(QPoint, position);

    QWidget *w = nullptr;
    if (which == QLatin1String("FormConex"))
        w = m_form->FormConex.get();
    else if (which == QLatin1String("FormLog"))
        w = m_form->FormLog.get();
    else if (which == QLatin1String("Conf_FI"))
        w = m_form->Conf_FI.get();
    else if (which == QLatin1String("Conf_Puerto"))
        w = m_form->Conf_Puerto.get();
    else if (which == QLatin1String("tiempos"))
        w = m_form->tiempos.get();
    QVERIFY(w);
    QVERIFY(w->isWindow());
    QVERIFY(!w->isVisible());
    QCOMPARE(w->windowTitle(), caption);
    QCOMPARE(w->size(), client);
    QCOMPARE(w->minimumSize(), client);
    QCOMPARE(w->maximumSize(), client);
    QCOMPARE(w->pos(), position);
    QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(w->font().pixelSize(), 11);
    QCOMPARE(w->font().family(), QStringLiteral("MS Sans Serif"));
}

QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
