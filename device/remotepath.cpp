/*
 * Splits and joins volume paths at their last slash, with "/" standing for the root.
 */
#include "remotepath.h"

QString remoteParent(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // Covers no slash (-1) and a root entry such as "/a" (0); both give "/".
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString remoteName(const QString &path)
{
    // Without a slash, lastIndexOf gives -1, so the whole path is returned.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString remoteChild(const QString &folder, const QString &name)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return (folder.isEmpty() ? QStringLiteral("/") : folder + QLatin1Char('/')) + name;
}
