/*
 * Pads "  LEFT" to 24 columns before RIGHT; a wider LEFT puts RIGHT on the next line, indented 24.
 */
#include "helpcolumns.h"

QString helpColumns(const QString &left, const QString &right)
{
    const int width = 24;
    QString text = QStringLiteral("  ") + left;
    if (text.size() >= width)
        text += QLatin1Char('\n') + QString(width, QLatin1Char(' '));
    else
        text = text.leftJustified(width);
    return text + right + QLatin1Char('\n');
}
