// The program's own command line where no window can open: the help and the version print and
// end with 0 before the window's toolkit asks for a display.

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

class CommandLineTest : public QObject
{
    Q_OBJECT

private slots:
    void printsWithoutADisplay_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("expected"); // a part of what it prints
        QTest::newRow("--help") << "--help" << "--remote <HOST[:PORT]>";
        QTest::newRow("-h") << "-h" << "--usb";
        QTest::newRow("--version") << "--version" << "Flashkeep " FLASHKEEP_VERSION;
        QTest::newRow("-v") << "-v" << "Flashkeep " FLASHKEEP_VERSION;
    }

    void printsWithoutADisplay()
    {
        QFETCH(QString, option);
        QFETCH(QString, expected);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        // English, whatever the machine's language.
        environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(FLASHKEEP_PATH), {option});
        QVERIFY(program.waitForFinished(60000));
        const QString out = QString::fromUtf8(program.readAllStandardOutput());
        const QString err = QString::fromUtf8(program.readAllStandardError());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.exitCode() == 0, qPrintable(err));
        QVERIFY2(out.contains(expected), qPrintable(out + err));
    }
};

QTEST_GUILESS_MAIN(CommandLineTest)
#include "commandline_test.moc"
