/*
 * Writes data to standard output and messages and questions to standard error, flushing after each
 * write so that text reaches the terminal or pipe at once and in the order it was written. line
 * prints only outside JSON mode, while print always writes one compact JSON document per line.
 * confirm reads its answer through readAnswer, which waits on standard input and on the interrupt
 * pipe together so that Ctrl+C ends a pending question.
 */
#include "output.h"

#include "cli.h"
#include "interrupt.h"

#include <QJsonDocument>

#include <cerrno>
#include <cstdio>
#include <optional>

#include <poll.h>
#include <unistd.h>

namespace {

void writeOut(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void writeErr(const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

// One line from standard input, or nothing at its end or when Ctrl+C comes first: a question
// must not hold the program once the user wants it gone.
std::optional<QByteArray> readAnswer()
{
    QByteArray line;
    for (;;) {
        // The interrupt's descriptor is -1 when its pipe could not be made; then only standard
        // input is polled.
        pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {Interrupt::wakeDescriptor(), POLLIN, 0}};
        const int ready = ::poll(waits, waits[1].fd >= 0 ? 2 : 1, -1);
        // A signal arriving while poll waits gives EINTR and loops back, but the requested check
        // makes Ctrl+C win even when input is waiting.
        if (Interrupt::requested() || (ready < 0 && errno != EINTR))
            return std::nullopt;
        if (ready <= 0)
            continue;
        char c = 0;
        // One byte per read, so nothing after the newline is taken from standard input.
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        // At the end of input a last line without a newline is still returned; an empty one counts
        // as no answer.
        if (n <= 0)
            return line.isEmpty() ? std::nullopt : std::optional<QByteArray>(line);
        if (c == '\n')
            return line;
        line.append(c);
    }
}

} // namespace

void Output::line(const QString &text) const
{
    if (!m_json)
        writeOut(text.toLocal8Bit() + '\n');
}

void Output::print(const QJsonObject &object) const
{
    writeOut(QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
}

void Output::print(const QJsonArray &array) const
{
    writeOut(QJsonDocument(array).toJson(QJsonDocument::Compact) + '\n');
}

void Output::error(const QString &message)
{
    writeErr(QStringLiteral("flashkeep-cli: ") + message + QLatin1Char('\n'));
}

void Output::warning(const QString &message)
{
    writeErr(QStringLiteral("flashkeep-cli: ") + Cli::tr("warning: %1").arg(message) + QLatin1Char('\n'));
}

void Output::detail(const QString &line)
{
    writeErr(QStringLiteral("  ") + line + QLatin1Char('\n'));
}

bool Output::confirm(const QString &question, bool assumeYes)
{
    if (assumeYes)
        return true;
    writeErr(question + QLatin1Char(' ') + Cli::tr("[y/N]") + QLatin1Char(' '));
    const std::optional<QByteArray> line = readAnswer();
    if (!line) {
        writeErr(QStringLiteral("\n"));
        return false;
    }
    // The answer is trimmed and lower-cased, so " YES " agrees, and a bare Enter means no.
    const QString answer = QString::fromLocal8Bit(*line).trimmed().toLower();
    //: The short answers that agree to a question ([y/N]), separated by "|".
    const QStringList yes = (QStringLiteral("y|yes|") + Cli::tr("y|yes")).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    return !answer.isEmpty() && yes.contains(answer);
}

