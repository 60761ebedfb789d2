/*
 * Test support for the window's transfer tests: CartridgeFixture keeps a scratch folder holding
 * the cartridge image and a "local" subfolder, runs a proxy serving that image, and owns a
 * MainWindow whose device is connected to the proxy on localhost. start() must run first, since
 * every other member reaches the device through the window it creates; restart() stops the proxy
 * before letting a callback patch the image file, then reconnects the same window. The free
 * helpers deliver drops and drive real drags through QTest's window events, and the image
 * functions edit raw list-table and map-table bytes, locating entries through findEntry.
 */
#include "transfer_support.h"

#include "programidentity.h"
#include "romfsview.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QDrag>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QDragEnterEvent>
#include <QDropEvent>

#include <cstring>

namespace {

// Where a 4 MiB flash with the volume at 1 MiB keeps its list table.
constexpr qsizetype ListTableOffset = 1024 * 1024;
// One 4096-byte sector of 64-byte entries, so 64 entries fit; in each entry the name takes bytes 0
// to 53, the directory byte is at 55 and the start sector begins at 56.
constexpr qsizetype ListTableSize = 4096;
constexpr qsizetype EntrySize = 64;
constexpr qsizetype NameSize = 54;
constexpr qsizetype DirIdsOffset = 55;

// Every proxy start passes these first, so the served image always has the 4 MiB layout the
// offsets above assume; callers' arguments are appended after them.
const QStringList ProxyBaseArgs{QStringLiteral("--size"), QStringLiteral("4M")};

// Offset of the live list entry called NAME, or -1.
qsizetype findEntry(const QByteArray &image, const QByteArray &name)
{
    // A short image returns -1 here, so the loop below never reads past the end.
    if (image.size() < ListTableOffset + ListTableSize)
        return -1;
    for (qsizetype at = ListTableOffset; at < ListTableOffset + ListTableSize; at += EntrySize) {
        const auto first = quint8(image[at]);
        // Entries whose first byte is 0xFF or 0xFE are not live and are skipped.
        if (first == 0xFF || first == 0xFE)
            continue;
        const QByteArray field = image.mid(at, NameSize);
        // The name ends at the first NUL, or fills all 54 bytes when there is none; "a.z64"
        // followed by NULs compares as its 5 bytes, and the first live match wins.
        const qsizetype end = field.indexOf('\0');
        if (field.left(end < 0 ? NameSize : end) == name)
            return at;
    }
    return -1;
}

// The firmware area and the two tables, listed in the root like files.
bool isReserved(const RomfsEntry &entry)
{
    // A non-directory entry with a type below 3 whose path has exactly one slash, as "/x" does,
    // counts as reserved.
    return !entry.isDirectory && entry.type < 3 && entry.path.count(QLatin1Char('/')) == 1;
}

} // namespace

// ---- CartridgeFixture ----

bool CartridgeFixture::start(const QStringList &proxyArgs)
{
    // Fails when the temporary folder could not be made or its "local" subfolder cannot be
    // created.
    if (!m_dir.isValid() || !QDir(m_dir.path()).mkpath(QStringLiteral("local"))) {
        m_failure = QStringLiteral("no scratch folder");
        return false;
    }
    if (!m_proxy.start(imagePath(), ProxyBaseArgs + proxyArgs)) {
        m_failure = m_proxy.errorText();
        return false;
    }
    // openWindow sets m_failure itself when the connection fails.
    if (!openWindow())
        return false;
    QString error;
    // Formatted after connecting, so each fixture starts from an empty volume; the refresh then
    // makes the window list it.
    if (!device().format(&error)) {
        m_failure = QStringLiteral("format: ") + error;
        return false;
    }
    trigger(*m_window, "actionRefresh");
    return true;
}

bool CartridgeFixture::reopenWindow()
{
    // The old window and its device go first; the new window reconnects to the same proxy port.
    m_window.reset();
    if (!openWindow())
        return false;
    trigger(*m_window, "actionRefresh");
    return true;
}

bool CartridgeFixture::openWindow()
{
    m_window = std::make_unique<MainWindow>();
    m_window->resize(900, 500);
    m_window->show();
    return connectWindow();
}

bool CartridgeFixture::restart(const QStringList &proxyArgs, const std::function<bool(QByteArray &)> &patch)
{
    // The device disconnects before the proxy stops; a nonzero exit code ends the restart without
    // starting it again.
    device().disconnect();
    m_proxy.stop();
    if (m_proxy.exitCode() != 0) {
        m_failure = QStringLiteral("proxy ended badly: ") + m_proxy.errorOutput();
        return false;
    }
    if (patch) {
        QFile file(imagePath());
        if (!file.open(QIODevice::ReadWrite)) {
            m_failure = QStringLiteral("cannot open the image");
            return false;
        }
        // The whole image is read, changed in memory by PATCH, and written back from offset 0; a
        // patch returning false leaves the file untouched.
        QByteArray image = file.readAll();
        if (!patch(image)) {
            m_failure = QStringLiteral("the image could not be patched");
            return false;
        }
        file.seek(0);
        if (file.write(image) != image.size()) {
            m_failure = QStringLiteral("cannot write the image");
            return false;
        }
    }
    if (!m_proxy.start(imagePath(), ProxyBaseArgs + proxyArgs)) {
        m_failure = m_proxy.errorText();
        return false;
    }
    // The existing window is reconnected rather than replaced, so its settings and state carry
    // over.
    if (!connectWindow())
        return false;
    trigger(*m_window, "actionRefresh");
    return true;
}

void CartridgeFixture::stopProxy()
{
    // The port is remembered before stopping, so startProxyAgain can serve on it again; only the
    // base arguments are used then, and the window is not reconnected.
    m_stoppedPort = m_proxy.port();
    m_proxy.stop();
}

bool CartridgeFixture::startProxyAgain()
{
    if (!m_proxy.start(imagePath(), ProxyBaseArgs, m_stoppedPort)) {
        m_failure = m_proxy.errorText();
        return false;
    }
    return true;
}

void CartridgeFixture::stop()
{
    // The window is destroyed before the proxy it is connected to stops.
    m_window.reset();
    m_proxy.stop();
}

bool CartridgeFixture::connectWindow()
{
    if (!device().connectRemote(QHostAddress(QHostAddress::LocalHost), m_proxy.port())) {
        m_failure = QStringLiteral("connect: ") + device().lastError();
        return false;
    }
    return true;
}

QString CartridgeFixture::local(const QString &relative) const
{
    // An empty RELATIVE gives the "local" folder itself, with no trailing slash.
    const QString root = m_dir.filePath(QStringLiteral("local"));
    return relative.isEmpty() ? root : root + QLatin1Char('/') + relative;
}

bool CartridgeFixture::writeLocal(const QString &relative, const QByteArray &bytes)
{
    const QString path = local(relative);
    // Missing parent folders are created first; an existing file is truncated.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray CartridgeFixture::readLocal(const QString &relative) const
{
    QFile file(local(relative));
    // An unreadable file comes back as empty bytes, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool CartridgeFixture::putRemote(const QString &remotePath, const QByteArray &bytes)
{
    // Each call takes a new scratch name (scratch-1, scratch-2, ...) from the counter, and the
    // scratch file is removed whether or not the upload worked.
    const QString scratch = m_dir.filePath(QStringLiteral("scratch-%1").arg(++m_scratch));
    QFile file(scratch);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    QString error;
    const bool ok = device().uploadFile(scratch, remotePath, false, -1, &error);
    QFile::remove(scratch);
    if (!ok)
        m_failure = error;
    return ok;
}

bool CartridgeFixture::makeRemoteDirectory(const QString &remotePath)
{
    QString error;
    const bool ok = device().makeDirectory(remotePath, &error);
    if (!ok)
        m_failure = error;
    return ok;
}

QByteArray CartridgeFixture::remoteBytes(const QString &remotePath, QString *error)
{
    const QString scratch = m_dir.filePath(QStringLiteral("scratch-%1").arg(++m_scratch));
    QString failure;
    QByteArray bytes;
    // A failed download leaves the result empty; the error text is only handed back when ERROR is
    // given.
    if (device().downloadFile(remotePath, scratch, &failure)) {
        QFile file(scratch);
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
    }
    QFile::remove(scratch);
    if (error)
        *error = failure;
    return bytes;
}

QStringList CartridgeFixture::remoteNames(const QString &remoteDirectory, QString *error)
{
    QString failure;
    QStringList names;
    // Reserved entries are dropped and folders get a trailing "/" before sorting, so results
    // compare directly with a literal sorted list.
    for (const RomfsEntry &entry : device().list(remoteDirectory, &failure)) {
        if (!isReserved(entry))
            names.append(entry.isDirectory ? entry.name + QLatin1Char('/') : entry.name);
    }
    names.sort();
    if (error)
        *error = failure;
    return names;
}

QStringList CartridgeFixture::shownNames()
{
    // Reads the model rows, not the view, so the sorted result says nothing about the order on
    // screen.
    RomfsModel *model = windowModel(*m_window);
    QStringList names;
    for (int row = 0; row < model->rowCount(QModelIndex()); ++row) {
        const RomfsEntry entry = model->entryAt(row);
        if (!isReserved(entry))
            names.append(entry.isDirectory ? entry.name + QLatin1Char('/') : entry.name);
    }
    names.sort();
    return names;
}

bool CartridgeFixture::selectRows(const QStringList &names)
{
    QAbstractItemView *view = listView(*m_window);
    RomfsModel *model = windowModel(*m_window);
    // The old selection is cleared first; the result is true only when as many rows matched as
    // names were given, so a name missing from the listing gives false while the rows found stay
    // selected.
    view->selectionModel()->clearSelection();
    int found = 0;
    for (int row = 0; row < model->rowCount(QModelIndex()); ++row) {
        if (!names.contains(model->entryAt(row).name))
            continue;
        view->selectionModel()->select(shownIndex(*m_window, row),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        ++found;
    }
    return found == names.size();
}

// ---- Free helpers ----

bool dropOnto(QAbstractItemView *view, const QList<QUrl> &urls, bool waitForTheWindow)
{
    QMimeData mime;
    mime.setUrls(urls);
    QWidget *viewport = view->viewport();
    // Synthetic events sent straight to the viewport at its centre; a rejected enter returns false
    // without sending the move or drop.
    const QPoint pos = viewport->rect().center();
    QDragEnterEvent enter(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QDropEvent drop(QPointF(pos), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    // The window starts what the drop asks for once the drop has returned; wait for its end.
    auto *window = qobject_cast<MainWindow *>(view->window());
    // Waiting only happens for a MainWindow and when asked; the result reflects the drop event's
    // acceptance, not the transfer's outcome.
    if (window && waitForTheWindow)
        waitUntilIdle(*window);
    return drop.isAccepted();
}

namespace {

// Counts the drag moves that reach a widget.
class DragMoves : public QObject
{
public:
    // The filter is installed on construction; as a stack object in dropAt it is removed again
    // when the function returns.
    explicit DragMoves(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::DragMove)
            ++count;
        // The move is only counted, then handed on, never consumed.
        return QObject::eventFilter(watched, event);
    }
};

// A window of another program that takes whatever is dropped on it.
class DropTaker : public QWidget
{
public:
    DropTaker() { setAcceptDrops(true); }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override { event->acceptProposedAction(); }
    void dragMoveEvent(QDragMoveEvent *event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent *event) override
    {
        // Every drop is taken as a copy.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
};

// Moves the held mouse to POS of WIDGET's window and, once WIDGET has seen the drag there,
// releases it.
void dropAt(QWidget *widget, const QPoint &pos)
{
    DragMoves moves(widget);
    QWindow *window = widget->window()->windowHandle();
    // POS is mapped into the top-level window's coordinates because QTest's window events work in
    // those.
    const QPoint at = widget->mapTo(widget->window(), pos);
    QTest::mouseMove(window, at);
    // Released either way, so that a drag that never arrived still ends (and the test fails).
    const bool arrived = QTest::qWaitFor([&] { return moves.count > 0; });
    Q_UNUSED(arrived);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at);
}

} // namespace

// The press, both moves and the polling timer all go through the top-level window; END is called
// once, from inside the drag's own event loop.
void dragOutOf(QAbstractItemView *view, const QModelIndex &index, const std::function<void(QWindow *)> &end)
{
    QWidget *top = view->window();
    QWindow *window = top->windowHandle();
    // Through the platform (QTest's window events), so that the toolkit knows the button is down
    // and runs a real drag.
    const QPoint start = view->viewport()->mapTo(top, view->visualRect(index).center());
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, start);
    // Runs inside the drag's own loop, which the last move below starts, once the drag is there.
    bool ended = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, top, [&] {
        // A QDrag child of the view marks a running drag; until one exists, or once END has run,
        // the tick does nothing.
        if (ended || !view->findChild<QDrag *>())
            return;
        poll.stop();
        end(window);
        ended = true;
    });
    poll.start();
    // The first move puts the view into its dragging state, the next one starts the drag.
    QTest::mouseMove(window, start + QPoint(1, 0));
    QTest::mouseMove(window, start + QPoint(QApplication::startDragDistance() * 3, 2));
    // Gives up with a test failure when the drag never started and END never ran.
    QTRY_VERIFY(ended);
    if (auto *mainWindow = qobject_cast<MainWindow *>(top))
        waitUntilIdle(*mainWindow);
}

void dragOutOf(QAbstractItemView *view, const QModelIndex &index, DragEnd end)
{
    QWidget *top = view->window();
    DropTaker taker;
    // The taker stands 40 pixels right of the window, level with its top, 200 by 200 pixels.
    taker.setGeometry(top->geometry().right() + 40, top->geometry().top(), 200, 200);
    taker.show();
    const bool shown = QTest::qWaitForWindowExposed(&taker);
    Q_UNUSED(shown);

    dragOutOf(view, index, [&](QWindow *window) {
        switch (end) {
        case DragEnd::TakenOutside:
            dropAt(&taker, taker.rect().center());
            break;
        case DragEnd::DroppedOnNothing: {
            // Below the window, where the screen shows no window at all.
            const QPoint away = top->mapFromGlobal(top->geometry().bottomLeft() + QPoint(50, 150));
            QTest::mouseMove(window, away);
            QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, away);
            break;
        }
        case DragEnd::DroppedOnTheList:
            // Horizontally centred, 5 pixels above the viewport's bottom edge.
            dropAt(view->viewport(), QPoint(view->viewport()->width() / 2, view->viewport()->height() - 5));
            break;
        case DragEnd::Escape:
            QTest::keyClick(window, Qt::Key_Escape);
            break;
        }
    });
    // The button is up again whatever ended the drag.
    if (end == DragEnd::Escape) {
        const QPoint start = view->viewport()->mapTo(top, view->visualRect(index).center());
        QTest::mouseRelease(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, start);
    }
}

QStringList countdownsOf(const QStringList &texts)
{
    // Captures "N of M"; ["x | file 1 of 3", "y | file 1 of 3", "Done"] gives ["1 of 3", "none"],
    // consecutive repeats folded.
    static const QRegularExpression countdown(QStringLiteral(" \\| file (\\d+ of \\d+)"));
    QStringList found;
    for (const QString &text : texts) {
        const auto match = countdown.match(text);
        const QString value = match.hasMatch() ? match.captured(1) : QStringLiteral("none");
        if (found.isEmpty() || found.last() != value)
            found.append(value);
    }
    return found;
}


QStringList localTree(const QString &directory)
{
    QStringList tree;
    // Hidden and system entries are included and subfolders are walked; a symlink to a folder gets
    // no trailing "/".
    QDirIterator it(directory, QDir::Dirs | QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(directory);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        QString relative = base.relativeFilePath(info.filePath());
        if (info.isDir() && !info.isSymLink())
            relative += QLatin1Char('/');
        tree.append(relative);
    }
    tree.sort();
    return tree;
}

QByteArray patternBytes(int size, int seed)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + seed * 7 + (i / 4096) * 13) & 0xFF);
    return bytes;
}

bool renameEntryInImage(QByteArray &image, const QByteArray &oldName, const QByteArray &newName)
{
    const qsizetype at = findEntry(image, oldName);
    // NEWNAME must be shorter than 54 bytes so at least one NUL follows it; the rest of the field
    // is zeroed.
    if (at < 0 || newName.size() >= NameSize)
        return false;
    for (qsizetype i = 0; i < NameSize; ++i)
        image[at + i] = i < newName.size() ? newName[i] : '\0';
    return true;
}

bool setDirectoryIdsInImage(QByteArray &image, const QByteArray &name, quint8 dirIds)
{
    const qsizetype at = findEntry(image, name);
    if (at < 0)
        return false;
    // Only byte 55 of the entry changes.
    image[at + DirIdsOffset] = char(dirIds);
    return true;
}

int directoryIdsInImage(const QByteArray &image, const QByteArray &name)
{
    const qsizetype at = findEntry(image, name);
    // -1 when no live entry has that name, otherwise the byte as 0 to 255.
    return at < 0 ? -1 : int(quint8(image[at + DirIdsOffset]));
}

bool linkFirstSectorInImage(QByteArray &image, const QByteArray &name, quint16 next)
{
    constexpr qsizetype StartOffset = 56;
    const qsizetype at = findEntry(image, name);
    if (at < 0)
        return false;
    quint32 start = 0;
    // The start sector and NEXT are both copied in host byte order; the map table follows the list
    // table with 2 bytes per sector, so start 10 gives 1048576 + 4096 + 20 = 1052692.
    std::memcpy(&start, image.constData() + at + StartOffset, sizeof start);
    const qsizetype link = ListTableOffset + ListTableSize + 2 * qsizetype(start);
    if (link + 2 > image.size())
        return false;
    std::memcpy(image.data() + link, &next, sizeof next);
    return true;
}

void prepareTransferTestApplication()
{
    // The static folder lives until the program exits; native and INI user settings both point
    // there, so tests never read or write the user's real settings. TRANSFER_TEST_MAIN calls this
    // after the QApplication exists.
    static QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    setProgramIdentity();
}
