// Files to and from the volume: the upload (with the ROM byte order fixed on the way, and read
// back before it is committed when asked) and the download.
#include "romfsdevice.h"
#include "romfsdevice_private.h"

#include "enginelink.h"
#include "romimage.h"
#include "volumename.h"

#include "romfs.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Fills the chunk as far as the file allows, so that every chunk but the last is whole.
// Returns the number of bytes read, or -1 on a read error.
qint64 readChunk(QFile &file, QByteArray &chunk)
{
    qint64 filled = 0;
    while (filled < chunk.size()) {
        const qint64 n = file.read(chunk.data() + filled, chunk.size() - filled);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        filled += n;
    }
    return filled;
}

// The sectors of FILE in reading order, so that its consecutive ones can come in long reads.
// Leaves the record as it was; a chain that cannot be followed plans nothing.
QList<quint32> fileChain(romfs_file *file)
{
    const uint32_t status = file->status;
    std::vector<uint16_t> chain((quint64(file->entry.size) + ChunkSize - 1) / ChunkSize);
    const uint32_t n = chain.empty() ? 0 : romfs_read_map_table(chain.data(), uint32_t(chain.size()), file);
    file->status = status;
    return n == chain.size() ? QList<quint32>(chain.begin(), chain.end()) : QList<quint32>();
}

} // namespace

bool RomfsDevice::uploadFile(const QString &localPath, const QString &remotePath, bool convertByteOrder,
                             int piBusFix, QString *error)
{
    return call([&] { return uploadNow(localPath, remotePath, convertByteOrder, piBusFix, false, error); });
}

bool RomfsDevice::replaceFile(const QString &localPath, const QString &remotePath, bool convertByteOrder,
                              int piBusFix, QString *error)
{
    return call([&] { return uploadNow(localPath, remotePath, convertByteOrder, piBusFix, true, error); });
}

bool RomfsDevice::uploadNow(const QString &localPath, const QString &remotePath, bool convert, int piBusFix,
                            bool replace, QString *error)
{
    const QFileInfo localInfo(localPath);
    if (!localInfo.exists()) {
        setError(tr("Local file does not exist: %1").arg(localPath), error);
        return false;
    }
    return runRomfsOperation(
        [&](QString *err) { return uploadBody(localPath, localInfo, remotePath, convert, piBusFix, replace, err); },
        error);
}

// Nothing reaches the volume's tables unless the whole file was read, checked and written: a
// stopped upload abandons the file (the engine's close commits nothing while the record holds a
// nonzero status) and removes the directories it created for it.
// A replace writes the new file under a passing name beside the old one, then drops the old entry
// and renames the new one, all in the same group: the tables reach flash once, after the data, so
// the old file stays whole until the one table write that swaps them.
bool RomfsDevice::uploadBody(const QString &localPath, const QFileInfo &localInfo, const QString &remotePath,
                             bool convert, int piBusFix, bool replace, QString *err)
{
    // Unbuffered: the chunks are whole sectors already, and a file that changes under the
    // upload is seen at once rather than from a stale read-ahead.
    QFile local(localPath);
    if (!local.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        setError(tr("Cannot open %1 for reading").arg(localPath), err);
        return false;
    }
    if (!requireWritableVolume(err))
        return false;

    const QString cannotRead = tr("Cannot read %1").arg(localPath);
    const quint64 total = quint64(localInfo.size());
    QByteArray chunk(ChunkSize, '\0');
    auto *data = reinterpret_cast<uchar *>(chunk.data());
    RomChunker rom(convert, piBusFix);
    // The chunk as the cartridge stores it, or why it cannot be stored.
    const auto prepareChunk = [&](qint64 length) -> std::optional<QString> {
        const RomError romError = rom.prepare(data, size_t(length));
        if (romError == RomError::None)
            return std::nullopt;
        return tr(romErrorText(romError));
    };

    // The first chunk is read and checked before anything is created, so that a file that
    // cannot be stored leaves the volume untouched.
    qint64 n = readChunk(local, chunk);
    if (n < 0 || (n == 0 && total > 0)) {
        setError(cannotRead, err);
        return false;
    }
    if (n > 0) {
        if (const auto stop = prepareChunk(n)) {
            setError(*stop, err);
            return false;
        }
    }
    // What the size alone tells is told now: a ROM that will end unaligned, a file that cannot fit.
    if (convert && total % 4 != 0) {
        setError(tr(romErrorText(RomError::Unaligned)), err);
        return false;
    }
    if ((total + ChunkSize - 1) / ChunkSize * ChunkSize > romfs_free()) {
        setError(tr("Write failed: %1").arg(engineText(ROMFS_ERR_NO_SPACE)), err);
        return false;
    }

    const QByteArray remoteBytes = toPathBytes(remotePath);
    if (hasEmbeddedZero(remoteBytes)) {
        setError(tr("ROMFS create failed: %1").arg(engineText(ROMFS_ERR_NO_ENTRY)), err);
        return false;
    }
    // Only a file is replaced: anything else at that path makes the create below fail as it would.
    romfs_list_entry existing{};
    replace = replace && romfs_get_entry_path(remoteBytes.constData(), &existing) == ROMFS_NOERR
              && (existing.attr >> 3) > DirectoryType;
    QByteArray writtenBytes = remoteBytes;
    if (replace) {
        const qsizetype slash = remoteBytes.lastIndexOf('/');
        const QByteArray parent = remoteBytes.left(slash + 1);
        romfs_list_entry taken{};
        quint32 number = 0;
        do
            writtenBytes = parent + passingName(number++);
        while (romfs_get_entry_path(writtenBytes.constData(), &taken) == ROMFS_NOERR);
    }

    // The folders made for the file and the file itself reach flash in one table write, after
    // the file's data: either all of them or none.
    romfs_begin_change();
    // The engine's close commits nothing for a record whose status is not 0.
    const auto abandonFile = [&](romfs_file *file) {
        if (file->status == ROMFS_NOERR || file->status == ROMFS_ERR_EOF)
            file->status = ROMFS_ERR_OPERATION;
        romfs_close_file(file);
        romfs_end_change(false);
    };
    // What was written, for the read-back check before the file is committed.
    const bool verify = m_verifyUploads;
    QCryptographicHash written(QCryptographicHash::Sha256);
    romfs_file file{};
    const uint32_t created = romfs_create_path(writtenBytes.constData(), &file, 0, FileType,
                                               reinterpret_cast<uint8_t *>(m_ioBuffer.data()), true);
    if (created != ROMFS_NOERR) {
        setError(tr("ROMFS create failed: %1").arg(engineText(created)), err);
        romfs_end_change(false);
        return false;
    }

    const QString description = convert
        ? tr("Uploading %1").arg(escapedVolumeName(localInfo.fileName())) + tr(" (%1)").arg(QString::fromLatin1(romOrderName(rom.order())))
        : tr("Uploading %1").arg(escapedVolumeName(localInfo.fileName()));
    quint64 count = 0;
    std::optional<QString> stop;
    beginProgress();
    while (n > 0) {
        if (romfs_write_file(data, uint32_t(n), &file) == 0) {
            // A refused write must never end in a commit, whatever the record says.
            if (file.status == ROMFS_NOERR || file.status == ROMFS_ERR_EOF)
                file.status = ROMFS_ERR_OPERATION;
            break;
        }
        if (verify)
            written.addData(QByteArrayView(chunk.constData(), n));
        count += quint64(n);
        reportProgress(description, count, total);
        if (m_cancelRequested) {
            stop = tr("Upload canceled");
            break;
        }
        n = readChunk(local, chunk);
        // A file that ends before its size said has changed under us; its copy would be short.
        if (n < 0 || (n == 0 && count < total)) {
            stop = cannotRead;
            break;
        }
        if (n > 0)
            stop = prepareChunk(n);
        if (stop)
            break;
    }

    // A write that failed because Cancel ended a wait on the link is a cancel too.
    if (!stop && m_cancelRequested)
        stop = tr("Upload canceled");
    if (stop) {
        setError(*stop, err);
        abandonFile(&file);
        return false;
    }
    if (file.status != ROMFS_NOERR && file.status != ROMFS_ERR_EOF) {
        setError(tr("Write failed: %1").arg(engineText(file.status)), err);
        abandonFile(&file);
        return false;
    }
    const uint32_t closed = romfs_close_file(&file);
    if (closed != ROMFS_NOERR) {
        romfs_end_change(false);
        setError(withTransportReason(tr("Unable to close remote file")), err);
        return false;
    }
    // The old entry goes only now, after the new data: a sector it frees cannot have been
    // written over while the tables on flash still point at it.
    if (replace) {
        uint32_t swapped = romfs_delete_path(remoteBytes.constData());
        if (swapped == ROMFS_NOERR)
            swapped = romfs_rename_path(writtenBytes.constData(), remoteBytes.constData(), false);
        if (swapped != ROMFS_NOERR) {
            romfs_end_change(false);
            setError(tr("Delete failed: %1").arg(engineText(swapped)), err);
            return false;
        }
    }
    // The read-back runs from the table-write hook: after the last data sector is on flash,
    // before anything links to it.
    if (verify && total > 0)
        m_pendingVerify = PendingVerify{remoteBytes, localInfo.fileName(), total, written.result(), {}};
    const uint32_t committed = romfs_end_change(true);
    const std::optional<PendingVerify> verified = std::exchange(m_pendingVerify, std::nullopt);
    if (verified && !verified->failure.isEmpty()) {
        setError(verified->failure, err);
        return false;
    }
    if (committed != ROMFS_NOERR) {
        // A Cancel that came before the table write stopped the commit.
        setError(m_cancelRequested ? tr("Upload canceled")
                                   : withTransportReason(tr("Unable to close remote file")),
                 err);
        return false;
    }
    return true;
}

// Reads a file that is about to be committed back from flash and compares it with what was
// written. False (with the reason kept) stops the commit.
bool RomfsDevice::verifyPendingUpload()
{
    PendingVerify &pending = *m_pendingVerify;
    const QString remotePath = escapedVolumeName(volumeNameFromBytes(pending.remotePath));
    const auto mismatch = [&] {
        pending.failure = tr("Verify failed: %1 does not read back as written").arg(remotePath);
        return false;
    };
    romfs_file reader{};
    QByteArray buffer(ChunkSize, '\0');
    if (romfs_open_path(pending.remotePath.constData(), &reader, reinterpret_cast<uint8_t *>(buffer.data()))
        != ROMFS_NOERR)
        return mismatch();
    m_engineLink->planReads(fileChain(&reader));
    beginProgress();
    const QString description = tr("Verifying %1").arg(pending.fileName);
    QCryptographicHash readBack(QCryptographicHash::Sha256);
    QByteArray chunk(ChunkSize, '\0');
    quint64 done = 0;
    for (;;) {
        const uint32_t n = romfs_read_file(chunk.data(), uint32_t(ChunkSize), &reader);
        if (reader.status != ROMFS_NOERR && reader.status != ROMFS_ERR_EOF)
            return mismatch();
        if (n == 0)
            break;
        readBack.addData(QByteArrayView(chunk.constData(), n));
        done += n;
        reportProgress(description, done, pending.size);
    }
    romfs_close_file(&reader);
    return done == pending.size && readBack.result() == pending.digest ? true : mismatch();
}

bool RomfsDevice::downloadFile(const QString &remotePath, const QString &localPath, QString *error)
{
    return call([&] {
        return runRomfsOperation([&](QString *err) { return downloadBody(remotePath, localPath, err); }, error);
    });
}

bool RomfsDevice::readFile(const QString &remotePath, quint64 limit, const std::function<bool(QByteArrayView)> &take,
                           QString *error)
{
    return call([&] {
        return runRomfsOperation(
            [&](QString *err) {
                return requireVolume(err)
                    && readBody(remotePath, limit, tr("Reading %1").arg(escapedVolumeName(remotePath)), tr("Read canceled"),
                                [&](QByteArrayView chunk, QString *) { return take(chunk) ? ReadOn : ReadEnough; }, err);
            },
            error);
    });
}

// The local file is written beside its final place and only moved there once the remote file
// was read to its end, so a failure never leaves a partial file nor harms an existing one.
bool RomfsDevice::downloadBody(const QString &remotePath, const QString &localPath, QString *err)
{
    if (!requireVolume(err))
        return false;
    QSaveFile local(localPath);
    if (!local.open(QIODevice::WriteOnly)) {
        setError(tr("Cannot open %1 for writing").arg(localPath), err);
        return false;
    }
    const bool read = readBody(
        remotePath, std::numeric_limits<quint64>::max(), tr("Downloading %1").arg(escapedVolumeName(remotePath)),
        tr("Download canceled"),
        [&](QByteArrayView chunk, QString *failure) {
            if (local.write(chunk.data(), chunk.size()) == chunk.size())
                return ReadOn;
            *failure = tr("Cannot write %1").arg(localPath);
            return ReadFailed;
        },
        err);
    if (!read) {
        local.cancelWriting();
        return false;
    }
    if (!local.commit()) {
        setError(tr("Cannot write %1").arg(localPath), err);
        return false;
    }
    return true;
}

bool RomfsDevice::readBody(const QString &remotePath, quint64 limit, const QString &description,
                           const QString &canceledText,
                           const std::function<ReadStep(QByteArrayView, QString *failure)> &take, QString *err)
{
    const QByteArray remoteBytes = toPathBytes(remotePath);
    romfs_file file{};
    const uint32_t opened = hasEmbeddedZero(remoteBytes)
        ? (file.status = ROMFS_ERR_NO_ENTRY)
        : romfs_open_path(remoteBytes.constData(), &file, reinterpret_cast<uint8_t *>(m_ioBuffer.data()));
    if (opened != ROMFS_NOERR) {
        setError(tr("Cannot open %1: %2").arg(escapedVolumeName(remotePath), engineText(opened)), err);
        return false;
    }

    // Only as far as the caller reads: a header needs one sector, not the file's long reads.
    const quint64 wanted = std::min<quint64>(limit, file.entry.size);
    QList<quint32> chain = fileChain(&file);
    chain.resize(std::min<qsizetype>(chain.size(), qsizetype((wanted + ChunkSize - 1) / ChunkSize)));
    m_engineLink->planReads(chain);
    beginProgress();
    QByteArray chunk(ChunkSize, '\0');
    std::optional<QString> stop;
    quint64 done = 0;
    while (done < wanted) {
        const uint32_t n = romfs_read_file(chunk.data(), uint32_t(std::min<quint64>(ChunkSize, wanted - done)), &file);
        // A failed read may still hand over the bytes before it; they are not passed on.
        if (n == 0 || (file.status != ROMFS_NOERR && file.status != ROMFS_ERR_EOF))
            break;
        done += n;
        QString failure;
        const ReadStep step = take(QByteArrayView(chunk.constData(), n), &failure);
        if (step == ReadFailed) {
            stop = failure;
            break;
        }
        reportProgress(description, done, wanted);
        if (step == ReadEnough)
            break;
        if (m_cancelRequested) {
            stop = canceledText;
            break;
        }
    }

    if (!stop && file.status != ROMFS_NOERR && file.status != ROMFS_ERR_EOF)
        stop = m_cancelRequested ? canceledText : tr("Read failed: %1").arg(engineText(file.status));
    romfs_close_file(&file);
    if (stop) {
        setError(*stop, err);
        return false;
    }
    return true;
}
