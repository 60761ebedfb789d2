#pragma once

// Whole-flash work that the filesystem never does: reading every sector into a backup, and
// writing a backup back sector by sector. Runs on a link of its own with the flash switched to
// SPI mode, and switches it back whatever happens.

#include "romfstransport.h"

#include <QString>

#include <functional>

class Progress;

class RawFlash
{
public:
    RawFlash(RomfsTransport &transport, quint32 flashSize);
    ~RawFlash();

    bool enter(QString *error);
    void leave();

    // Reads the whole flash into FILE, which appears only once it is complete.
    bool backup(const QString &file, Progress &progress, QString *error);

    struct RestoreResult {
        quint32 sectorsChecked = 0;
        quint32 sectorsWritten = 0;
    };
    // Writes IMAGE[FROM, end) back; only sectors that differ are erased and written, and each is
    // read back.
    bool restore(const QByteArray &image, quint32 from, Progress &progress, RestoreResult *result, QString *error);

private:
    RomfsTransport &m_transport;
    quint32 m_flashSize;
    bool m_spi = false;
};
