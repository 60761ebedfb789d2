/*
 * Maps the --convert text to a Convert value and decides for each file name whether an upload is
 * converted; Auto leaves the choice to hasRomExtension, so only files named as ROM images convert.
 */
#include "convertoption.h"

#include "romimage.h"

Convert convertFromText(const QString &text)
{
    if (text == QLatin1String("always"))
        return Convert::Always;
    if (text == QLatin1String("never"))
        return Convert::Never;
    return Convert::Auto;
}

bool convertsFile(Convert convert, const QString &name)
{
    if (convert == Convert::Auto)
        return hasRomExtension(name.toStdString());
    return convert == Convert::Always;
}

QCommandLineOption convertOption(const QString &description)
{
    return QCommandLineOption(QStringList{QStringLiteral("convert")}, description, QStringLiteral("WHEN"),
                              QStringLiteral("auto"));
}
