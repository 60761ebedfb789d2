#pragma once

#include <QString>

// One line of a program's help: LEFT in a column of its own, RIGHT beside it (below it when
// LEFT is too wide).
QString helpColumns(const QString &left, const QString &right);
