#pragma once

// Folder listings and the volume's figures, kept for a second: a file manager or rsync asks for
// the same folder many times in a row, and every listing is a round trip of its own to the
// cartridge. Changes made through the mount drop everything; changes made elsewhere (the
// window, flashkeep-cli) show once the second is over.

#include "romfsdevice.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QString>

class ListingCache
{
public:
    explicit ListingCache(RomfsDevice &device) : m_device(device) {}

    // The entries of the folder PATH: 0, or -EIO when the cartridge could not be read.
    int entries(const QString &path, QList<RomfsEntry> *entries);
    // The volume's figures: 0 or -EIO.
    int usage(VolumeUsage *usage);
    void clear();

private:
    struct Listing {
        QList<RomfsEntry> entries;
        QElapsedTimer age;
    };
    static bool fresh(const QElapsedTimer &age);

    RomfsDevice &m_device;
    QHash<QString, Listing> m_folders;
    VolumeUsage m_usage;
    QElapsedTimer m_usageAge;
};
