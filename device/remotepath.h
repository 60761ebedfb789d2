#pragma once

// Paths on the volume as every program takes them apart and puts them together: absolute, with
// "/" between folders and "/" alone for the root.

#include <QString>

// The folder PATH is in ("/" for an entry of the root).
QString remoteParent(const QString &path);
// The last name of PATH.
QString remoteName(const QString &path);
// NAME inside FOLDER. An empty FOLDER is the root, and a trailing "/" on it is not doubled.
QString remoteChild(const QString &folder, const QString &name);
