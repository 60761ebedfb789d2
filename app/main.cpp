#include "mainwindow.h"
#include "programidentity.h"
#include "translationloader.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    setProgramIdentity();
    loadTranslations(app);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QCoreApplication::translate("main", "Manages the files on a Zephrin cartridge over USB or a network proxy."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption usb(QStringLiteral("usb"),
                                 QCoreApplication::translate("main", "Connect to the cartridge on USB at start."));
    const QCommandLineOption remote(
        QStringLiteral("remote"),
        QCoreApplication::translate("main", "Connect to the proxy at HOST[:PORT] at start (port 6464 if none)."),
        QStringLiteral("HOST[:PORT]"));
    parser.addOption(usb);
    parser.addOption(remote);
    parser.process(app);
    if (parser.isSet(usb) && parser.isSet(remote)) {
        fprintf(stderr, "%s\n", qPrintable(QCoreApplication::translate("main", "Choose --usb or --remote, not both.")));
        return 2;
    }

    MainWindow window;
    window.show();
    window.connectAtStart(MainWindow::StartConnection{parser.isSet(usb), parser.value(remote)});
    return app.exec();
}
