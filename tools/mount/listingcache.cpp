/*
 * Answers folder listings and volume usage from memory until they are ListingLifeMs old, then
 * reads the device again. Reading a listing refreshes the usage too, and clear drops both, so the
 * next call of either goes to the device.
 */
#include "listingcache.h"

#include <cerrno>

namespace {

// How long a listing stands for the volume.
constexpr qint64 ListingLifeMs = 1000;

} // namespace

bool ListingCache::fresh(const QElapsedTimer &age)
{
    return age.isValid() && age.elapsed() < ListingLifeMs;
}

int ListingCache::entries(const QString &path, QList<RomfsEntry> *entries)
{
    const auto it = m_folders.constFind(path);
    if (it != m_folders.cend() && fresh(it->age)) {
        *entries = it->entries;
        return 0;
    }
    Listing listing;
    VolumeUsage usage;
    QString error;
    if (!m_device.listWithUsage(path, &listing.entries, &usage, &error))
        return -EIO;
    listing.age.start();
    m_folders.insert(path, listing);
    // The figures came from the same reading of the tables.
    m_usage = usage;
    m_usageAge.start();
    *entries = listing.entries;
    return 0;
}

int ListingCache::usage(VolumeUsage *usage)
{
    if (!fresh(m_usageAge)) {
        QString error;
        if (!m_device.volumeUsage(&m_usage, &error))
            return -EIO;
        m_usageAge.start();
    }
    *usage = m_usage;
    return 0;
}

void ListingCache::clear()
{
    m_folders.clear();
    // fresh treats an invalid timer as stale, so the next usage call reads the device.
    m_usageAge.invalidate();
}
