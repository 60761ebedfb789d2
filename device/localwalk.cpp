#include "localwalk.h"

#include "volumename.h"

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
    // Control characters would reach terminals and scripts through the file's name, and bytes
    // that are not UTF-8 cannot be written as they are.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !volumeNameNeedsEscape(name);
}
