#pragma once

// Paths on the volume as the programs take them apart and put them together: absolute, with
// "/" between folders and "/" alone for the root.

#include <QString>

QString remoteParent(const QString &path);
QString remoteName(const QString &path);
QString remoteChild(const QString &folder, const QString &name);

// One line of a program's help: LEFT in a column of its own, RIGHT beside it (below it when
// LEFT is too wide).
QString helpColumns(const QString &left, const QString &right);
