#include "localwalk.h"

#include <QDir>
#include <QDirIterator>

QFileInfoList localFolderEntries(const QString &directory)
{
    QFileInfoList entries;
    QDirIterator it(directory, QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink() && info.isDir())
            continue;
        entries.append(info);
    }
    return entries;
}

bool isSafeLocalName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}
