/*
 * Runs a proxy program as a child process for a test. start launches it on a loopback port, waits
 * up to 20 seconds for its first stdout line "flashkeep-proxy listening on ADDRESS:PORT" and takes
 * the port from that line. stop sends SIGTERM and falls back to a kill. Standard error is
 * collected into one buffer across stop, waitForExit and errorOutput, so the log is still there
 * after the process has ended.
 */
#include "proxyprocess.h"

#include <QDeadlineTimer>

namespace {
constexpr int StartLimitMs = 20000;
constexpr int StopLimitMs = 20000;
const QByteArray ListeningPrefix = "flashkeep-proxy listening on ";
} // namespace

ProxyProcess::ProxyProcess(Program program)
    : m_program(programPath(program))
{
}

ProxyProcess::ProxyProcess(const QString &programPath)
    : m_program(programPath)
{
}

ProxyProcess::~ProxyProcess()
{
    stop();
}

QString ProxyProcess::programPath(Program program)
{
    if (program == Program::Installed)
        return QStringLiteral(FLASHKEEP_PROXY_PATH);
#ifdef FLASHKEEP_PROXY_TESTING_PATH
    return QStringLiteral(FLASHKEEP_PROXY_TESTING_PATH);
#else
    return QString();
#endif
}

bool ProxyProcess::start(const QString &imagePath, const QStringList &extraArgs, quint16 port)
{
    // A second start first ends any earlier run and clears its port, exit code and log.
    stop();
    m_port = 0;
    m_exitCode = -1;
    m_error.clear();
    m_stderr.clear();
    if (m_program.isEmpty()) {
        m_error = QStringLiteral("flashkeep-proxy-testing is built only with the tests");
        return false;
    }
    QStringList args{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("--image"),
                     imagePath};
    args += extraArgs;
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(m_program, args);
    if (!m_process.waitForStarted(StartLimitMs)) {
        m_error = QStringLiteral("cannot start %1: %2").arg(m_program, m_process.errorString());
        return false;
    }

    QDeadlineTimer deadline(StartLimitMs);
    while (!m_process.canReadLine()) {
        if (m_process.state() == QProcess::NotRunning || deadline.hasExpired()
            || !m_process.waitForReadyRead(int(deadline.remainingTime()))) {
            // Data may arrive together with the exit or the timeout, so a complete line is checked
            // once more before giving up.
            if (m_process.canReadLine())
                break;
            m_error = QStringLiteral("the proxy did not come up: %1").arg(errorOutput());
            stop();
            return false;
        }
    }
    const QByteArray line = m_process.readLine().trimmed();
    bool ok = false;
    const quint16 listening = line.startsWith(ListeningPrefix) ? line.mid(line.lastIndexOf(':') + 1).toUShort(&ok) : 0;
    if (!ok || listening == 0) {
        m_error = QStringLiteral("unexpected first line from the proxy: %1").arg(QString::fromUtf8(line));
        stop();
        return false;
    }
    m_port = listening;
    return true;
}

void ProxyProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();  // SIGTERM: the proxy writes its image out and exits
    if (!m_process.waitForFinished(StopLimitMs)) {
        // A proxy still running after 20 seconds is killed, so its image may not be written out.
        m_process.kill();
        m_process.waitForFinished(StopLimitMs);
    }
    m_stderr += m_process.readAllStandardError();
    // A crash or a kill records -1 instead of an exit code.
    m_exitCode = m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

bool ProxyProcess::waitForExit(int ms)
{
    // When the process has already ended, this only collects its standard error and exit code.
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(ms))
        return false;
    m_stderr += m_process.readAllStandardError();
    m_exitCode = m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    return true;
}

QString ProxyProcess::errorOutput()
{
    m_stderr += m_process.readAllStandardError();
    return QString::fromLocal8Bit(m_stderr);
}
