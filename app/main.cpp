#include "app/mainform.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    PinPixelScale();
    QApplication app(argc, argv);
    InitialiseApplication();
    const std::unique_ptr<TMainForm> mainForm = CreateApplicationWindows();
    mainForm->show();
    return app.exec();
}
