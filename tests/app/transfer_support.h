#pragma once

// Shared pieces of the window's transfer tests: a cartridge behind flashkeep-proxy with a
// connected window, local files, and the gestures of drag and drop.

#include "mainwindow.h"
#include "modalanswerer.h"
#include "proxyprocess.h"
#include "romfsmodel.h"
#include "windowdriver.h"

#include <QByteArray>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QProgressBar>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <functional>
#include <memory>

class QAbstractItemView;
class QApplication;
class QWidget;

// A fresh virtual cartridge (4 MiB flash) behind flashkeep-proxy, formatted, with a shown
// window connected to it, and a local folder for the test's files.
class CartridgeFixture
{
public:
    bool start(const QStringList &proxyArgs = {});
    // Stops the proxy (its image is written out), lets PATCH change the image bytes, and
    // serves the image again with PROXYARGS; the window is connected anew.
    bool restart(const QStringList &proxyArgs = {},
                 const std::function<bool(QByteArray &image)> &patch = {});
    void stop();
    // The proxy stops (its image written out) with the window left as it is, and comes back on
    // the same port: a cartridge that went away and returned.
    void stopProxy();
    bool startProxyAgain();
    QString failure() const { return m_failure; }

    MainWindow &window() { return *m_window; }
    RomfsDevice &device() { return m_window->device(); }
    // A new window in place of the old one, as a program started afresh: it reads the settings
    // as they are now, and is connected to the same cartridge.
    bool reopenWindow();
    QString imagePath() const { return m_dir.filePath(QStringLiteral("cart.img")); }
    // Where other programs reach the same cartridge.
    quint16 proxyPort() const { return m_proxy.port(); }
    // Local scratch space, fresh for each fixture.
    QString local(const QString &relative = QString()) const;

    // Local files and remote entries.
    bool writeLocal(const QString &relative, const QByteArray &bytes);
    QByteArray readLocal(const QString &relative) const;
    bool putRemote(const QString &remotePath, const QByteArray &bytes);
    bool makeRemoteDirectory(const QString &remotePath);
    QByteArray remoteBytes(const QString &remotePath, QString *error = nullptr);
    // Sorted, folders with a trailing "/", the volume's three reserved entries left out.
    QStringList remoteNames(const QString &remoteDirectory, QString *error = nullptr);
    // The same for the listing the window shows.
    QStringList shownNames();

    // Selects the rows of these names in the list view (the view on show).
    bool selectRows(const QStringList &names);

private:
    bool openWindow();
    bool connectWindow();

    QTemporaryDir m_dir;
    ProxyProcess m_proxy;
    std::unique_ptr<MainWindow> m_window;
    QString m_failure;
    int m_scratch = 0;
    quint16 m_stoppedPort = 0;
};

// Delivers a drag that enters the view, moves over it and drops, as a file manager's would, and
// waits for what the window does with it (unless told not to). True when the drop was accepted.
bool dropOnto(QAbstractItemView *view, const QList<QUrl> &urls, bool waitForTheWindow = true);
// How a drag out of a view ends.
enum class DragEnd {
    TakenOutside,      // dropped on another window (of this program) that takes anything
    DroppedOnNothing,  // released over empty space outside every window
    DroppedOnTheList,  // released over the list's empty space, which takes no entries
    Escape,            // Escape pressed during the drag
};
// Presses the mouse on INDEX, drags it out through the platform's own drag and ends it as END
// says; then waits for what the window does.
void dragOutOf(QAbstractItemView *view, const QModelIndex &index, DragEnd end = DragEnd::TakenOutside);
// The same gesture, ended by END once the drag is under way: it gets the view's top-level
// window, where the mouse is held.
void dragOutOf(QAbstractItemView *view, const QModelIndex &index, const std::function<void(QWindow *)> &end);

// The file count (" | file 3 of 4" as "3 of 4") of each progress text, repeats folded, "none"
// where it is absent.
QStringList countdownsOf(const QStringList &statusTexts);

// Every file and folder below DIRECTORY, relative and sorted ("a/", "a/b.txt"), hidden ones included.
QStringList localTree(const QString &directory);

// Bytes that differ from file to file and from offset to offset, so a misplaced chunk shows.
QByteArray patternBytes(int size, int seed);

// The names of the list table's entries are rewritten in the image: for a volume at 1 MiB of a
// 4 MiB flash the table is one sector at 1 MiB, 64 bytes an entry, the name in its first 54.
bool renameEntryInImage(QByteArray &image, const QByteArray &oldName, const QByteArray &newName);
// The directory byte of an entry (own id in the high nibble, parent id in the low one).
bool setDirectoryIdsInImage(QByteArray &image, const QByteArray &name, quint8 dirIds);
int directoryIdsInImage(const QByteArray &image, const QByteArray &name);
// The map table (the sector after the list table) makes the first sector of the file NAME lead
// to sector NEXT: NEXT inside the tables breaks the file's chain, so it can no longer be read.
bool linkFirstSectorInImage(QByteArray &image, const QByteArray &name, quint16 next);

// The settings go to a scratch folder that lives as long as the program; the application
// carries the program's own identity.
void prepareTransferTestApplication();

#define TRANSFER_TEST_MAIN(TestClass)                                                   \
    int main(int argc, char **argv)                                                     \
    {                                                                                   \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                             \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                    \
        QApplication app(argc, argv);                                                   \
        prepareTransferTestApplication();                                               \
        TestClass test;                                                                 \
        return QTest::qExec(&test, argc, argv);                                         \
    }
