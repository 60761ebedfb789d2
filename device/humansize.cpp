/*
 * Formats a byte count in IEC units with one decimal, in the user's locale.
 */
#include "humansize.h"

#include <QLocale>

#include <algorithm>
#include <limits>

QString humanSize(quint64 bytes)
{
    // Clamped to qint64's maximum, since formattedDataSize takes a signed count.
    return QLocale().formattedDataSize(qint64(std::min<quint64>(bytes, quint64(std::numeric_limits<qint64>::max()))),
                                       1, QLocale::DataSizeIecFormat);
}
