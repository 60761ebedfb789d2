#pragma once

// Small helpers that more than one of RomfsDevice's source files needs; not part of its interface.

#include "volumename.h"

#include "romfs.h"

#include <QByteArray>
#include <QString>

// Files move to and from the volume in whole sectors.
inline constexpr qsizetype ChunkSize = ROMFS_SECTOR_SIZE;

// Path bytes for the engine: empty means the root, one trailing slash is dropped.
inline QByteArray toPathBytes(const QString &path)
{
    if (path.isEmpty())
        return QByteArrayLiteral("/");
    if (path == QLatin1String("/"))
        return QByteArrayLiteral("/");
    QString trimmed = path;
    if (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return volumeNameToBytes(trimmed);
}

// The engine takes C strings; a path with a zero byte in it would silently name another entry.
inline bool hasEmbeddedZero(const QByteArray &bytes)
{
    return bytes.contains('\0');
}

// The name a replacing file has until it takes the old one's: ".fkpart-" and eight hex digits.
// Earlier versions left such entries on the volume when a replace was stopped half way.
inline QByteArray passingName(quint32 number)
{
    return QByteArrayLiteral(".fkpart-") + QByteArray::number(number, 16).rightJustified(8, '0');
}

inline bool isPassingName(QByteArrayView name)
{
    constexpr QByteArrayView prefix(".fkpart-");
    if (name.size() != prefix.size() + 8 || !name.startsWith(prefix))
        return false;
    for (const char c : name.sliced(prefix.size())) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}
