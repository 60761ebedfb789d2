#include "mainwindow.h"
#include "translationloader.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Flashkeep"));
    QApplication::setApplicationName(QStringLiteral("Flashkeep"));
    QApplication::setOrganizationName(QStringLiteral("Orlenta"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/icon.svg")));
    loadTranslations(app);

    MainWindow window;
    window.show();
    return app.exec();
}
