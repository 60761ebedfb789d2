// The flashkeep-format program, run as the run script runs it: against flashkeep-proxy, with
// the address written as a user writes it.

#include "programrun.h"
#include "proxyprocess.h"
#include "romfsdevice.h"

#include <QHostAddress>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Runs the built flashkeep-format as a child process for each data row and checks its exit status,
// standard output and standard error.
class FormatProgramTest : public QObject
{
    Q_OBJECT

private:
    using Run = ProgramRun;

    // LANG and LANGUAGE as the user's session sets them; English unless a row asks otherwise.
    static Run run(const QStringList &args, const QString &lang = QStringLiteral("C"), const QString &language = {})
    {
        // Under POSIX locale rules LC_ALL and LC_MESSAGES outrank LANG, so the caller's values
        // would let the test machine's session choose the language instead of the row.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("LC_ALL"));
        environment.remove(QStringLiteral("LC_MESSAGES"));
        environment.remove(QStringLiteral("LANGUAGE"));
        environment.insert(QStringLiteral("LANG"), lang);
        // An empty LANGUAGE is left unset, so LANG alone decides, as in the "French from LANG
        // alone" row.
        if (!language.isEmpty())
            environment.insert(QStringLiteral("LANGUAGE"), language);
        return runProgram(QStringLiteral(FLASHKEEP_FORMAT_PATH), args, environment, {}, 30000);
    }

private slots:
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");  // the start of standard output
        QTest::addColumn<QString>("err");  // a piece of standard error
        // Exit codes: 0 for --version and --help; 2 for a usage mistake found before any
        // connection; 1 when the address parses but nothing answers.
        QTest::newRow("version") << QStringList{"--version"} << 0
                                 << QStringLiteral("flashkeep-format %1\n").arg(QLatin1String(FLASHKEEP_VERSION))
                                 << QString();
        QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: flashkeep-format HOST:PORT" << QString();
        QTest::newRow("nothing") << QStringList{} << 2 << QString() << "give the proxy's address";
        QTest::newRow("two addresses") << QStringList{"127.0.0.1:1", "127.0.0.1:2"} << 2 << QString()
                                       << "give exactly one address";
        QTest::newRow("unknown option") << QStringList{"--force"} << 2 << QString() << "Usage:";
        QTest::newRow("no port") << QStringList{"127.0.0.1"} << 2 << QString()
                                 << "invalid address 127.0.0.1: it needs a port";
        QTest::newRow("port 0") << QStringList{"127.0.0.1:0"} << 2 << QString()
                                << "the port must be a number from 1 to 65535";
        // Without brackets the text is read as a host with no port, not as ::1 on port 6464.
        QTest::newRow("bare ipv6") << QStringList{"::1:6464"} << 2 << QString() << "it needs a port";
        QTest::newRow("bad host") << QStringList{"bad..host:6464"} << 2 << QString() << "the host must be";
        // Port 1 on loopback is expected to have nothing listening, so the address is valid but
        // the connection fails.
        QTest::newRow("nobody listening") << QStringList{"127.0.0.1:1"} << 1 << QString()
                                          << "Cannot connect to ROMFS proxy at 127.0.0.1:1";
    }
    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const Run result = run(args);
        QCOMPARE(result.exitCode, exitCode);
        // An empty expected prefix matches any output, so the check below then requires no output
        // at all.
        QVERIFY2(result.out.startsWith(out), qPrintable(result.out));
        if (out.isEmpty())
            QVERIFY2(result.out.isEmpty(), qPrintable(result.out));
        // contains("") is always true, so an empty expected piece means standard error must be
        // empty.
        QVERIFY2(result.err.contains(err), qPrintable(result.err));
        if (err.isEmpty())
            QVERIFY2(result.err.isEmpty(), qPrintable(result.err));
    }

    // The catalogue beside the program in the build tree, chosen from the session's language.
    void speaksTheUsersLanguage_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("help");   // a piece of --help
        QTest::addColumn<QString>("error");  // a piece of the complaint about a missing address
        QTest::newRow("German") << "de_DE.UTF-8" << "de" << "  --help     Diesen Text anzeigen.\n"
                                << "flashkeep-format: geben Sie die Adresse des Proxys an\n";
        QTest::newRow("French from LANG alone") << "fr_FR.UTF-8" << "" << "  --version  Afficher la version du programme.\n"
                                                << "flashkeep-format: indiquez l’adresse du proxy\n";
        // LANGUAGE "de" outranks LANG en_GB, so German text is expected where English would
        // otherwise come.
        QTest::newRow("LANGUAGE before LANG") << "en_GB.UTF-8" << "de" << "oder ein Rechnername."
                                              << "geben Sie die Adresse des Proxys an";
        // With no Spanish catalogue, the English text is expected.
        QTest::newRow("no catalogue for Spanish") << "es_ES.UTF-8" << "es" << "  --help     Show this text.\n"
                                                  << "flashkeep-format: give the proxy's address\n";
    }
    void speaksTheUsersLanguage()
    {
        QFETCH(QString, lang);
        QFETCH(QString, language);
        QFETCH(QString, help);
        QFETCH(QString, error);
        const Run helped = run({QStringLiteral("--help")}, lang, language);
        QCOMPARE(helped.exitCode, 0);
        // The usage line stays untranslated in every language and is checked before the translated
        // piece.
        QVERIFY2(helped.out.startsWith(QStringLiteral("Usage: flashkeep-format HOST:PORT\n")), qPrintable(helped.out));
        QVERIFY2(helped.out.contains(help), qPrintable(helped.out));
        // With no arguments the program refuses with exit code 2 and the translated complaint
        // about the missing address.
        const Run refused = run({}, lang, language);
        QCOMPARE(refused.exitCode, 2);
        QVERIFY2(refused.err.contains(error), qPrintable(refused.err));
    }

    // A blank cartridge gets a volume the device can list, whichever way the address is written.
    void formatsTheVolumeBehindTheProxy_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("address") << "127.0.0.1";
        QTest::newRow("host name") << "localhost";
    }
    void formatsTheVolumeBehindTheProxy()
    {
        QFETCH(QString, host);
        QTemporaryDir dir;
        ProxyProcess proxy;
        // A --size of 2M makes the proxy serve a new blank cart.img in the temporary folder.
        QVERIFY2(proxy.start(dir.filePath(QStringLiteral("cart.img")), {QStringLiteral("--size"), QStringLiteral("2M")}),
                 qPrintable(proxy.errorText()));
        RomfsDevice device;
        QVERIFY2(device.connectRemote(QHostAddress::LocalHost, proxy.port()), qPrintable(device.lastError()));
        QString error;
        device.list(QStringLiteral("/"), &error);
        // The listing must fail before formatting, so the later successful listing can only come
        // from the program's format.
        QVERIFY2(!error.isEmpty(), "a blank flash already holds a volume");
        // The test's own connection is closed while the program runs, and opened again afterwards
        // to inspect the result.
        device.disconnect();

        const QString address = QStringLiteral("%1:%2").arg(host).arg(proxy.port());
        const Run result = run({address});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out, QStringLiteral("flashkeep-format: the volume at %1 is formatted\n").arg(address));

        QVERIFY2(device.connectRemote(QHostAddress::LocalHost, proxy.port()), qPrintable(device.lastError()));
        // The error still holds the text from the failed listing before the format, so it is
        // emptied to let the check below judge only the new listing.
        error.clear();
        device.list(QStringLiteral("/"), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // A formatted volume must report some free space on the 2M flash.
        QVERIFY(device.freeSpace(&error) > 0);
    }
};

// The test runs with a non-GUI application object.
QTEST_GUILESS_MAIN(FormatProgramTest)
#include "formatprogram_test.moc"
