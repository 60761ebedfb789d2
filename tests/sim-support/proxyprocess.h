#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A proxy program serving an image file on a free loopback port, for one test or benchmark run:
// the shipped flashkeep-proxy, or flashkeep-proxy-testing, which adds the fault options.
class ProxyProcess
{
public:
    enum class Program { Installed, Testing };

    explicit ProxyProcess(Program program = Program::Installed);
    // Any other build of the program.
    explicit ProxyProcess(const QString &programPath);
    ~ProxyProcess();
    ProxyProcess(const ProxyProcess &) = delete;
    ProxyProcess &operator=(const ProxyProcess &) = delete;

    // Runs "PROGRAM --listen 127.0.0.1:PORT --image IMAGEPATH EXTRAARGS..." (PORT 0: a free one)
    // and waits for its listening line. False (with the reason in errorText()) when it did not come up.
    bool start(const QString &imagePath, const QStringList &extraArgs = {}, quint16 port = 0);
    quint16 port() const { return m_port; }
    // Stops it with SIGTERM and waits, so that the image is written out. Safe to call twice.
    void stop();
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    qint64 processId() const { return m_process.processId(); }
    // Waits for a proxy that was told to stop by other means (a signal) and collects its end.
    bool waitForExit(int ms);
    // The exit code of a stopped proxy, -1 when it crashed or never ran.
    int exitCode() const { return m_exitCode; }
    // What the proxy printed to its standard error stream so far (its log, its failures).
    QString errorOutput();
    QString errorText() const { return m_error; }

    // Empty for the testing program in a build without the tests.
    static QString programPath(Program program = Program::Installed);

private:
    QString m_program;
    QProcess m_process;
    QByteArray m_stderr;
    quint16 m_port = 0;
    int m_exitCode = -1;
    QString m_error;
};
