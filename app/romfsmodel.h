#pragma once

#include "romfsdevice.h"

#include <QAbstractItemModel>
#include <QList>

// The entries of the one directory on show, in the order the volume lists them.
// A flat table: column 0 the name, column 1 the size.
class RomfsModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    // Data roles beyond the display ones.
    static constexpr int PathRole = Qt::UserRole;
    static constexpr int IsDirectoryRole = Qt::UserRole + 1;

    explicit RomfsModel(QObject *parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void setEntries(const QList<RomfsEntry> &entries);
    RomfsEntry entryAt(int row) const;

private:
    QList<RomfsEntry> m_entries;
};
