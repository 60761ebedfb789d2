#include "mainwindow.h"
#include "programidentity.h"
#include "translationloader.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    setProgramIdentity();
    loadTranslations(app);

    MainWindow window;
    window.show();
    return app.exec();
}
