#include "romfsmodel.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>

namespace {

constexpr int ColumnCount = 2;

QIcon entryIcon(bool isDirectory)
{
    const QString themeName = isDirectory ? QStringLiteral("folder") : QStringLiteral("text-x-generic");
    if (QIcon::hasThemeIcon(themeName))
        return QIcon::fromTheme(themeName);
    return QApplication::style()->standardIcon(isDirectory ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
}

} // namespace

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
        if (index.column() == 0)
            return entry.name;
        if (index.column() == 1)
            return entry.isDirectory ? QStringLiteral("-") : QString::number(entry.size);
        return {};
    case Qt::DecorationRole:
        if (index.column() == 0)
            return entryIcon(entry.isDirectory);
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == 1)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case PathRole:
        return entry.path;
    case IsDirectoryRole:
        return entry.isDirectory;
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
