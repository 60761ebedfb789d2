/*
 * Reads and writes the whole flash through a RomfsTransport, outside the filesystem. enter
 * switches the flash to SPI mode and sets m_spi, and leave, which the destructor also calls,
 * switches it back to quad mode once. backup streams the flash in ReadChunk pieces into a
 * QSaveFile that replaces FILE only on commit. restore reads each sector from FROM on and erases,
 * writes and reads back only those that differ from the image. Both report one file on the given
 * Progress, and both stop with ERROR set at the first failure or Ctrl+C.
 */
#include "rawflash.h"

#include "cli.h"
#include "interrupt.h"
#include "progress.h"

#include <QDebug>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// Large reads keep a proxy link busy; progress and Ctrl+C are looked at between them.
constexpr quint32 ReadChunk = 64 * 1024;

} // namespace

RawFlash::RawFlash(RomfsTransport &transport, quint32 flashSize)
    : m_transport(transport), m_flashSize(flashSize)
{
}

RawFlash::~RawFlash()
{
    leave();
}

bool RawFlash::enter(QString *error)
{
    // m_spi is set only on success, so after a failed enter, leave has nothing to undo.
    if (!m_transport.sendCommand(CMD_SPI_MODE, nullptr, error))
        return false;
    m_spi = true;
    return true;
}

void RawFlash::leave()
{
    if (!m_spi)
        return;
    // Cleared first, so a failed switch back is only warned about, and a second leave (or the
    // destructor) does nothing.
    m_spi = false;
    QString error;
    if (!m_transport.sendCommand(CMD_QUAD_MODE, nullptr, &error))
        qWarning().noquote() << "Failed to switch flash back to quad mode:" << error;
}

bool RawFlash::backup(const QString &file, Progress &progress, QString *error)
{
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = Cli::tr("Cannot open %1 for writing").arg(file);
        return false;
    }
    QByteArray chunk(ReadChunk, '\0');
    progress.startBatch(m_flashSize);
    progress.startFile(QFileInfo(file).fileName(), m_flashSize);
    for (quint32 offset = 0; offset < m_flashSize; offset += ReadChunk) {
        // The last read is cut short: with m_flashSize 204800, reads start at 0, 65536, 131072 and
        // 196608, and the last one is 8192 bytes.
        const quint32 length = qMin(ReadChunk, m_flashSize - offset);
        if (!m_transport.readSector(offset, reinterpret_cast<quint8 *>(chunk.data()), length, error)) {
            // Drops the temporary file, so nothing appears under FILE.
            out.cancelWriting();
            progress.finishFile();
            return false;
        }
        if (out.write(chunk.constData(), length) != qint64(length)) {
            *error = Cli::tr("Cannot write %1").arg(file);
            out.cancelWriting();
            progress.finishFile();
            return false;
        }
        progress.update(offset + length);
        // Checked after each chunk is written, so a Ctrl+C waits for one read at most.
        if (Interrupt::requested()) {
            out.cancelWriting();
            progress.finishFile();
            *error = Cli::tr("Backup canceled");
            return false;
        }
    }
    progress.finishFile();
    if (!out.commit()) {
        *error = Cli::tr("Cannot write %1").arg(file);
        return false;
    }
    return true;
}

bool RawFlash::restore(const QByteArray &image, quint32 from, Progress &progress, RestoreResult *result, QString *error)
{
    QByteArray current(ROMFS_SECTOR_SIZE, '\0');
    auto *buffer = reinterpret_cast<quint8 *>(current.data());
    const QByteArray blank(ROMFS_SECTOR_SIZE, char(0xFF));
    progress.startBatch(m_flashSize - from);
    progress.startFile(Cli::tr("flash"), m_flashSize - from);
    *result = {};
    for (quint32 offset = from; offset < m_flashSize; offset += ROMFS_SECTOR_SIZE) {
        // A view without a copy, so IMAGE must hold at least m_flashSize bytes.
        const QByteArray wanted = QByteArray::fromRawData(image.constData() + offset, ROMFS_SECTOR_SIZE);
        if (!m_transport.readSector(offset, buffer, ROMFS_SECTOR_SIZE, error))
            return false;
        ++result->sectorsChecked;
        if (current != wanted) {
            if (!m_transport.eraseSector(offset, error))
                return false;
            // An erased sector already reads as a blank one.
            if (wanted != blank
                && !m_transport.writeSector(offset, reinterpret_cast<const quint8 *>(wanted.constData()), error))
                return false;
            // Read back into the same buffer, so the comparison below sees the flash after the
            // erase and write.
            if (!m_transport.readSector(offset, buffer, ROMFS_SECTOR_SIZE, error))
                return false;
            if (current != wanted) {
                *error = Cli::tr("The sector at 0x%1 does not read back as written").arg(offset, 0, 16);
                return false;
            }
            ++result->sectorsWritten;
        }
        // Counted from FROM: with FROM 0x10000, the first sector done reports ROMFS_SECTOR_SIZE
        // bytes.
        progress.update(offset + ROMFS_SECTOR_SIZE - from);
        if (Interrupt::requested()) {
            *error = Cli::tr("Restore canceled");
            return false;
        }
    }
    progress.finishFile();
    return true;
}
