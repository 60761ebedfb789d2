/*
 * Splits and joins volume paths at the last slash, with the root written as "/".
 */
#include "remotepath.h"

QString remoteParent(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // A slash at index 0 ("/a") or no slash at all ("a", index -1) both give "/" as the parent;
    // "/a/b" gives "/a".
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString remoteName(const QString &path)
{
    // With no slash, lastIndexOf gives -1, so the whole path is the name; "/a/b" gives "b".
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString remoteChild(const QString &folder, const QString &name)
{
    // Under the root no second slash is added: "/" and "x" give "/x".
    return folder == QLatin1String("/") ? QLatin1Char('/') + name : folder + QLatin1Char('/') + name;
}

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
