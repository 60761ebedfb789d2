#include "romfsmodel.h"

#include "humansize.h"
#include "volumename.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>

namespace {

constexpr int ColumnCount = 2;

QIcon volumeEntryIcon()
{
    if (QIcon::hasThemeIcon(QStringLiteral("emblem-system")))
        return QIcon::fromTheme(QStringLiteral("emblem-system"));
    return QApplication::style()->standardIcon(QStyle::SP_DriveHDIcon);
}

// Runs of digits compare by their value, everything else letter by letter with case ignored:
// "Track2" before "track10".
int naturalCompare(const QString &left, const QString &right)
{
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
    if (i < left.size())
        return 1;
    return j < right.size() ? -1 : 0;
}

QString volumeEntryToolTip(const QString &name)
{
    if (name == QLatin1String("firmware"))
        return RomfsModel::tr("The cartridge's firmware. It belongs to the volume itself.");
    if (name == QLatin1String("flashlist"))
        return RomfsModel::tr("The volume's list of entries. It belongs to the volume itself.");
    return RomfsModel::tr("The volume's map of sectors. It belongs to the volume itself.");
}

QIcon entryIcon(bool isDirectory)
{
    const QString themeName = isDirectory ? QStringLiteral("folder") : QStringLiteral("text-x-generic");
    if (QIcon::hasThemeIcon(themeName))
        return QIcon::fromTheme(themeName);
    return QApplication::style()->standardIcon(isDirectory ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
}

} // namespace

bool isVolumeEntry(const RomfsEntry &entry)
{
    static const QStringList names = {QStringLiteral("/firmware"), QStringLiteral("/flashlist"),
                                      QStringLiteral("/flashmap")};
    return !entry.isDirectory && names.contains(entry.path);
}

RomfsModel::RomfsModel(QObject *parent)
    : QAbstractItemModel(parent)
{
}

QModelIndex RomfsModel::index(int row, int column, const QModelIndex &parent) const
{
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
        if (index.column() == 0)
            return escapedVolumeName(entry.name);
        if (index.column() == 1)
            return entry.isDirectory ? QStringLiteral("-") : QString::number(entry.size);
        return {};
    case Qt::DecorationRole:
        if (index.column() == 0)
            return isVolumeEntry(entry) ? volumeEntryIcon() : entryIcon(entry.isDirectory);
        return {};
    case Qt::ToolTipRole: {
        // The name may be cut off in either view; the tooltip always has it whole.
        QStringList lines{escapedVolumeName(entry.name)};
        if (isVolumeEntry(entry))
            lines << volumeEntryToolTip(entry.name);
        if (!entry.isDirectory)
            lines << tr("%1 (%2 bytes)").arg(humanSize(entry.size), QString::number(entry.size));
        return lines.join(QLatin1Char('\n'));
    }
    case Qt::TextAlignmentRole:
        if (index.column() == 1)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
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
        if (section == 0)
            return tr("Name");
        if (section == 1)
            return tr("Size");
        return {};
    }
    return QAbstractItemModel::headerData(section, orientation, role);
}

Qt::ItemFlags RomfsModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return QAbstractItemModel::flags(index);
    return QAbstractItemModel::flags(index) | Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
}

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

RomfsSortModel::RomfsSortModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    setDynamicSortFilter(true);
}

RomfsEntry RomfsSortModel::entryAt(const QModelIndex &index) const
{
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

    const QString leftName = left.siblingAtColumn(0).data(Qt::DisplayRole).toString();
    const QString rightName = right.siblingAtColumn(0).data(Qt::DisplayRole).toString();
    if (left.column() == 1) {
        const quint64 leftSize = left.data(RomfsModel::SizeRole).toULongLong();
        const quint64 rightSize = right.data(RomfsModel::SizeRole).toULongLong();
        if (leftSize != rightSize)
            return leftSize < rightSize;
    }
    const int order = naturalCompare(leftName, rightName);
    // Names equal but for case still get a fixed order.
    return order != 0 ? order < 0 : leftName < rightName;
}
