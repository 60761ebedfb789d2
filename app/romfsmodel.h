#pragma once

#include "romfsdevice.h"

#include <QAbstractItemModel>
#include <QList>
#include <QSortFilterProxyModel>

// The volume's own entries in the root ("firmware", "flashlist", "flashmap"): listed like
// files, but the engine will not delete them and the volume breaks if they move.
bool isVolumeEntry(const RomfsEntry &entry);


// The entries of the one directory on show, in the order the volume lists them.
// A flat table: column 0 the name, column 1 the size.
class RomfsModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    // Data roles beyond the display ones.
    static constexpr int PathRole = Qt::UserRole;
    static constexpr int IsDirectoryRole = Qt::UserRole + 1;
    static constexpr int SizeRole = Qt::UserRole + 2;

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

// What the views show: the model's entries sorted by the column the user picked, folders first
// either way, names compared as people read them ("disc2" before "disc10", case ignored).
class RomfsSortModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit RomfsSortModel(QObject *parent = nullptr);

    // The model's entry shown at INDEX of this model.
    RomfsEntry entryAt(const QModelIndex &index) const;

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
};
