#pragma once

#include "romfsdevice.h"
#include "romscan.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <QSortFilterProxyModel>

// The volume's own entries in the root ("firmware", "flashlist", "flashmap"): listed like
// files, but the engine will not delete them and the volume breaks if they move.
bool isVolumeEntry(const RomfsEntry &entry);


// The entries of the one directory on show, in the order the volume lists them.
// A flat table: the name, the size, and what the files that are ROM images tell of their game.
class RomfsModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Column { NameColumn, SizeColumn, TitleColumn, RegionColumn, SaveTypeColumn, BootChipColumn, ColumnCount };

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

    // What ENTRY holds as a ROM image, kept for as long as a listing shows it unchanged (the
    // same path, size and first sector), in whichever folder.
    void setRomSummary(const RomfsEntry &entry, const RomSummary &summary);
    // The files on show whose summary is not known yet, in the volume's order.
    QList<RomfsEntry> filesToScan() const;
    // Another cartridge, or a lost one: nothing known is kept.
    void forgetRomSummaries();

private:
    struct KnownRom {
        quint64 size = 0;
        quint32 start = 0;
        RomSummary summary;
    };
    const RomSummary *romSummary(const RomfsEntry &entry) const;
    QVariant romColumnText(const RomfsEntry &entry, int column) const;

    QList<RomfsEntry> m_entries;
    QHash<QString, KnownRom> m_roms;  // by path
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
