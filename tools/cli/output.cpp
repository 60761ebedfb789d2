#include "output.h"

#include "cli.h"

#include <QJsonDocument>
#include <QLocale>
#include <QTextStream>

#include <cstdio>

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

bool Output::confirm(const QString &question, bool assumeYes)
{
    if (assumeYes)
        return true;
    writeErr(question + QLatin1Char(' ') + Cli::tr("[y/N]") + QLatin1Char(' '));
    QTextStream in(stdin);
    const QString answer = in.readLine().trimmed().toLower();
    //: The short answers that agree to a question ([y/N]), separated by "|".
    const QStringList yes = (QStringLiteral("y|yes|") + Cli::tr("y|yes")).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    return !answer.isEmpty() && yes.contains(answer);
}

QString humanSize(quint64 bytes)
{
    return QLocale().formattedDataSize(qint64(bytes), 1, QLocale::DataSizeIecFormat);
}
