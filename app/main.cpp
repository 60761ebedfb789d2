#include "mainwindow.h"
#include "programidentity.h"
#include "translationloader.h"

#include <QApplication>
#include <QByteArrayView>
#include <QCommandLineParser>

#include <cstdio>

namespace {

struct StartOptions {
    QCommandLineOption usb{QStringLiteral("usb"), QCoreApplication::translate("main", "Connect to the cartridge on USB at start.")};
    QCommandLineOption remote{QStringLiteral("remote"),
                              QCoreApplication::translate("main", "Connect to the proxy at HOST[:PORT] at start (port 6464 if none)."),
                              QStringLiteral("HOST[:PORT]")};
};

void describe(QCommandLineParser &parser, const StartOptions &options)
{
    parser.setApplicationDescription(
        QCoreApplication::translate("main", "Manages the files on a Zephrin cartridge over USB or a network proxy."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(options.usb);
    parser.addOption(options.remote);
}

// Whether the command line only asks for the help or the version, which print and end.
bool asksForTextOnly(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArrayView argument(argv[i]);
        if (argument == "--")
            return false;
        if (argument == "-h" || argument == "-?" || argument == "--help" || argument == "--help-all"
            || argument == "-v" || argument == "--version")
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    // The window's toolkit needs a display as soon as it starts; the help and the version are
    // printed by a program without one, so that they work on a console and in scripts.
    if (asksForTextOnly(argc, argv)) {
        QCoreApplication app(argc, argv);
        setProgramNames();
        loadTranslations(app);
        QCommandLineParser parser;
        const StartOptions options;
        describe(parser, options);
        parser.process(app); // prints and exits
        return 0;
    }

    QApplication app(argc, argv);
    setProgramIdentity();
    loadTranslations(app);

    QCommandLineParser parser;
    const StartOptions options;
    describe(parser, options);
    parser.process(app);
    if (parser.isSet(options.usb) && parser.isSet(options.remote)) {
        fprintf(stderr, "%s\n", qPrintable(QCoreApplication::translate("main", "Choose --usb or --remote, not both.")));
        return 2;
    }

    MainWindow window;
    window.show();
    window.connectAtStart(MainWindow::StartConnection{parser.isSet(options.usb), parser.value(options.remote)});
    return app.exec();
}
