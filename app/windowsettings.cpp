/*
 * Reads and writes the window's remembered choices through QSettings under fixed keys. load starts
 * from a default-built WindowSettings, so a key never saved keeps the struct's default, and the
 * stored remote address is passed through upgradedRemoteAddress on the way in. The sort order and
 * the shown game columns have their own static pairs of calls, read and written apart from load
 * and save.
 */
#include "windowsettings.h"

#include "address.h"

#include <QSettings>

#include <algorithm>

namespace {

const char *const FixRomEnabledKey = "fixRomEnabled";
const char *const AskFixRomKey = "askFixRom";
const char *const LastRemoteAddressKey = "lastRemoteAddress";
const char *const VerifyUploadsKey = "verifyUploads";
const char *const ReconnectAtStartKey = "reconnectAtStart";
const char *const LastConnectionKey = "lastConnection";
const char *const SortColumnKey = "sortColumn";
const char *const SortOrderKey = "sortOrder";
const char *const GameDatabasePathKey = "gameDatabasePath";
const char *const GameColumnsKey = "gameColumns";

// Older versions wrote an IPv6 host without brackets ("::1:6464"), which cannot be read back.
// Such a value becomes the bracketed form when the part before its last ':' is an IPv6 address;
// anything else is kept as it is.
QString upgradedRemoteAddress(const QString &stored)
{
    tcp_address address;
    // A value that already parses is returned untouched, so only unreadable values are rewritten.
    if (tcp_parse_address(stored.toStdString(), &address) == tcp_address_error::none)
        return stored;
    const qsizetype colon = stored.lastIndexOf(QLatin1Char(':'));
    // No ':' at all, or one only at the start, leaves nothing to put in brackets.
    if (colon <= 0)
        return stored;
    // Example: "::1:6464" has its last ':' at index 3, giving "[::1]:6464"; if that parses, it is
    // returned.
    const QString bracketed = QLatin1Char('[') + stored.left(colon) + QStringLiteral("]:") + stored.mid(colon + 1);
    if (tcp_parse_address(bracketed.toStdString(), &address) != tcp_address_error::none)
        return stored;
    // The result takes tcp_format_address's spelling of host and port, not the bracketed text
    // built above.
    return QString::fromStdString(tcp_format_address(address.host, address.port));
}

} // namespace

WindowSettings WindowSettings::load()
{
    const QSettings settings;
    WindowSettings loaded;
    loaded.fixRomEnabled = settings.value(FixRomEnabledKey, loaded.fixRomEnabled).toBool();
    loaded.askFixRom = settings.value(AskFixRomKey, loaded.askFixRom).toBool();
    loaded.verifyUploads = settings.value(VerifyUploadsKey, loaded.verifyUploads).toBool();
    loaded.lastRemoteAddress =
        upgradedRemoteAddress(settings.value(LastRemoteAddressKey, loaded.lastRemoteAddress).toString());
    loaded.reconnectAtStart = settings.value(ReconnectAtStartKey, loaded.reconnectAtStart).toBool();
    // No default is given, so a key never saved reads as an empty string.
    loaded.lastConnection = settings.value(LastConnectionKey).toString();
    loaded.gameDatabasePath = settings.value(GameDatabasePathKey).toString();
    return loaded;
}

void WindowSettings::save() const
{
    QSettings settings;
    settings.setValue(FixRomEnabledKey, fixRomEnabled);
    settings.setValue(AskFixRomKey, askFixRom);
    settings.setValue(VerifyUploadsKey, verifyUploads);
    settings.setValue(LastRemoteAddressKey, lastRemoteAddress);
    settings.setValue(ReconnectAtStartKey, reconnectAtStart);
    // An empty value is not written, so the kind saved by an earlier run stays in storage.
    if (!lastConnection.isEmpty())
        settings.setValue(LastConnectionKey, lastConnection);
    settings.setValue(GameDatabasePathKey, gameDatabasePath);
}

std::pair<int, Qt::SortOrder> WindowSettings::loadSortOrder()
{
    const QSettings settings;
    // A negative stored column becomes 0; larger values are not capped here.
    const int column = std::max(settings.value(SortColumnKey, 0).toInt(), 0);
    // Only a stored 1 means descending; 0, a missing key or any other number reads as ascending.
    const auto order = settings.value(SortOrderKey, 0).toInt() == 1 ? Qt::DescendingOrder : Qt::AscendingOrder;
    return {column, order};
}

void WindowSettings::saveSortOrder(int column, Qt::SortOrder order)
{
    QSettings settings;
    settings.setValue(SortColumnKey, column);
    settings.setValue(SortOrderKey, order == Qt::DescendingOrder ? 1 : 0);
}

QStringList WindowSettings::loadShownGameColumns()
{
    const QSettings settings;
    // Until columns are first saved, only the title column is shown.
    return settings.value(GameColumnsKey, QStringList{QStringLiteral("title")}).toStringList();
}

void WindowSettings::saveShownGameColumns(const QStringList &keys)
{
    QSettings settings;
    // An empty list is stored as such, not as "never chosen".
    settings.setValue(GameColumnsKey, keys.isEmpty() ? QStringList{QString()} : keys);
}
