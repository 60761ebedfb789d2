// flashkeep-cli over USB: the real program, the real libusb and USB transport, against the
// cartridge this test emulates under umockdev (the program runs with the same preload and
// reaches the emulated bus of this process).

#include "programrun.h"
#include "usbemulation.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Run = ProgramRun;

Run runCli(const QStringList &args)
{
    return runProgram(QStringLiteral(FLASHKEEP_CLI_PATH), args);
}

} // namespace

class CliUsbTest : public QObject
{
    Q_OBJECT

private slots:
    void infoLsPutGetOverUsb()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        struct Step {
            QStringList args;
            int exitCode;
            QString out;
        };
        const QString local = dir.filePath(QStringLiteral("game.bin"));
        QByteArray data(3 * 4096 + 17, '\0');
        for (int i = 0; i < data.size(); ++i)
            data[i] = char(i * 13 + i / 97);
        {
            QFile file(local);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(data);
        }
        const QString back = dir.filePath(QStringLiteral("back.bin"));

        // The emulated flash starts blank; the default target is USB.
        const QList<Step> steps{
            {{"info"}, 0, "Firmware version: 1.3\nFlash size: 1048576 bytes\nVolume start: 32768\nVolume: none (format makes one)\n"},
            {{"--usb", "format", "--yes"}, 0, {}},
            {{"--usb", "put", local, "/games/game.bin"}, 0, {}},
            {{"--usb", "ls", "-l", "/games"}, 0, "file          12305 game.bin\n"},
            {{"--usb", "get", "/games/game.bin", back}, 0, {}},
        };
        for (const Step &step : steps) {
            const Run run = runCli(step.args);
            QVERIFY2(run.exitCode == step.exitCode && run.out == step.out,
                     qPrintable(QStringLiteral("%1 -> %2\nout: %3\nerr: %4")
                                    .arg(step.args.join(' '))
                                    .arg(run.exitCode)
                                    .arg(run.out, run.err)));
        }
        QFile file(back);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), data);

        const Run info = runCli({"--usb", "--json", "info"});
        QCOMPARE(info.exitCode, 0);
        QCOMPARE(QJsonDocument::fromJson(info.out.toUtf8()).object().value("used_bytes").toInteger(), 4 * 4096);
        // Each program switched the flash back to the cartridge when it ended.
        QVERIFY(!testsupport::UsbEmulation::instance()->cartridge().inSpiMode());
    }
};

int main(int argc, char **argv)
{
    // The emulated bus must exist before any thread and before libusb looks at /sys.
    int exitCode = 0;
    const auto usb = testsupport::UsbEmulation::startForTest(&exitCode);
    if (!usb)
        return exitCode;
    QCoreApplication app(argc, argv);
    CliUsbTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "cliusb_test.moc"
