/*
 * A flat table of the entries in one directory, with a cache of ROM summaries keyed by path, and a
 * proxy that sorts the table for the views. The ROM columns come from a cached summary only while
 * its size and first sector still match the listed entry. setRomSummary fills the cache and
 * refreshes the matching rows, filesToScan lists the files that still lack a summary, and
 * forgetRomSummaries empties the cache. RomfsSortModel reads the model through its roles: folders
 * go first, then rows are ordered by the chosen column, with the name as the tie-break.
 */
#include "romfsmodel.h"

#include "humansize.h"
#include "volumename.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QStyle>

namespace {

// An icon drawn at every size a view asks for. Icons that hold only small pictures come out at
// their own size, so a row (uniform rows take the first row's height) or an icon cell would be
// as small as whichever entry happens to sort first.
QIcon atEverySize(const QIcon &icon)
{
    QIcon sized;
    // Each side gets a square pixmap, and smaller source pictures are scaled up to fill it.
    for (const int side : {16, 22, 24, 32, 48, 64, 96, 128, 256})
        sized.addPixmap(icon.pixmap(side).scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return sized;
}

QIcon themedIcon(const QString &themeName, QStyle::StandardPixmap fallback)
{
    return atEverySize(QIcon::hasThemeIcon(themeName) ? QIcon::fromTheme(themeName)
                                                      : QApplication::style()->standardIcon(fallback));
}

const QIcon &volumeEntryIcon()
{
    // Built once, on first use; this needs the application object, because the fallback comes from
    // its style.
    static const QIcon icon = themedIcon(QStringLiteral("emblem-system"), QStyle::SP_DriveHDIcon);
    return icon;
}

// Runs of digits compare by their value, everything else letter by letter with case ignored:
// "Track2" before "track10".
int naturalCompare(const QString &left, const QString &right)
{
    // "Track2" against "track10": the letters match once case is folded, then the digit runs "2"
    // and "10" differ in length, so the result is -1. "disc007" against "disc7" gives 0, because
    // both runs come down to "7".
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < left.size() && j < right.size()) {
        if (left.at(i).isDigit() && right.at(j).isDigit()) {
            qsizetype endLeft = i;
            qsizetype endRight = j;
            while (endLeft < left.size() && left.at(endLeft).isDigit())
                ++endLeft;
            while (endRight < right.size() && right.at(endRight).isDigit())
                ++endRight;
            // Leading zeros do not make a number larger.
            QStringView a = QStringView(left).mid(i, endLeft - i);
            QStringView b = QStringView(right).mid(j, endRight - j);
            while (a.size() > 1 && a.front() == QLatin1Char('0'))
                a = a.mid(1);
            while (b.size() > 1 && b.front() == QLatin1Char('0'))
                b = b.mid(1);
            if (a.size() != b.size())
                return a.size() < b.size() ? -1 : 1;
            // Once leading zeros are gone, runs of equal length compare character by character in
            // the same order as their values.
            if (const int digits = a.compare(b); digits != 0)
                return digits;
            i = endLeft;
            j = endRight;
            continue;
        }
        const QChar a = left.at(i).toCaseFolded();
        const QChar b = right.at(j).toCaseFolded();
        if (a != b)
            return a < b ? -1 : 1;
        ++i;
        ++j;
    }
    // When one name is a prefix of the other, the shorter sorts first: "disc" before "disc2".
    if (i < left.size())
        return 1;
    return j < right.size() ? -1 : 0;
}

// By the entry's type: a renamed area is still the same area.
QString volumeEntryToolTip(const RomfsEntry &entry)
{
    // Any volume entry that is neither the firmware nor the list gets the map text.
    switch (entry.type) {
    case FirmwareType:
        return RomfsModel::tr("The cartridge's firmware. It belongs to the volume itself.");
    case ListType:
        return RomfsModel::tr("The volume's list of entries. It belongs to the volume itself.");
    default:
        return RomfsModel::tr("The volume's map of sectors. It belongs to the volume itself.");
    }
}

const QIcon &entryIcon(bool isDirectory)
{
    static const QIcon folder = themedIcon(QStringLiteral("folder"), QStyle::SP_DirIcon);
    static const QIcon file = themedIcon(QStringLiteral("text-x-generic"), QStyle::SP_FileIcon);
    return isDirectory ? folder : file;
}

} // namespace

bool isVolumeEntry(const RomfsEntry &entry)
{
    // This relies on the volume's own types being numbered below DirectoryType.
    return !entry.isDirectory && entry.type < DirectoryType;
}

RomfsModel::RomfsModel(QObject *parent)
    : QAbstractItemModel(parent)
{
}

QModelIndex RomfsModel::index(int row, int column, const QModelIndex &parent) const
{
    // Only top-level rows exist: any valid parent gives an invalid index, and parent() is always
    // invalid, which keeps the model a flat table.
    if (parent.isValid() || column < 0 || column >= ColumnCount || row < 0 || row >= m_entries.size())
        return {};
    return createIndex(row, column);
}

QModelIndex RomfsModel::parent(const QModelIndex &) const
{
    return {};
}

int RomfsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

int RomfsModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

QVariant RomfsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_entries.size())
        return {};
    const RomfsEntry &entry = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        // Control characters and bytes that are not UTF-8 would show as nothing or as boxes.
        if (index.column() == NameColumn)
            return escapedVolumeName(entry.name);
        // The column shows the exact byte count; the tooltip adds the human-readable size.
        if (index.column() == SizeColumn)
            return entry.isDirectory ? QStringLiteral("-") : QString::number(entry.size);
        // Empty for files that have no current summary or are not ROM images.
        return romColumnText(entry, index.column());
    case Qt::DecorationRole:
        if (index.column() == NameColumn)
            return isVolumeEntry(entry) ? volumeEntryIcon() : entryIcon(entry.isDirectory);
        return {};
    case Qt::ToolTipRole: {
        // The name may be cut off in either view; the tooltip always has it whole.
        QStringList lines{escapedVolumeName(entry.name)};
        if (const RomSummary *rom = romSummary(entry); rom && rom->isRom)
            lines << rom->title;
        if (isVolumeEntry(entry))
            lines << volumeEntryToolTip(entry);
        if (!entry.isDirectory)
            lines << tr("%1 (%2 bytes)").arg(humanSize(entry.size), QString::number(entry.size));
        return lines.join(QLatin1Char('\n'));
    }
    case Qt::TextAlignmentRole:
        if (index.column() == SizeColumn)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    // The sort proxy and the window read these roles rather than the display text.
    case PathRole:
        return entry.path;
    case IsDirectoryRole:
        return entry.isDirectory;
    case SizeRole:
        return entry.size;
    default:
        return {};
    }
}

QVariant RomfsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        switch (section) {
        case NameColumn:
            return tr("Name");
        case SizeColumn:
            return tr("Size");
        case TitleColumn:
            return tr("Title");
        case RegionColumn:
            return tr("Region");
        case SaveTypeColumn:
            return tr("Save type");
        case BootChipColumn:
            return tr("Boot chip");
        default:
            return {};
        }
    }
    return QAbstractItemModel::headerData(section, orientation, role);
}

Qt::ItemFlags RomfsModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return QAbstractItemModel::flags(index);
    return QAbstractItemModel::flags(index) | Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
}

// The ROM cache survives a reset, so a file listed again with the same path, size and first sector
// shows its columns at once.
void RomfsModel::setEntries(const QList<RomfsEntry> &entries)
{
    beginResetModel();
    m_entries = entries;
    endResetModel();
}

RomfsEntry RomfsModel::entryAt(int row) const
{
    if (row < 0 || row >= m_entries.size())
        return {};
    return m_entries.at(row);
}

// A cached summary whose size or first sector no longer matches is treated as unknown, so
// filesToScan offers that file again. Directories never have a summary.
const RomSummary *RomfsModel::romSummary(const RomfsEntry &entry) const
{
    const auto known = m_roms.constFind(entry.path);
    if (known == m_roms.cend() || entry.isDirectory || known->size != entry.size || known->start != entry.start)
        return nullptr;
    return &known->summary;
}

QVariant RomfsModel::romColumnText(const RomfsEntry &entry, int column) const
{
    const RomSummary *rom = romSummary(entry);
    if (!rom || !rom->isRom)
        return {};
    switch (column) {
    case TitleColumn:
        return rom->title;
    case RegionColumn:
        return rom->region;
    case SaveTypeColumn:
        return rom->saveType;
    case BootChipColumn:
        return rom->bootChip;
    default:
        return {};
    }
}

void RomfsModel::setRomSummary(const RomfsEntry &entry, const RomSummary &summary)
{
    // A new summary replaces any earlier one for the path. Only the rows showing this exact file
    // are refreshed, across all their columns.
    m_roms.insert(entry.path, KnownRom{entry.size, entry.start, summary});
    for (int row = 0; row < m_entries.size(); ++row) {
        const RomfsEntry &shown = m_entries.at(row);
        if (shown.path == entry.path && shown.size == entry.size && shown.start == entry.start)
            emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    }
}

QList<RomfsEntry> RomfsModel::filesToScan() const
{
    QList<RomfsEntry> files;
    for (const RomfsEntry &entry : m_entries) {
        // Files the scanner could not be a ROM for, the volume's own entries, and files already
        // known are all skipped.
        if (mayBeRom(entry) && !isVolumeEntry(entry) && !romSummary(entry))
            files.append(entry);
    }
    return files;
}

void RomfsModel::forgetRomSummaries()
{
    m_roms.clear();
    // With no rows there is no valid index to signal.
    if (!m_entries.isEmpty())
        emit dataChanged(index(0, 0), index(int(m_entries.size()) - 1, ColumnCount - 1));
}

RomfsSortModel::RomfsSortModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    // Dynamic sorting resorts the rows when dataChanged arrives, so rows move as ROM columns fill
    // in.
    setDynamicSortFilter(true);
}

RomfsEntry RomfsSortModel::entryAt(const QModelIndex &index) const
{
    // Returns an empty entry for an index that belongs to another model or when the source is not
    // a RomfsModel.
    auto *model = qobject_cast<RomfsModel *>(sourceModel());
    if (!model || !index.isValid() || index.model() != this)
        return {};
    return model->entryAt(mapToSource(index).row());
}

bool RomfsSortModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const bool leftFolder = left.data(RomfsModel::IsDirectoryRole).toBool();
    const bool rightFolder = right.data(RomfsModel::IsDirectoryRole).toBool();
    // The view turns the order round for a descending sort; folders stay first all the same.
    if (leftFolder != rightFolder)
        return (sortOrder() == Qt::AscendingOrder) == leftFolder;

    const QString leftName = left.siblingAtColumn(RomfsModel::NameColumn).data(Qt::DisplayRole).toString();
    const QString rightName = right.siblingAtColumn(RomfsModel::NameColumn).data(Qt::DisplayRole).toString();
    // Equal sizes fall through to the name.
    if (left.column() == RomfsModel::SizeColumn) {
        const quint64 leftSize = left.data(RomfsModel::SizeRole).toULongLong();
        const quint64 rightSize = right.data(RomfsModel::SizeRole).toULongLong();
        if (leftSize != rightSize)
            return leftSize < rightSize;
    } else if (left.column() != RomfsModel::NameColumn) {
        // Files that are no ROM image (empty here) come after the games either way round.
        const QString leftText = left.data(Qt::DisplayRole).toString();
        const QString rightText = right.data(Qt::DisplayRole).toString();
        if (leftText.isEmpty() != rightText.isEmpty())
            return (sortOrder() == Qt::AscendingOrder) == rightText.isEmpty();
        if (const int order = naturalCompare(leftText, rightText); order != 0)
            return order < 0;
    }
    // The name breaks ties in every column. Names that differ only in case, such as "Disc" and
    // "disc", fall back to QString's case-sensitive order, so the order stays fixed.
    const int order = naturalCompare(leftName, rightName);
    // Names equal but for case still get a fixed order.
    return order != 0 ? order < 0 : leftName < rightName;
}
