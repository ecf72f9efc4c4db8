// The bench's baseline: a bare 520 x 335 Qt window with a line edit, in a program that links Qt
// Widgets alone, so that its start pays for nothing of the front-end's. It reports as the
// bench's own start-up children do.
#include "bench/childreport.h"

#include <QApplication>
#include <QLineEdit>
#include <QWidget>

int main(int argc, char *argv[])
{
    childreport::sinceMain.start();
    QApplication app(argc, argv);
    childreport::ExposeReporter reporter;
    app.installEventFilter(&reporter);
    childreport::noteStep("application");
    QWidget window;
    window.resize(520, 335);
    auto *edit = new QLineEdit(&window);
    edit->setGeometry(17, 18, 488, 82);
    childreport::noteStep("window");
    window.show();
    return app.exec();
}
