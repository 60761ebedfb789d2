#pragma once

#include <QString>
#include <QStringList>
#include <Qt>

#include <utility>

// What the window remembers between runs, read and written in one place.
struct WindowSettings {
    // ROM images: convert without asking, and whether to ask when not converting.
    bool fixRomEnabled = false;
    bool askFixRom = true;
    bool verifyUploads = true;
    QString lastRemoteAddress = QStringLiteral("127.0.0.1:6464");
    bool reconnectAtStart = true;
    // "usb" or "remote": the kind of the last connection made, for Reconnect at start.
    QString lastConnection;
    // The game database file; empty for its usual place.
    QString gameDatabasePath;

    static WindowSettings load();
    void save() const;

    // The list view's sort order: the column (0 or 1) and its direction.
    static std::pair<int, Qt::SortOrder> loadSortOrder();
    static void saveSortOrder(int column, Qt::SortOrder order);
    // The game columns of the list view on show, by their keys ("title", "region", ...).
    static QStringList loadShownGameColumns();
    static void saveShownGameColumns(const QStringList &keys);
};

// The kinds of connection lastConnection names.
inline const QString UsbConnection = QStringLiteral("usb");
inline const QString RemoteConnection = QStringLiteral("remote");
