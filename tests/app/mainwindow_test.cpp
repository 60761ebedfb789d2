// The real window against a virtual cartridge served by flashkeep-proxy: start state, actions,
// status, connection, navigation, entry commands, dialogs, the context menu and destruction.
// The window is reached as a user reaches it: its actions, its widgets and its dialogs.

#include "mainwindow.h"
#include "modalanswerer.h"
#include "programidentity.h"
#include "proxyprocess.h"
#include "romfs.h"
#include "romfsmodel.h"
#include "romfsview.h"
#include "translationloader.h"
#include "windowdriver.h"
#include "entrydrag.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QMimeData>
#include <QRegularExpression>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QNetworkInterface>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// The actions the window is checked for, in the order enabledActions reports them. A name absent
// from this list is never reported, so actions such as actionCheckVolume or actionProperties are
// left out of every comparison built on it.
const QStringList ActionNames = {
    QStringLiteral("actionConnectUsb"), QStringLiteral("actionConnectRemote"), QStringLiteral("actionDisconnect"),
    QStringLiteral("actionRefresh"),    QStringLiteral("actionUpload"),        QStringLiteral("actionUploadFolder"),
    QStringLiteral("actionOpen"),       QStringLiteral("actionDownload"),
    QStringLiteral("actionDelete"),     QStringLiteral("actionNewFolder"),     QStringLiteral("actionRename"),
    QStringLiteral("actionFormat"),     QStringLiteral("actionSettings"),      QStringLiteral("actionUsage"),
    QStringLiteral("actionReboot"),     QStringLiteral("actionBootloader"),    QStringLiteral("actionIconView"),
    QStringLiteral("actionListView"),   QStringLiteral("actionAbout"),         QStringLiteral("actionQuit"),
};

// Names of the actions that are enabled, in the order above.
QStringList enabledActions(const QWidget &window)
{
    // Collects in list order, so two calls on the same window give the same order; most tests
    // still sort both sides before comparing.
    QStringList names;
    for (const QString &name : ActionNames) {
        const auto *action = window.findChild<QAction *>(name);
        if (action && action->isEnabled())
            names << name;
    }
    return names;
}

// Turns a menu or toolbar into comparable text. Each separator becomes "|", so {Refresh,
// separator, Quit} reads as {"Refresh", "|", "Quit"}, and a wrongly placed separator shows up in
// the comparison.
QStringList actionTexts(const QList<QAction *> &actions)
{
    QStringList texts;
    for (const QAction *action : actions)
        texts << (action->isSeparator() ? QStringLiteral("|") : action->text());
    return texts;
}

// The six actions that need no cartridge. Every start, failed-connection and disconnected state is
// compared as this list plus the actions of that state.
const QStringList AlwaysEnabled = {
    QStringLiteral("actionSettings"), QStringLiteral("actionUsage"),  QStringLiteral("actionIconView"),
    QStringLiteral("actionListView"), QStringLiteral("actionAbout"),  QStringLiteral("actionQuit"),
};

// Takes the list by value, so sorting changes a copy and the caller's list keeps its order.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

bool isEnabled(const MainWindow &window, const char *actionName)
{
    return windowAction(window, actionName)->isEnabled();
}

// A command whose action is disabled in the state at hand still guards itself; this reaches
// that guard.
void forceTrigger(MainWindow &window, const char *actionName)
{
    // Enabling the action first lets trigger reach the command's own slot. The command then has to
    // see for itself that it cannot run, which is what the tests using this helper check.
    windowAction(window, actionName)->setEnabled(true);
    trigger(window, actionName);
}

// Clicks the real Up button, so a disabled button ignores the click, just as it would for a user.
void clickUp(MainWindow &window)
{
    QTest::mouseClick(window.findChild<QToolButton *>(QStringLiteral("upButton")), Qt::LeftButton);
}

// The index of the loopback interface, for an IPv6 scope id; 0 when there is none.
int loopbackIndex()
{
    // Takes the first interface flagged as loopback. The returned index only builds the "%<index>"
    // scope id of the IPv6 address rows.
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        if (interface.flags().testFlag(QNetworkInterface::IsLoopBack))
            return interface.index();
    }
    return 0;
}

// A listen on ::1 with port 0 asks the system for any free port. Success shows IPv6 loopback works
// here. The probe server closes the port again when it goes out of scope on return.
bool hasIpv6Loopback()
{
    // Port 0 means no fixed port is needed, so the check cannot fail because some port is busy.
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHostIPv6, 0);
}

} // namespace

// Each slot is a test of the real MainWindow. Dialogs are answered through m_answers, and the one
// shared proxy in m_proxy serves the cartridge image. Slots ending in _data feed rows to the slot
// of the same name.
class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before every test: it starts the shared proxy, formats its image and writes the
    // local upload payload.
    void initTestCase();
    // Runs before each test function, and before each data row of a data-driven one.
    void init();
    // Runs after each test or row and fails it when a dialog was left over or answered
    // unexpectedly.
    void cleanup();
    void cleanupTestCase();

    void startsDisconnectedInListMode();
    void buildsTheMenusToolBarAndShortcuts();
    void picksBlackOrWhiteIcons_data();
    void picksBlackOrWhiteIcons();
    void searchesTranslationsInOrder();

    void connectsAndDisconnects();
    void remoteAddressRules_data();
    void remoteAddressRules();
    void connectsToAProxyOnIpv6_data();
    void connectsToAProxyOnIpv6();
    void readsAddressesStoredByOlderVersions_data();
    void readsAddressesStoredByOlderVersions();
    void cancellingTheAddressPromptChangesNothing();
    void failingConnectionsKeepTheWindowAsItWas_data();
    void failingConnectionsKeepTheWindowAsItWas();
    void refreshNeedsAConnection();
    void destroyingAConnectedWindowRunsNoWindowCode();

    void normalisesPaths_data();
    void normalisesPaths();
    void goesUp_data();
    void goesUp();
    void upAtTheRootListsNothing();
    void missingDirectoryKeepsTheFolderOnShow();
    void noCommandMakesAFolderTheUserDidNotName_data();
    void noCommandMakesAFolderTheUserDidNotName();
    void doubleClickOpensDirectoriesOnly();

    void enablesActionsFromTheSelection_data();
    void enablesActionsFromTheSelection();
    void actionsFollowTheViewOnShow();
    void countsARowOnceWhateverCellsAreSelected();

    void createsFolders();
    void newFolderErrorsAndCancel();
    void deletesTheSelection();
    void deletesFoldersWhole_data();
    void deletesFoldersWhole();
    void deleteShowsItsProgressAndCancels();
    void failedDeleteNamesTheEntryAndRemovesNothing();
    void renamesAndMoves();
    void renameNeedsExactlyOneEntry();
    void renameErrorsAndCancel();

    void formatsTheVolume();
    void rebootsWithoutAskingAndBootloaderAsks();
    void cartridgeCommandFailuresAreShown();

    void settingsDialogOkCancelAndReset();
    void settingsSurviveANewWindow();
    void aboutAndUsageTexts();
    void checksAndRepairsTheVolume();
    void repairShowsItsPlanAndSavesFilesFirst();
    void verifyUploadsIsASetting();
    void contextMenuOffersTheEntryActions();

    void sortsByTheHeaderAndRemembersIt();
    void rowsAndIconCellsKeepTheirSize();
    void volumeEntriesTakeTheRoomOfOthers();
    void volumeEntriesAreKnownByTheirType();
    void keyboard_data();
    void keyboard();
    void volumeEntriesAskBeforeTheyMove();
    void selectionSurvivesAReload();
    void draggingOntoAFolderMovesThere();
    void capacityAtAGlance();
    void rebootAndBootloaderSayWhatHappened();
    void aLostLinkShowsDisconnected();
    void connectsAtStart();

private:
    void connectWindow(MainWindow &window);
    void makeFiles(MainWindow &window, const QStringList &remotePaths);
    QStringList shownNames(const MainWindow &window) const;
    void selectRows(QAbstractItemView *view, const QList<int> &rows);
    int rowOf(const MainWindow &window, const QString &name) const;
    // The name the Rename prompt offers: the one entry the window takes as selected.
    QString nameOfferedForRename(MainWindow &window);
    // Answers the next question with its default button, which must be No.
    void thenEnterMustMeanNo();
    // The proxy stops (its image written out), PATCH changes the image file, and WINDOW connects
    // to the proxy serving it again. False, with the reason printed, when any step failed.
    bool servePatchedImage(MainWindow &window, const std::function<bool(QFile &image)> &patch);

    // Holds flash.img, which the proxy serves, the payload file, and files the tests write, such
    // as big.bin or the saved folder; all of it is removed when the test object goes.
    QTemporaryDir m_dir;
    // One proxy for the whole run, so its port stays the same across tests. Only servePatchedImage
    // restarts it, and tests needing a different cartridge start a ProxyProcess of their own.
    ProxyProcess m_proxy;
    // Made anew in init and deleted in cleanup, so queued answers and seen dialogs never carry
    // from one test into the next.
    ModalAnswerer *m_answers = nullptr;
    // A 100-byte file of 'x'. Every upload made through makeFiles copies it, so every such entry
    // is 100 bytes long.
    QString m_localFile;
};

// The proxy is started once with a 4M image. Formatting it here through a plain RomfsDevice lets
// the first window connection find a listable volume.
void MainWindowTest::initTestCase()
{
    // Called before any window or settings object is made in this process.
    setProgramIdentity();
    QVERIFY(m_dir.isValid());
    // The image path lies inside m_dir, so a fresh blank image is made for every run.
    QVERIFY2(m_proxy.start(m_dir.filePath(QStringLiteral("flash.img")), {QStringLiteral("--size"), QStringLiteral("4M")}),
             qPrintable(m_proxy.errorText()));

    // The image starts blank; give it a volume once, as a user would with Format.
    RomfsDevice device;
    // A device of the test's own, disconnected right after formatting, so the proxy is free again
    // for the windows.
    QVERIFY2(device.connectRemote(QHostAddress::LocalHost, m_proxy.port()), qPrintable(device.lastError()));
    QString error;
    QVERIFY2(device.format(&error), qPrintable(error));
    device.disconnect();

    // 100 bytes make a file that fits one sector; later figures such as "4.0 KiB" and "100 bytes
    // (100 bytes)" follow from that size.
    m_localFile = m_dir.filePath(QStringLiteral("payload.bin"));
    QFile file(m_localFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(100, 'x'));
}

// Clearing the settings gives each test a fresh user's defaults, with no remembered address, sort
// order or ticked options from an earlier test.
void MainWindowTest::init()
{
    QSettings().clear();
    // Parented to the test object, and deleted in cleanup before the next test makes its own.
    m_answers = new ModalAnswerer(this);
}

// Both counts are checked before the answerer is deleted, so a test that queued an answer its
// dialog never used fails here.
void MainWindowTest::cleanup()
{
    // A dialog that a test left unanswered would otherwise stall the next one.
    QCOMPARE(m_answers->unexpected(), 0);
    // An answer still queued means a dialog the test expected never opened.
    QCOMPARE(m_answers->pending(), 0);
    delete m_answers;
    m_answers = nullptr;
}

void MainWindowTest::cleanupTestCase()
{
    m_proxy.stop();
}

// Connects the window as a user would and leaves it at the root of a freshly formatted volume,
// with no dialogs recorded.
void MainWindowTest::connectWindow(MainWindow &window)
{
    // The address is queued before the trigger because the prompt is modal and must find its
    // answer waiting.
    m_answers->thenType(QStringLiteral("127.0.0.1:%1").arg(m_proxy.port()));
    trigger(window, "actionConnectRemote");
    QVERIFY2(window.device().isConnected(), qPrintable(m_answers->last().text));
    // Every test starts from an empty volume.
    QString error;
    // Formatting on every connection resets the shared image, so files from earlier tests never
    // show up in later ones.
    QVERIFY2(window.device().format(&error), qPrintable(error));
    goTo(window, QStringLiteral("/"));
    // Dropping the connection prompt from the record lets each test count only its own dialogs
    // through seen().
    m_answers->clear();
}

// Patches the proxy's image file on disk and reconnects the window to it. Returns false when the
// file cannot be opened, the patch refuses, or the proxy does not start again.
bool MainWindowTest::servePatchedImage(MainWindow &window, const std::function<bool(QFile &image)> &patch)
{
    // Disconnecting first releases the proxy before it is stopped, and stopping it writes the
    // image out so the patch sees the current volume.
    window.device().disconnect();
    m_proxy.stop();
    const QString image = m_dir.filePath(QStringLiteral("flash.img"));
    {
        QFile file(image);
        if (!file.open(QIODevice::ReadWrite) || !patch(file)) {
            qWarning("cannot patch %s", qPrintable(image));
            return false;
        }
    }
    // Started without --size, so the proxy serves the existing patched image instead of a new one.
    if (!m_proxy.start(image)) {
        qWarning("%s", qPrintable(m_proxy.errorText()));
        return false;
    }
    // The restarted proxy may listen on another port, so the address is built from its port again.
    m_answers->thenType(QStringLiteral("127.0.0.1:%1").arg(m_proxy.port()));
    trigger(window, "actionConnectRemote");
    return window.device().isConnected();
}

// Uploads the one local payload to every remote path, then refreshes so the model lists the new
// entries. Paths such as /one/z are uploaded without making /one first, and the tests then find
// /one in the root.
void MainWindowTest::makeFiles(MainWindow &window, const QStringList &remotePaths)
{
    for (const QString &path : remotePaths) {
        QString error;
        // Any failed upload fails the calling test with the device's error text.
        QVERIFY2(window.device().uploadFile(m_localFile, path, false, -1, &error), qPrintable(error));
    }
    // Without this refresh the window's model would still show the listing taken before the
    // uploads.
    trigger(window, "actionRefresh");
}

// Names the window lists, sorted, leaving out the three entries a formatted root always holds.
// Tests can then compare only the entries they made themselves.
QStringList MainWindowTest::shownNames(const MainWindow &window) const
{
    // A formatted root always holds the volume's own three entries; they are left out here.
    static const QStringList reserved = {QStringLiteral("firmware"), QStringLiteral("flashlist"),
                                         QStringLiteral("flashmap")};
    // Reads the model, not the sorted view, so the view's sort order does not matter here.
    const RomfsModel *model = windowModel(window);
    QStringList names;
    for (int row = 0; row < model->rowCount(); ++row) {
        const RomfsEntry entry = model->entryAt(row);
        // An entry is dropped only when both hold: it sits in the root and has a reserved name. So
        // "/firmware" is dropped, while "/games/firmware" is kept, and so is "/a".
        if (entry.path != QLatin1Char('/') + entry.name || !reserved.contains(entry.name))
            names << entry.name;
    }
    names.sort();
    return names;
}

// Replaces the selection of VIEW with the given model rows. An empty list leaves nothing selected.
void MainWindowTest::selectRows(QAbstractItemView *view, const QList<int> &rows)
{
    auto *selection = view->selectionModel();
    selection->clearSelection();
    // With row selection the whole row is selected; otherwise only one cell is, which is the case
    // countsARowOnceWhateverCellsAreSelected builds on.
    const auto flags = view->selectionBehavior() == QAbstractItemView::SelectRows
                           ? QItemSelectionModel::Select | QItemSelectionModel::Rows
                           : QItemSelectionModel::Select;
    // Takes the MainWindow from the view's top-level widget, so it must be called on a view that
    // belongs to one.
    const auto *window = qobject_cast<const MainWindow *>(view->window());
    for (int row : rows)
        selection->select(shownIndex(*window, row), flags);
}

// Finds a name in model order. It gives -1 when the name is not listed.
int MainWindowTest::rowOf(const MainWindow &window, const QString &name) const
{
    const RomfsModel *model = windowModel(window);
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->entryAt(row).name == name)
            return row;
    }
    // Tests hand this result on to shownIndex and selectRows, so a misspelt name does not fail
    // right here.
    return -1;
}

// Opens Rename and cancels it. The value the prompt showed is the name the window took as the one
// selected entry.
QString MainWindowTest::nameOfferedForRename(MainWindow &window)
{
    // Queued before the trigger, for the same reason as in connectWindow: the prompt is modal.
    m_answers->thenCancel();
    trigger(window, "actionRename");
    return m_answers->last().value;
}

// The tests read a false return from this handler as unexpected() becoming nonzero. That is how a
// question whose default button is not No shows up.
void MainWindowTest::thenEnterMustMeanNo()
{
    m_answers->then([](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        // Any dialog that is not a QMessageBox, has no default button, or defaults to something
        // other than No is refused.
        if (!box || !box->defaultButton() || box->standardButton(box->defaultButton()) != QMessageBox::No)
            return false;
        box->defaultButton()->click();
        return true;
    });
}

// ---- Start state, form and icons ----

void MainWindowTest::startsDisconnectedInListMode()
{
    // A window that has not connected: only the connect actions and the six that need no cartridge
    // are on, and the list view is current.
    MainWindow window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Flashkeep"));
    QCOMPARE(statusText(window), QStringLiteral("Disconnected"));
    QVERIFY(pathField(window)->isReadOnly());
    QVERIFY(window.findChild<QWidget *>(QStringLiteral("capacityWidget"))->isHidden());
    QCOMPARE(currentView(window), static_cast<QAbstractItemView *>(listView(window)));
    QVERIFY(isEnabled(window, "actionListView"));
    QVERIFY(windowAction(window, "actionListView")->isChecked());
    QVERIFY(!windowAction(window, "actionIconView")->isChecked());
    // Sorting both sides compares the two lists as sets.
    QCOMPARE(sorted(enabledActions(window)),
             sorted(AlwaysEnabled + QStringList{QStringLiteral("actionConnectUsb"), QStringLiteral("actionConnectRemote")}));
    QCOMPARE(pathField(window)->text(), QStringLiteral("/"));
    QCOMPARE(pathField(window)->placeholderText(), QStringLiteral("/"));
    QVERIFY(progressBar(window)->isHidden());
    QVERIFY(cancelButton(window)->isHidden());
    QCOMPARE(windowModel(window)->rowCount(), 0);
    QVERIFY(!window.findChild<QToolButton *>(QStringLiteral("upButton"))->isEnabled());
}

// Checks the menus, toolbar and shortcuts as text, so a renamed entry, a moved entry or a moved
// separator all fail here.
void MainWindowTest::buildsTheMenusToolBarAndShortcuts()
{
    MainWindow window;
    const auto *menuBar = window.menuBar();
    QCOMPARE(actionTexts(menuBar->actions()),
             (QStringList{"&File", "&Edit", "&Tools", "&View", "&Help"}));
    // Finds each menu by its object name and returns its actions in display order.
    const auto menu = [&](const char *name) { return window.findChild<QMenu *>(QString::fromLatin1(name))->actions(); };
    QCOMPARE(actionTexts(menu("menuFile")),
             (QStringList{"Connect USB", "Connect Remote", "Disconnect", "|", "Mount as Folder…", "|", "Reboot",
                          "Bootloader", "|", "Quit"}));
    QCOMPARE(actionTexts(menu("menuEdit")),
             (QStringList{"Refresh", "Upload", "Upload Folder…", "Download", "New Folder", "Rename", "Delete", "|",
                          "Properties"}));
    QCOMPARE(actionTexts(menu("menuTools")), (QStringList{"Format", "Check Volume…", "Settings…"}));
    // One ellipsis character throughout.
    for (const QAction *action : window.findChildren<QAction *>())
        QVERIFY2(!action->text().contains(QStringLiteral("...")), qPrintable(action->text()));
    QCOMPARE(actionTexts(menu("menuView")), (QStringList{"Icon View", "List View"}));
    QCOMPARE(actionTexts(menu("menuHelp")), (QStringList{"How to Use", "About"}));

    auto *toolBar = window.findChild<QToolBar *>(QStringLiteral("toolBar"));
    QCOMPARE(toolBar->windowTitle(), QStringLiteral("Main Toolbar"));
    QVERIFY(!toolBar->isMovable());
    QCOMPARE(actionTexts(toolBar->actions()),
             (QStringList{"Connect USB", "Connect Remote", "Disconnect", "|", "Refresh", "Upload", "Upload Folder…",
                          "Download", "New Folder", "Rename", "Delete", "|", "Icon View", "List View"}));

    // Standard keys such as Open and Save are compared as QKeySequence::StandardKey, so the
    // expected key follows the platform.
    const auto shortcut = [&](const char *name) { return windowAction(window, name)->shortcut(); };
    QCOMPARE(shortcut("actionRefresh"), QKeySequence(QStringLiteral("F5")));
    QCOMPARE(shortcut("actionDelete"), QKeySequence(QStringLiteral("Del")));
    QCOMPARE(shortcut("actionQuit"), QKeySequence(QStringLiteral("Ctrl+Q")));
    QCOMPARE(shortcut("actionRename"), QKeySequence(QStringLiteral("F2")));
    QCOMPARE(shortcut("actionUpload"), QKeySequence(QKeySequence::Open));
    QCOMPARE(shortcut("actionUploadFolder"), QKeySequence(QStringLiteral("Ctrl+Shift+O")));
    QCOMPARE(shortcut("actionDownload"), QKeySequence(QKeySequence::Save));
    QCOMPARE(shortcut("actionNewFolder"), QKeySequence(QStringLiteral("Ctrl+Shift+N")));
    QCOMPARE(shortcut("actionProperties"), QKeySequence(QStringLiteral("Alt+Return")));

    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("pathLabel"))->text(), QStringLiteral("Path:"));
    QCOMPARE(window.findChild<QToolButton *>(QStringLiteral("upButton"))->text(), QStringLiteral("Up"));
    QCOMPARE(iconView(window)->viewMode(), QListView::IconMode);
    QCOMPARE(iconView(window)->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(listView(window)->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(cancelButton(window)->text(), QStringLiteral("Cancel"));
}

// Lightness 128 still counts as a light theme and 129 as dark. Each row checks one side of that
// boundary.
void MainWindowTest::picksBlackOrWhiteIcons_data()
{
    QTest::addColumn<int>("lightness");
    QTest::addColumn<QRgb>("strokeColour");
    // With WindowText at lightness 128, strokes must be black (0,0,0); at 129 they must be white
    // (255,255,255).
    QTest::newRow("lightness 128 is a light theme") << 128 << qRgb(0, 0, 0);
    QTest::newRow("lightness 129 is a dark theme") << 129 << qRgb(255, 255, 255);
}

// Builds a window under a palette with the given text lightness and checks that its icons are
// drawn in the matching stroke colour.
void MainWindowTest::picksBlackOrWhiteIcons()
{
    QFETCH(int, lightness);
    QFETCH(QRgb, strokeColour);

    // The application palette is changed only for the window's construction, and put back right
    // after, so later tests see the original one.
    const QPalette original = QApplication::palette();
    QPalette palette = original;
    palette.setColor(QPalette::WindowText, QColor::fromHsl(0, 0, lightness));
    QApplication::setPalette(palette);
    // Icons are chosen while the window is built, so the palette in force at this point decides
    // black or white.
    MainWindow window;
    // Putting the palette back before the icons are drawn shows that the choice made at
    // construction sticks.
    QApplication::setPalette(original);

    // The pictures were looked up once, at construction, and are drawn in the chosen colour.
    const QList<QIcon> icons = {windowAction(window, "actionUpload")->icon(),
                                windowAction(window, "actionIconView")->icon(),
                                window.findChild<QToolButton *>(QStringLiteral("upButton"))->icon()};
    for (const QIcon &icon : icons) {
        // Converting to ARGB32 gives qAlpha and qRed a known pixel layout, whatever format the
        // pixmap uses.
        const QImage image = icon.pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32);
        QVERIFY(!image.isNull());
        int strokes = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                // Only fully opaque pixels are checked. Antialiased edges blend into the
                // background and would not match the stroke colour exactly.
                if (qAlpha(pixel) == 255) {
                    QCOMPARE(qRgb(qRed(pixel), qGreen(pixel), qBlue(pixel)), strokeColour);
                    ++strokes;
                }
            }
        }
        QVERIFY(strokes > 0);
    }
}

// The search order for translations: the executable's folder, a translations folder beside it if
// one exists, the working directory, then the built-in resources.
void MainWindowTest::searchesTranslationsInOrder()
{
    const QString executableDirectory = QCoreApplication::applicationDirPath();
    const QString beside = QDir(executableDirectory).filePath(QStringLiteral("translations"));
    // Removes any folder a previous run left behind, so the first comparison starts without it.
    QDir(beside).removeRecursively();
    QCOMPARE(translationSearchPaths(),
             (QStringList{executableDirectory, QDir::currentPath(), QStringLiteral(":/translations")}));

    // With the folder present, it is searched second, straight after the executable's folder.
    QVERIFY(QDir().mkpath(beside));
    const QStringList withFolder = translationSearchPaths();
    // Removed before the comparison, so a failing QCOMPARE still leaves no folder behind.
    QDir(beside).removeRecursively();
    QCOMPARE(withFolder,
             (QStringList{executableDirectory, QDir(beside).absolutePath(), QDir::currentPath(),
                          QStringLiteral(":/translations")}));
}

// ---- Connection ----

void MainWindowTest::connectsAndDisconnects()
{
    // Connects, checks the status line and the actions, then disconnects and reconnects. The
    // window should come back to the folder it showed before.
    MainWindow window;
    m_answers->thenType(QStringLiteral("127.0.0.1:%1").arg(m_proxy.port()));
    trigger(window, "actionConnectRemote");
    const SeenDialog prompt = m_answers->seen().value(0);
    QCOMPARE(prompt.title, QStringLiteral("Remote Address"));
    QCOMPARE(prompt.text, QStringLiteral("Enter host and port (host:port):"));
    QCOMPARE(prompt.value, QStringLiteral("127.0.0.1:6464"));
    QVERIFY(window.device().isConnected());
    QCOMPARE(QSettings().value(QStringLiteral("lastRemoteAddress")).toString(),
             QStringLiteral("127.0.0.1:%1").arg(m_proxy.port()));

    QString error;
    QVERIFY(window.device().format(&error));
    QVERIFY(window.device().makeDirectory(QStringLiteral("/games"), &error));
    goTo(window, QStringLiteral("/games"));
    makeFiles(window, {QStringLiteral("/games/a.bin")});
    QCOMPARE(shownNames(window), QStringList{QStringLiteral("a.bin")});

    // Firmware 1.3 from the cartridge, free space as the volume counts it.
    const quint64 freeBytes = window.device().freeSpace();
    QVERIFY(freeBytes > 0);
    QCOMPARE(statusText(window), QStringLiteral("FW 1.3 | Free %1 bytes").arg(freeBytes));
    // Connected with nothing selected: Open, Download, Delete and Rename stay off, since they need
    // a selection.
    QCOMPARE(sorted(enabledActions(window)),
             sorted(AlwaysEnabled + QStringList{"actionDisconnect", "actionRefresh", "actionUpload",
                                                "actionUploadFolder", "actionNewFolder",
                                                "actionFormat", "actionReboot", "actionBootloader"}));
    auto *up = window.findChild<QToolButton *>(QStringLiteral("upButton"));
    QVERIFY(up->isEnabled());

    // The path field keeps /games after the disconnect, and the next connection lists that folder
    // again.
    trigger(window, "actionDisconnect");
    // Nothing to go up in without a cartridge.
    QVERIFY(!up->isEnabled());
    QVERIFY(!window.device().isConnected());
    QCOMPARE(windowModel(window)->rowCount(), 0);
    QCOMPARE(statusText(window), QStringLiteral("Disconnected"));
    QCOMPARE(sorted(enabledActions(window)),
             sorted(AlwaysEnabled + QStringList{"actionConnectUsb", "actionConnectRemote"}));
    QCOMPARE(pathField(window)->text(), QStringLiteral("/games"));

    // The next connection lists the directory shown before, and offers the last address.
    m_answers->thenType(QStringLiteral("127.0.0.1:%1").arg(m_proxy.port()));
    // The prompt is answered and shown with the address saved at the first connection.
    trigger(window, "actionConnectRemote");
    QCOMPARE(m_answers->last().value, QStringLiteral("127.0.0.1:%1").arg(m_proxy.port()));
    QCOMPARE(shownNames(window), QStringList{QStringLiteral("a.bin")});
}

// Each row gives what is typed, the error text expected (empty when validation passes), and the
// address expected to be saved (empty when nothing connects).
void MainWindowTest::remoteAddressRules_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("message");    // empty: connects
    QTest::addColumn<QString>("remembered"); // the saved address after a connection

    // The data function runs after initTestCase, so the shared proxy's port is already known here.
    const QString port = QString::number(m_proxy.port());
    const QString format = QStringLiteral("Address must be in host:port format.");
    const QString hostOrPort = QStringLiteral("Invalid host or port.");
    const QString address = QStringLiteral("Invalid IP address.");
    // A valid address that connects is saved exactly as shown in the remembered column, with outer
    // blanks trimmed.
    QTest::newRow("IPv4") << "127.0.0.1:" + port << QString() << "127.0.0.1:" + port;
    QTest::newRow("blanks around the answer") << "  127.0.0.1:" + port + "  " << QString() << "127.0.0.1:" + port;
    QTest::newRow("host name") << "localhost:" + port << QString() << "localhost:" + port;
    QTest::newRow("port 65535 is a port") << "127.0.0.1:65535" << QString() << QString();
    QTest::newRow("no port") << "127.0.0.1" << format << QString();
    // Without brackets, an IPv6 address with a port has more than one colon and gets the format
    // message, not the host message.
    QTest::newRow("IPv6 without brackets") << "::1:6464" << format << QString();
    QTest::newRow("port 0") << "127.0.0.1:0" << hostOrPort << QString();
    QTest::newRow("port 65536") << "127.0.0.1:65536" << hostOrPort << QString();
    // 4294967297 is 2^32 + 1. If read into 32 bits it would wrap to port 1, so this row checks
    // that the whole number is judged and refused.
    QTest::newRow("port beyond 32 bits") << "127.0.0.1:4294967297" << hostOrPort << QString();
    QTest::newRow("negative port") << "127.0.0.1:-1" << hostOrPort << QString();
    QTest::newRow("port not a number") << "127.0.0.1:http" << hostOrPort << QString();
    QTest::newRow("colon last") << "127.0.0.1:" << hostOrPort << QString();
    QTest::newRow("blank after the colon") << "127.0.0.1: " + port << hostOrPort << QString();
    // The port is judged before the host: a good port with an empty host gives the IP address
    // message.
    QTest::newRow("colon first") << ":" + port << address << QString();
    QTest::newRow("blank before the colon") << "127.0.0.1 :" + port << address << QString();
    QTest::newRow("IPv4 out of range") << "300.1.1.1:" + port << address << QString();
    QTest::newRow("IPv4 in brackets") << "[127.0.0.1]:" + port << address << QString();
    QTest::newRow("not IPv6 in brackets") << "[::g]:" + port << address << QString();
    QTest::newRow("not a host name") << "-cart:" + port << address << QString();
}

// Types one answer into the address prompt and checks whether it connects, what error is shown,
// and what is saved.
void MainWindowTest::remoteAddressRules()
{
    QFETCH(QString, answer);
    QFETCH(QString, message);
    QFETCH(QString, remembered);

    MainWindow window;
    m_answers->thenType(answer);
    // Port 65535 passes the rules; nothing listens there, so the connection itself fails.
    const bool connects = !remembered.isEmpty();
    // Each failing row sees a second dialog: an error box answered with OK.
    if (!connects)
        m_answers->thenPress(QMessageBox::Ok);
    trigger(window, "actionConnectRemote");
    // QTRY waits until the queued answers have been used, since the error box may open after
    // trigger returns.
    QTRY_COMPARE(m_answers->pending(), 0);

    // One dialog (the prompt) when it connects, two (prompt and error box) when it does not.
    QCOMPARE(m_answers->seen().size(), connects ? 1 : 2);
    QCOMPARE(window.device().isConnected(), connects);
    if (connects) {
        QCOMPARE(QSettings().value(QStringLiteral("lastRemoteAddress")).toString(), remembered);
        // The next prompt offers it.
        m_answers->thenCancel();
        // After the disconnect the next prompt gets the queued cancel, so this test only reads the
        // address offered and makes no new connection.
        trigger(window, "actionDisconnect");
        trigger(window, "actionConnectRemote");
        QCOMPARE(m_answers->last().value, remembered);
        return;
    }
    QCOMPARE(m_answers->last().title, QStringLiteral("Error"));
    if (message.isEmpty()) {
        // In plain words; what the link said is in the details.
        QVERIFY2(m_answers->last().text.startsWith(QStringLiteral("Could not connect to the cartridge at ")),
                 qPrintable(m_answers->last().text));
        QCOMPARE(m_answers->last().details, window.device().lastError());
    } else
        QCOMPARE(m_answers->last().text, message);
    QVERIFY(!QSettings().contains(QStringLiteral("lastRemoteAddress")));
}

void MainWindowTest::connectsToAProxyOnIpv6_data()
{
    QTest::addColumn<QString>("host");
    QTest::newRow("loopback") << "::1";
    // Stored with "%1:%2".arg() this scope id would have been taken for a placeholder.
    QTest::newRow("loopback with a scope id") << QStringLiteral("::1%") + QString::number(loopbackIndex());
}

// Starts a proxy of its own listening on ::1 and connects to it through a bracketed address, with
// and without a scope id. It is skipped where the machine has no IPv6 loopback.
void MainWindowTest::connectsToAProxyOnIpv6()
{
    QFETCH(QString, host);
    // Checked after QFETCH, so each data row is skipped on its own.
    if (!hasIpv6Loopback())
        QSKIP("this machine has no IPv6 loopback");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ProxyProcess proxy;
    // "[::1]:0" makes the proxy pick a free port on the IPv6 loopback. The 2M image is new and
    // blank.
    QVERIFY2(proxy.start(dir.filePath(QStringLiteral("flash.img")),
                         {QStringLiteral("--size"), QStringLiteral("2M"), QStringLiteral("--listen"),
                          QStringLiteral("[::1]:0")}),
             qPrintable(proxy.errorText()));

    // As the proxy itself prints it.
    const QString address = QLatin1Char('[') + host + QStringLiteral("]:") + QString::number(proxy.port());
    // The address typed is the one expected to come back in the settings and in the next prompt,
    // brackets included.
    MainWindow window;
    m_answers->thenType(address);
    // The image is not formatted, so listing its root fails; the error box gets OK while the
    // connection stays up.
    m_answers->thenPress(QMessageBox::Ok); // the blank flash's listing fails; the connection stays
    trigger(window, "actionConnectRemote");
    QTRY_COMPARE(m_answers->pending(), 0);
    QVERIFY2(window.device().isConnected(), qPrintable(m_answers->last().text));
    QVERIFY(statusText(window).startsWith(QStringLiteral("FW 1.3 | Free ")));
    QCOMPARE(QSettings().value(QStringLiteral("lastRemoteAddress")).toString(), address);

    trigger(window, "actionDisconnect");
    m_answers->thenCancel();
    trigger(window, "actionConnectRemote");
    QCOMPARE(m_answers->last().value, address);
}

// Addresses found in the settings are offered in the prompt. An IPv6 address with a trailing port
// gets brackets; anything not recognised that way is offered unchanged.
void MainWindowTest::readsAddressesStoredByOlderVersions_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("offered");
    // "::1:6464" is split at its last colon into host ::1 and port 6464, and offered as
    // "[::1]:6464".
    QTest::newRow("IPv6 without brackets") << "::1:6464" << "[::1]:6464";
    QTest::newRow("scoped IPv6 without brackets") << "fe80::1%eth0:6464" << "[fe80::1%eth0]:6464";
    QTest::newRow("IPv6 in brackets") << "[::1]:6464" << "[::1]:6464";
    QTest::newRow("IPv4") << "10.0.0.7:7000" << "10.0.0.7:7000";
    QTest::newRow("host name") << "cartridge.local:6464" << "cartridge.local:6464";
    // "135609" has more than four hex digits, so "::135609" is no IPv6 address and the value is
    // offered exactly as stored.
    QTest::newRow("a scope id eaten by an old fault") << "::135609:%2" << "::135609:%2";
    QTest::newRow("IPv6 without a port") << "fe80::1" << "fe80::1";
    // With no colon there is no port to split off, so the text comes back as it was.
    QTest::newRow("no address at all") << "cartridge" << "cartridge";
}

// Puts one stored value in place before the window is built, then reads what the prompt offers and
// cancels it.
void MainWindowTest::readsAddressesStoredByOlderVersions()
{
    QFETCH(QString, stored);
    QFETCH(QString, offered);
    // Written before the window exists, since the window reads the stored address from the
    // settings.
    QSettings().setValue(QStringLiteral("lastRemoteAddress"), stored);
    MainWindow window;
    m_answers->thenCancel();
    trigger(window, "actionConnectRemote");
    QCOMPARE(m_answers->last().value, offered);
}

// A cancelled prompt and an answer of blanks both end without an error box, a connection or any
// change to the status line.
void MainWindowTest::cancellingTheAddressPromptChangesNothing()
{
    MainWindow window;
    // Attempt 0 cancels the prompt and attempt 1 types three blanks. The blanks are trimmed to
    // nothing and handled like the cancel.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt == 0)
            m_answers->thenCancel();
        else
            m_answers->thenType(QStringLiteral("   "));
        trigger(window, "actionConnectRemote");
        QTRY_COMPARE(m_answers->pending(), 0);
    }
    QCOMPARE(m_answers->seen().size(), 2); // the two prompts, no message
    QVERIFY(!window.device().isConnected());
    QCOMPARE(statusText(window), QStringLiteral("Disconnected"));
}

// One row fails over the network with nothing listening, the other over USB with no cartridge
// attached.
void MainWindowTest::failingConnectionsKeepTheWindowAsItWas_data()
{
    QTest::addColumn<bool>("usb");
    QTest::newRow("proxy not listening") << false;
    QTest::newRow("no cartridge on USB") << true;
}

// A failed connection shows one error box and leaves everything as before: actions, path, settings
// and model.
void MainWindowTest::failingConnectionsKeepTheWindowAsItWas()
{
    QFETCH(bool, usb);

    MainWindow window;
    // Counts model resets, so any listing attempt during the failed connection would show as a
    // nonzero count.
    QSignalSpy listings(windowModel(window), &QAbstractItemModel::modelReset);
    // Compared unsorted at the end, since both lists come from the same enabledActions order.
    const QStringList enabledBefore = enabledActions(window);

    QString address;
    if (!usb) {
        // A port that was free a moment ago: nothing listens there.
        QTcpServer probe;
        // Binding to port 0 gets a free port from the system; closing the probe leaves that port
        // with nothing listening on it.
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 freePort = probe.serverPort();
        probe.close();
        address = QStringLiteral("127.0.0.1:%1").arg(freePort);
        m_answers->thenType(address);
    }
    // The error box is answered whether the failure came over the network or over USB.
    m_answers->thenPress(QMessageBox::Ok);
    trigger(window, usb ? "actionConnectUsb" : "actionConnectRemote");
    QTRY_COMPARE(m_answers->pending(), 0);

    QVERIFY(!window.device().isConnected());
    QCOMPARE(m_answers->last().title, QStringLiteral("Error"));
    QCOMPARE(m_answers->last().text, usb ? QStringLiteral("Could not connect to the cartridge over USB.")
                                         : QStringLiteral("Could not connect to the cartridge at %1.").arg(address));
    QCOMPARE(m_answers->last().details, window.device().lastError());
    // No listing was tried, since the connection never came up.
    QCOMPARE(listings.count(), 0);
    // The actions the window had before the attempt are the ones it has after.
    QCOMPARE(enabledActions(window), enabledBefore);
    QVERIFY(!QSettings().contains(QStringLiteral("lastRemoteAddress")));
    QCOMPARE(pathField(window)->text(), QStringLiteral("/"));
}

// Refresh is off while disconnected. Forcing it on reaches the command's own check, which answers
// with an Info box.
void MainWindowTest::refreshNeedsAConnection()
{
    MainWindow window;
    m_answers->thenPress(QMessageBox::Ok);
    // A plain trigger would do nothing on a disabled action, so the guard would never run.
    forceTrigger(window, "actionRefresh");
    QTRY_COMPARE(m_answers->pending(), 0);
    QCOMPARE(m_answers->last().title, QStringLiteral("Info"));
    QCOMPARE(m_answers->last().text, QStringLiteral("Please connect to a device first."));
}

// Destroys a connected window and checks that the disconnection it causes runs no window code, and
// that the proxy is free for the next client.
void MainWindowTest::destroyingAConnectedWindowRunsNoWindowCode()
{
    auto window = std::make_unique<MainWindow>();
    connectWindow(*window);
    // While connected, Connect USB is off. Switching it on during destruction would emit
    // QAction::changed.
    QAction *connectUsb = windowAction(*window, "actionConnectUsb");
    QVERIFY(!connectUsb->isEnabled());
    // The device reports its disconnection as the window goes; were the window still listening,
    // its half-destroyed self would switch the connect actions back on.
    int changes = 0;
    // The lambda counts by reference into the local. The action is destroyed with the window, so
    // the connection goes with it.
    connect(connectUsb, &QAction::changed, this, [&] { ++changes; });
    // Destroys the window here while the counter is still watched.
    window.reset();
    QCOMPARE(changes, 0);

    // The connection was closed: the proxy takes the next client.
    RomfsDevice next;
    // The proxy accepts a new client, so the window's connection was closed when it was destroyed.
    QVERIFY2(next.connectRemote(QStringLiteral("127.0.0.1"), m_proxy.port()), qPrintable(next.lastError()));
}

// ---- Navigation ----

void MainWindowTest::normalisesPaths_data()
{
    // Each row gives what is typed into the path field and the path the field then shows.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("path");
    QTest::newRow("empty") << "" << "/";
    QTest::newRow("root") << "/" << "/";
    QTest::newRow("no leading slash") << "games" << "/games";
    QTest::newRow("trailing slash") << "/games/" << "/games";
    // Only one trailing slash is removed: "/games//" becomes "/games/".
    QTest::newRow("only one trailing slash goes") << "/games//" << "/games/";
    QTest::newRow("nothing else is touched") << "/a/./b/../ c" << "/a/./b/../ c";
}

// Works without a connection: the path changes, nothing is listed, and no dialog opens.
void MainWindowTest::normalisesPaths()
{
    QFETCH(QString, typed);
    QFETCH(QString, path);
    // No device is connected, so the path change raises no listing error; the seen() count below
    // checks that.
    MainWindow window; // not connected: the path changes, nothing is listed, nothing is shown
    goTo(window, typed);
    QCOMPARE(pathField(window)->text(), path);
    QCOMPARE(m_answers->seen().size(), 0);
}

// Each row gives where Up is clicked from and where the field ends up.
void MainWindowTest::goesUp_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("two levels") << "/games/sub" << "/games";
    QTest::newRow("one level") << "/games" << "/";
    QTest::newRow("root") << "/" << "/";
    // goTo("/games//") leaves "/games/" in the field, as normalisesPaths shows, and Up from there
    // reaches "/", not "/games".
    QTest::newRow("trailing slash kept by the field") << "/games//" << "/";
}

// Makes /games/sub, goes to the row's starting path, clicks Up, and waits for the listing before
// reading the field.
void MainWindowTest::goesUp()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    MainWindow window;
    connectWindow(window);
    QString error;
    // makeDirectory creates /games and /games/sub in one call, since only /games/sub is named.
    QVERIFY2(window.device().makeDirectory(QStringLiteral("/games/sub"), &error), qPrintable(error));
    goTo(window, from);
    clickUp(window);
    waitUntilIdle(window);
    QCOMPARE(pathField(window)->text(), to);
}

// At the root Up has nowhere to go, so no listing starts.
void MainWindowTest::upAtTheRootListsNothing()
{
    MainWindow window;
    connectWindow(window);
    // Any listing Up started would reset the model and raise this count.
    QSignalSpy listings(windowModel(window), &QAbstractItemModel::modelReset);
    clickUp(window);
    QCOMPARE(listings.count(), 0);
    QCOMPARE(pathField(window)->text(), QStringLiteral("/"));
}

// Going to a missing folder shows an error and keeps both the field and the listing at the folder
// on show.
void MainWindowTest::missingDirectoryKeepsTheFolderOnShow()
{
    MainWindow window;
    connectWindow(window);
    QString error;
    // Makes /games and its inner folder in one call, so /games has exactly one entry to show.
    QVERIFY(window.device().makeDirectory(QStringLiteral("/games/inner"), &error));
    goTo(window, QStringLiteral("/games"));
    QCOMPARE(shownNames(window), QStringList{QStringLiteral("inner")});

    // The field goes back to the folder on show, whose entries stay: nothing can be made in a
    // folder that does not exist.
    m_answers->thenPress(QMessageBox::Ok);
    // /games/missing is a folder that was never made.
    goTo(window, QStringLiteral("/games/missing"));
    QTRY_COMPARE(m_answers->pending(), 0);
    QCOMPARE(m_answers->last().title, QStringLiteral("Error"));
    QCOMPARE(m_answers->last().text, QStringLiteral("There is no folder /games/missing on the cartridge."));
    QVERIFY2(m_answers->last().details.startsWith(QStringLiteral("Cannot open /games/missing: ")),
             qPrintable(m_answers->last().details));
    // The field is put back to the folder still listed, not left at the path typed.
    QCOMPARE(pathField(window)->text(), QStringLiteral("/games"));
    QCOMPARE(shownNames(window), QStringList{QStringLiteral("inner")});

    // Up starts from the folder on show.
    clickUp(window);
    // waitUntilIdle returns whether the window became idle, so a listing that never ends fails
    // here.
    QVERIFY(waitUntilIdle(window));
    QCOMPARE(pathField(window)->text(), QStringLiteral("/"));
    QCOMPARE(shownNames(window), QStringList{QStringLiteral("games")});
}

// The rows pair how the window came to a folder that cannot be opened with the command run next,
// the error text that command shows, and the names left in the root.
void MainWindowTest::noCommandMakesAFolderTheUserDidNotName_data()
{
    // How the window came to a folder that cannot be opened.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("command");
    // The error box the command shows (empty for none), and the root's names afterwards.
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("root");

    // The error text for the two rows where /gone was removed while the window still showed it.
    const QString gone = QStringLiteral("There is no folder /gone on the cartridge.");
    // The typed path never opened, so the window stayed at the root and "made" appears there with
    // no error box.
    QTest::newRow("a mistyped path, then New Folder") << "typed" << "new folder" << "" << QStringList{"made"};
    // The folder on show is gone: New Folder shows the error and makes nothing, so the root stays
    // empty.
    QTest::newRow("the folder on show removed elsewhere, then New Folder")
        << "removed" << "new folder" << gone << QStringList{};
    QTest::newRow("the folder on show removed elsewhere, then Upload") << "removed" << "upload" << gone << QStringList{};
    // A reconnection lists the root when the old folder is gone, so New Folder works there without
    // an error.
    QTest::newRow("the folder on show removed while disconnected, then New Folder")
        << "reconnected" << "new folder" << "" << QStringList{"made"};
}

// A path that cannot be opened leaves the window in a folder that is there; New Folder and
// Upload make nothing but what the user named.
void MainWindowTest::noCommandMakesAFolderTheUserDidNotName()
{
    // Sets up the row's situation, runs the row's command, and checks that the volume holds only
    // what the user named.
    QFETCH(QString, how);
    QFETCH(QString, command);
    QFETCH(QString, error);
    QFETCH(QStringList, root);

    MainWindow window;
    connectWindow(window);
    QString failure;
    // The typed path has no leading slash, so the error names it with one put in front.
    if (how == QLatin1String("typed")) {
        m_answers->thenPress(QMessageBox::Ok);
        // A path that could be read as quoted file names. It must stay a single folder name, which
        // the error text below confirms.
        goTo(window, QStringLiteral("\"0new.bin\" \"c.bin\""));
        QTRY_COMPARE(m_answers->pending(), 0);
        QCOMPARE(m_answers->last().text, QStringLiteral("There is no folder /\"0new.bin\" \"c.bin\" on the cartridge."));
    } else {
        QVERIFY2(window.device().makeDirectory(QStringLiteral("/gone"), &failure), qPrintable(failure));
        goTo(window, QStringLiteral("/gone"));
        QCOMPARE(pathField(window)->text(), QStringLiteral("/gone"));
        // Removed through the window's own device, while the window still shows /gone.
        if (how == QLatin1String("removed")) {
            QVERIFY2(window.device().removeEntries({QStringLiteral("/gone")}, &failure), qPrintable(failure));
        } else {
            // Removed through a second connection while the window is disconnected. The window
            // learns of it only on reconnecting.
            trigger(window, "actionDisconnect");
            QVERIFY(!window.device().isConnected());
            RomfsDevice elsewhere;
            QVERIFY2(elsewhere.connectRemote(QHostAddress::LocalHost, m_proxy.port()), qPrintable(elsewhere.lastError()));
            QVERIFY2(elsewhere.removeEntries({QStringLiteral("/gone")}, &failure), qPrintable(failure));
            elsewhere.disconnect();
            // The folder shown before is not there: the window opens the root, and says nothing.
            m_answers->thenType(QStringLiteral("127.0.0.1:%1").arg(m_proxy.port()));
            trigger(window, "actionConnectRemote");
            QVERIFY(window.device().isConnected());
        }
    }
    // In the "removed" case the field still reads /gone here, because the window has not listed
    // anything since.
    if (how != QLatin1String("removed"))
        QCOMPARE(pathField(window)->text(), QStringLiteral("/"));
    // Forgets the dialogs of the setup, so the checks below count only those of the command.
    m_answers->clear();

    // The folder name is always typed. An OK is queued only for the rows that expect an error box.
    if (command == QLatin1String("new folder")) {
        m_answers->thenType(QStringLiteral("made"));
        if (!error.isEmpty())
            m_answers->thenPress(QMessageBox::Ok);
        trigger(window, "actionNewFolder");
    } else {
        // The file dialog is answered with the payload's folder and file name, then OK for the
        // error box.
        m_answers->thenChooseFiles(QFileInfo(m_localFile).absolutePath(), {QFileInfo(m_localFile).fileName()});
        m_answers->thenPress(QMessageBox::Ok);
        trigger(window, "actionUpload");
    }
    // Waits until every queued answer has been used, since error boxes may open after trigger
    // returns.
    QTRY_COMPARE(m_answers->pending(), 0);
    if (error.isEmpty()) {
        // Without an error, the only dialog is the one the command itself opened.
        QCOMPARE(m_answers->seen().size(), 1);
    } else {
        QCOMPARE(m_answers->last().title, QStringLiteral("Error"));
        QCOMPARE(m_answers->last().text, error);
    }
    // The window goes to a folder that is there, and the volume holds only what was named.
    QTRY_COMPARE(pathField(window)->text(), QStringLiteral("/"));
    // Waits for the listing the window starts on its way back to the root.
    QVERIFY(waitUntilIdle(window));
    QCOMPARE(shownNames(window), root);
    VolumeUsage usage;
    // Counted from the volume itself, not the window, so a folder made but not shown would still
    // fail the check.
    QVERIFY2(window.device().volumeUsage(&usage, &failure), qPrintable(failure));
    // Folders in use must equal the names in the root: one for "made", none for the error rows.
    QCOMPARE(usage.foldersTotal - usage.foldersFree, int(root.size()));
    // The device's own root listing includes the three volume entries that shownNames leaves out,
    // hence the +3.
    QCOMPARE(window.device().list(QStringLiteral("/")).size(), root.size() + 3);
}

// A double click opens folders and ignores files. Keyboard activation and a double click beside
// the items open nothing.
void MainWindowTest::doubleClickOpensDirectoriesOnly()
{
    MainWindow window;
    // The window is shown at a fixed size so visualRect gives real places to click.
    window.resize(800, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    connectWindow(window);
    QString error;
    QVERIFY(window.device().makeDirectory(QStringLiteral("/games/inner"), &error));
    makeFiles(window, {QStringLiteral("/file.bin")});

    // Double clicks the named entry in the given view, then waits for any listing it started.
    const auto doubleClick = [&](QAbstractItemView *view, const QString &name) {
        const QModelIndex index = shownIndex(window, rowOf(window, name));
        const QPoint centre = view->visualRect(index).center();
        // The first click of a double click is a press and release of its own.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre);
        // mouseDClick sends only the second press. The click before it completes the pair the way
        // a real double click arrives.
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, centre);
        QVERIFY(waitUntilIdle(window));
    };

    // A file: the field stays at the root.
    doubleClick(listView(window), QStringLiteral("file.bin"));
    QCOMPARE(pathField(window)->text(), QStringLiteral("/"));
    doubleClick(listView(window), QStringLiteral("games"));
    QCOMPARE(pathField(window)->text(), QStringLiteral("/games"));
    QCOMPARE(shownNames(window), QStringList{QStringLiteral("inner")});

    // The icon view has its own double-click handling, reached here through the inner folder.
    trigger(window, "actionIconView");
    doubleClick(iconView(window), QStringLiteral("inner"));
    QCOMPARE(pathField(window)->text(), QStringLiteral("/games/inner"));

    // Activation from the keyboard opens nothing.
    goTo(window, QStringLiteral("/"));
    trigger(window, "actionListView");
    listView(window)->setFocus();
    // The model index for "games" in column 0. Return is then pressed on it.
    listView(window)->setCurrentIndex(windowModel(window)->index(rowOf(window, QStringLiteral("games")), 0));
    // Return reaches the view directly; the window does not open the folder on this path.
    QTest::keyClick(listView(window), Qt::Key_Return);
    QCOMPARE(pathField(window)->text(), QStringLiteral("/"));

    // A double click beside the items opens nothing either.
    emit listView(window)->doubleClicked(QModelIndex());
    // An invalid index stands for a double click beside the items.
    QCOMPARE(pathField(window)->text(), QStringLiteral("/"));
}

// ---- Selection and the enabled actions ----

void MainWindowTest::enablesActionsFromTheSelection_data()
{
    // Each row runs once per view, and names the entries selected and the subset of Open,
    // Download, Delete and Rename expected on.
    QTest::addColumn<bool>("iconMode");
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QStringList>("enabled"); // of Open, Download, Delete, Rename
    // Every per-entry action, for the rows where one entry is selected.
    const QStringList all = {"actionOpen", "actionDownload", "actionDelete", "actionRename"};
    // The same six cases in the list view and in the icon view.
    for (bool iconMode : {false, true}) {
        const char *view = iconMode ? "icon view" : "list view";
        QTest::addRow("%s, none", view) << iconMode << QStringList() << QStringList();
        QTest::addRow("%s, one file", view) << iconMode << QStringList{"a"} << all;
        QTest::addRow("%s, one folder", view) << iconMode << QStringList{"d"} << all;
        // Two entries: Download and Delete stay on, while Open and Rename need exactly one entry.
        QTest::addRow("%s, two", view) << iconMode << QStringList{"a", "b"}
                                       << QStringList{"actionDownload", "actionDelete"};
        // The engine will not delete the volume's own entries.
        QTest::addRow("%s, a volume entry", view)
            << iconMode << QStringList{"flashmap"} << QStringList{"actionOpen", "actionDownload", "actionRename"};
        // Delete takes the others and leaves it.
        QTest::addRow("%s, a volume entry and a file", view)
            << iconMode << QStringList{"firmware", "a"} << QStringList{"actionDownload", "actionDelete"};
    }
}

// Builds /d and the files a, b and c, selects the row's entries in the current view, and compares
// the per-entry actions that are on.
void MainWindowTest::enablesActionsFromTheSelection()
{
    QFETCH(bool, iconMode);
    QFETCH(QStringList, selected);
    QFETCH(QStringList, enabled);

    MainWindow window;
    connectWindow(window);
    QString error;
    QVERIFY(window.device().makeDirectory(QStringLiteral("/d"), &error));
    makeFiles(window, {QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")});
    // Switching view before selecting makes the icon view the one whose selection drives the
    // actions.
    if (iconMode)
        trigger(window, "actionIconView");
    // Selecting a, b and c first means even the empty row reaches its state through a selection
    // change, not from the start state.
    selectRows(currentView(window), {rowOf(window, "a"), rowOf(window, "b"), rowOf(window, "c")});
    QList<int> rows;
    for (const QString &name : selected)
        rows << rowOf(window, name);
    // selectRows clears the earlier selection, so only the row's entries are selected afterwards.
    selectRows(currentView(window), rows);

    QStringList enabledNow;
    // Keeps the same order as the expected list, so QCOMPARE checks order as well as membership.
    for (const char *name : {"actionOpen", "actionDownload", "actionDelete", "actionRename"}) {
        if (isEnabled(window, name))
            enabledNow << QString::fromLatin1(name);
    }
    QCOMPARE(enabledNow, enabled);
    // New Folder and both uploads depend on the connection, not on the selection.
    QVERIFY(isEnabled(window, "actionNewFolder"));
    QVERIFY(isEnabled(window, "actionUpload"));
    QVERIFY(isEnabled(window, "actionUploadFolder"));

    // Disconnected, only the connect actions and those that need no cartridge.
    trigger(window, "actionDisconnect");
    // After the disconnect every selection-driven action is off again, whatever was selected.
    QCOMPARE(sorted(enabledActions(window)),
             sorted(AlwaysEnabled + QStringList{QStringLiteral("actionConnectUsb"), QStringLiteral("actionConnectRemote")}));
    QVERIFY(pathField(window)->isReadOnly());
}

// Each view keeps its own selection, and the actions follow only the view on show.
void MainWindowTest::actionsFollowTheViewOnShow()
{
    MainWindow window;
    connectWindow(window);
    makeFiles(window, {QStringLiteral("/a"), QStringLiteral("/b")});
    selectRows(listView(window), {rowOf(window, "a"), rowOf(window, "b")});
    QVERIFY(isEnabled(window, "actionDelete"));
    QVERIFY(!isEnabled(window, "actionRename"));

    // Switching view is what updates the actions from the newly shown view's selection.
    trigger(window, "actionIconView");
    QCOMPARE(currentView(window), static_cast<QAbstractItemView *>(iconView(window)));
    // The icon view uses 96×96 icons; the list view uses 24×24 below.
    QCOMPARE(iconView(window)->iconSize(), QSize(96, 96));
    // Each view keeps its own selection; the actions follow the view on show.
    QVERIFY(iconView(window)->selectionModel()->selectedIndexes().isEmpty());
    // Delete had been on for the list view's two entries; the icon view has none selected.
    QVERIFY(!isEnabled(window, "actionDelete"));

    // One entry selected in the icon view is enough for Rename.
    selectRows(iconView(window), {rowOf(window, "b")});
    QVERIFY(isEnabled(window, "actionRename"));
    QCOMPARE(nameOfferedForRename(window), QStringLiteral("b"));

    // A change in the hidden list view does not touch the actions.
    selectRows(listView(window), {});
    // Clearing the hidden list view's selection leaves Rename as the icon view set it.
    QVERIFY(isEnabled(window, "actionRename"));

    // Back in the list view, the size column shows again and the view actions are checked in the
    // other order.
    trigger(window, "actionListView");
    QCOMPARE(currentView(window), static_cast<QAbstractItemView *>(listView(window)));
    // The list view has its own icon size, kept apart from the icon view's.
    QCOMPARE(listView(window)->iconSize(), QSize(24, 24));
    QVERIFY(!listView(window)->isColumnHidden(1));
    QVERIFY(windowAction(window, "actionListView")->isChecked());
    QVERIFY(!windowAction(window, "actionIconView")->isChecked());
}

// Two cells of the same row count as one entry, for Rename as well as for Delete.
void MainWindowTest::countsARowOnceWhateverCellsAreSelected()
{
    MainWindow window;
    connectWindow(window);
    makeFiles(window, {QStringLiteral("/a"), QStringLiteral("/b")});
    // Cells are selected one by one, without the Rows flag that selectRows would use.
    auto *selection = listView(window)->selectionModel();
    const int b = rowOf(window, "b");
    // Column 0 and column 1 of row b: two selected indexes, one entry.
    selection->select(shownIndex(window, b, 0), QItemSelectionModel::Select);
    // With two separate cells selected, a count by index would give 2 instead of 1.
    selection->select(shownIndex(window, b, 1), QItemSelectionModel::Select);
    QVERIFY(isEnabled(window, "actionRename"));
    QCOMPARE(nameOfferedForRename(window), QStringLiteral("b"));
    // The delete question is answered No; its text names b alone, not "2 selected entries".
    m_answers->thenPress(QMessageBox::No);
    trigger(window, "actionDelete");
    QCOMPARE(m_answers->last().text, QStringLiteral("Delete b?"));
}

// ---- Entry commands ----

void MainWindowTest::createsFolders()
{
    // New Folder makes every folder in a typed path, and a name that already exists as a folder
    // succeeds without a message.
    MainWindow window;
    connectWindow(window);

    // "a/b" makes a in the root and b inside it.
    m_answers->thenType(QStringLiteral("a/b"));
    trigger(window, "actionNewFolder");
    QCOMPARE(m_answers->last().title, QStringLiteral("New Folder"));
    QCOMPARE(m_answers->last().text, QStringLiteral("Folder name:"));
    // The New Folder prompt opens empty, without a suggested name.
    QVERIFY(m_answers->last().value.isEmpty());
    // Only a shows in the root; b is inside it.
    QCOMPARE(shownNames(window), QStringList{QStringLiteral("a")});
    QVERIFY(windowModel(window)->entryAt(rowOf(window, QStringLiteral("a"))).isDirectory);
    QString error;
    // Lists /a straight from the device, so the check does not depend on the window's listing.
    QCOMPARE(window.device().list(QStringLiteral("/a"), &error).value(0).name, QStringLiteral("b"));

    // The name of an existing folder succeeds without a message.
    m_answers->thenType(QStringLiteral("  a  "));
    // The blanks around the name are trimmed, and "a" already exists as a folder.
    trigger(window, "actionNewFolder");
    QCOMPARE(shownNames(window), QStringList{QStringLiteral("a")});
    // Two prompts and no message box.
    QCOMPARE(m_answers->seen().size(), 2);
}

// An entry with the name already taken is an error; a cancelled prompt or a blank name does
// nothing.
void MainWindowTest::newFolderErrorsAndCancel()
{
    MainWindow window;
    connectWindow(window);
    makeFiles(window, {QStringLiteral("/taken")});

    // "taken" is a file, so the folder cannot be made.
    m_answers->thenType(QStringLiteral("taken"));
    m_answers->thenPress(QMessageBox::Ok);
    trigger(window, "actionNewFolder");
    QTRY_COMPARE(m_answers->pending(), 0);
    QCOMPARE(m_answers->last().title, QStringLiteral("Error"));
    QCOMPARE(m_answers->last().text,
             QStringLiteral("The folder /taken was not made. An entry called taken already exists there."));
    // The details hold the device's own text, which begins with "mkdir failed: ".
    QVERIFY2(m_answers->last().details.startsWith(QStringLiteral("mkdir failed: ")), qPrintable(m_answers->last().details));

    // Forgets the error case, so the next count covers only the cancel and the blank name.
    m_answers->clear();
    m_answers->thenCancel();
    trigger(window, "actionNewFolder");
    // A single blank is trimmed to nothing and treated like a cancel.
    m_answers->thenType(QStringLiteral(" "));
    trigger(window, "actionNewFolder");
    // Two prompts, no error boxes.
    QCOMPARE(m_answers->seen().size(), 2);
    QCOMPARE(shownNames(window), QStringList{QStringLiteral("taken")});
}

// Delete asks first, with No as the default; Yes deletes, no selection means no question, and the
// Del key reaches the same command.
void MainWindowTest::deletesTheSelection()
{
    MainWindow window;
    connectWindow(window);
    makeFiles(window, {QStringLiteral("/a"), QStringLiteral("/b")});

    // One entry selected, so the question names it.
    selectRows(listView(window), {rowOf(window, QStringLiteral("a"))});
    // Enter keeps the entry.
    thenEnterMustMeanNo();
    trigger(window, "actionDelete");
    QCOMPARE(m_answers->unexpected(), 0);
    QCOMPARE(m_answers->last().title, QStringLiteral("Delete"));
    QCOMPARE(m_answers->last().text, QStringLiteral("Delete a?"));
    QCOMPARE(shownNames(window), (QStringList{"a", "b"}));

    // Yes this time: a goes and b stays.
    m_answers->thenPress(QMessageBox::Yes);
    trigger(window, "actionDelete");
    QCOMPARE(shownNames(window), QStringList{QStringLiteral("b")});

    // Nothing selected: no question at all.
    listView(window)->selectionModel()->clearSelection();
    // Remembered so that any new dialog after the forced trigger would show as a higher count.
    const int seen = int(m_answers->seen().size());
    // Forced, because Delete is off when nothing is selected; the command itself must still ask
    // nothing.
    forceTrigger(window, "actionDelete");
    QCOMPARE(int(m_answers->seen().size()), seen);

    // The Del shortcut reaches the same command.
    window.show();
    // Shortcuts only reach an active window.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    selectRows(listView(window), {rowOf(window, QStringLiteral("b"))});
    m_answers->thenPress(QMessageBox::Yes);
    // Sent to the window, not the view, so the Del shortcut of the Delete action is what handles
    // it.
    QTest::keyClick(&window, Qt::Key_Delete);
    // QTRY, since the deletion and its reload may finish after keyClick returns.
    QTRY_COMPARE(shownNames(window), QStringList());
}

// Each row gives what is selected, the question expected, the root names left after Yes, and the
// status texts its progress may show.
void MainWindowTest::deletesFoldersWhole_data()
{
    // An empty list selects every entry by Ctrl+A instead of by name.
    QTest::addColumn<QStringList>("selected"); // empty: everything, by Ctrl+A
    QTest::addColumn<QString>("question");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QStringList>("progress"); // the status texts it may show, in order
    // The volume: /full holding /full/inner/x and /full/y, /one holding /one/z, an empty /empty,
    // and /other.
    QTest::newRow("a folder with entries")
        << QStringList{"full"} << "Delete the folder full and the 3 entries in it?" << QStringList{"empty", "one", "other"}
        << QStringList{"Deleting /full/inner/x | 1/4", "Deleting /full/inner | 2/4", "Deleting /full/y | 3/4",
                       "Deleting /full | 4/4"};
    // /one was made by uploading /one/z, so it holds one entry: two deletions, child before
    // folder.
    QTest::newRow("a folder with one entry")
        << QStringList{"one"} << "Delete the folder one and the entry in it?" << QStringList{"empty", "full", "other"}
        << QStringList{"Deleting /one/z | 1/2", "Deleting /one | 2/2"};
    // An empty folder is asked about like a file, and takes one step.
    QTest::newRow("an empty folder") << QStringList{"empty"} << "Delete empty?"
                                     << QStringList{"full", "one", "other"} << QStringList{"Deleting /empty | 1/1"};
    // A single file: one step, named by its full path.
    QTest::newRow("a file") << QStringList{"other"} << "Delete other?"
                            << QStringList{"empty", "full", "one"} << QStringList{"Deleting /other | 1/1"};
    // full (4 steps), empty (1) and other (1). The order follows the selection, so no exact status
    // texts are listed for this row.
    QTest::newRow("several, folders whole")
        << QStringList{"full", "empty", "other"} << "Delete 3 selected entries?" << QStringList{"one"} << QStringList();
    // flashmap is dropped from the deletion, so only other is named, with a note that the volume's
    // entries were left out.
    QTest::newRow("the volume's own entries among them")
        << QStringList{"flashmap", "other"}
        << "Delete other?\n\nThe volume's own entries (firmware, list and map) were left out." << QStringList{"empty", "full", "one"}
        << QStringList{"Deleting /other | 1/1"};
    // Ctrl+A selects the four made entries plus the three volume entries. The question counts
    // four, and nothing of the made ones is left.
    QTest::newRow("everything, by Ctrl+A")
        << QStringList() << "Delete 4 selected entries?\n\nThe volume's own entries (firmware, list and map) were left out."
        << QStringList() << QStringList();
}

// One change for the whole selection, folders with everything in them, progress as it goes; the
// volume's own entries stay, and the user hears so.
void MainWindowTest::deletesFoldersWhole()
{
    // Builds the volume described in the data function, selects the row's entries, says Yes to the
    // question, and checks the result and its progress.
    QFETCH(QStringList, selected);
    QFETCH(QString, question);
    QFETCH(QStringList, left);
    QFETCH(QStringList, progress);

    MainWindow window;
    connectWindow(window);
    QString error;
    // Makes /full and /full/inner in one call.
    QVERIFY(window.device().makeDirectory(QStringLiteral("/full/inner"), &error));
    QVERIFY(window.device().makeDirectory(QStringLiteral("/empty"), &error));
    // /one is not made beforehand; uploading /one/z leaves /one in the root.
    makeFiles(window, {QStringLiteral("/full/inner/x"), QStringLiteral("/full/y"), QStringLiteral("/one/z"),
                       QStringLiteral("/other")});
    // The "everything" row: Ctrl+A needs a shown, active window, and must select every row the
    // model lists.
    if (selected.isEmpty()) {
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Ctrl+A reaches the view through the active window and selects every row, the volume
        // entries included.
        QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
        // selectedRows counts rows once each, so this equals the number of entries listed.
        QCOMPARE(listView(window)->selectionModel()->selectedRows().size(), windowModel(window)->rowCount());
    } else {
        QList<int> rows;
        for (const QString &name : selected)
            rows << rowOf(window, name);
        selectRows(listView(window), rows);
    }
    // Delete stays on even when volume entries are among the selection.
    QVERIFY(isEnabled(window, "actionDelete"));

    // What the status bar read at each report of the device.
    QStringList texts;
    // Each progress report records what the status bar reads at that moment. texts is a local that
    // the lambda reads by reference.
    connect(&window.device(), &RomfsDevice::operationProgress, this, [&] { texts << statusText(window); });
    // One Yes for the question; no other dialog is expected.
    m_answers->thenPress(QMessageBox::Yes);
    trigger(window, "actionDelete");
    // Only the question: no error box.
    QCOMPARE(m_answers->seen().size(), 1);
    QCOMPARE(m_answers->last().text, question);
    // shownNames leaves out the three volume entries, so "left" lists only made entries.
    QCOMPARE(shownNames(window), left);
    QVERIFY(!texts.isEmpty());
    // The order of several selected entries is the selection's own. Reports come at a human
    // rate: the first and the last always, those between as time allows, in order.
    if (!progress.isEmpty()) {
        // The first and the last reports are always shown, whatever the pace.
        QCOMPARE(texts.first(), progress.first());
        QCOMPARE(texts.last(), progress.last());
        // Scans for each recorded text from where the last one was found. The texts must appear in
        // order, possibly repeated, possibly with steps skipped. For example 1/4, 1/4, 3/4, 4/4
        // passes; 3/4 before 2/4 fails.
        qsizetype at = 0;
        for (const QString &text : texts) {
            // Searching from at, not from at + 1, lets a text reported twice still match.
            at = progress.indexOf(text, at);
            QVERIFY2(at >= 0, qPrintable(text));
        }
    }
    // The progress bar is hidden and the status line shows the firmware and free space again.
    QVERIFY(progressBar(window)->isHidden());
    QVERIFY(statusText(window).startsWith(QStringLiteral("FW 1.3 | Free ")));
    // The three volume entries are still in the model after every row.
    for (const char *own : {"firmware", "flashlist", "flashmap"})
        QVERIFY2(rowOf(window, QString::fromLatin1(own)) >= 0, own);
    // The note after the question must also be the notice the window shows, in the rows where it
    // applies.
    const QString leftOut = QStringLiteral("The volume's own entries (firmware, list and map) were left out.");
    if (question.endsWith(leftOut))
        QCOMPARE(noticeText(window), leftOut);
}

// Cancel during a delete stops it after the first of five steps. Nothing is removed and no error
// box opens.
void MainWindowTest::deleteShowsItsProgressAndCancels()
{
    MainWindow window;
    connectWindow(window);
    QString error;
    QVERIFY(window.device().makeDirectory(QStringLiteral("/full/inner"), &error));
    // Five steps in all: full/inner/x, full/inner, full/y and full for the folder, and z.
    makeFiles(window, {QStringLiteral("/full/inner/x"), QStringLiteral("/full/y"), QStringLiteral("/z")});
    // Which of full or z comes first is up to the selection, hence the two choices in the pattern
    // below.
    selectRows(listView(window), {rowOf(window, "full"), rowOf(window, "z")});

    // Cancel while the delete is under way, as the user would press it: the device is held so
    // that the delete waits for its turn until then.
    QStringList texts;
    // Records the status text at each progress report.
    connect(&window.device(), &RomfsDevice::operationProgress, this, [&] { texts << statusText(window); });
    m_answers->thenPress(QMessageBox::Yes);
    {
        // While the gate is held the device is busy, so the delete waits for its turn. The
        // question is answered and Cancel can be clicked in the meantime.
        DeviceGate gate(window.device());
        // Starts the delete without waiting for it to finish, unlike trigger.
        startAction(window, "actionDelete");
        // The question was answered before the gate let the delete run.
        QCOMPARE(m_answers->pending(), 0);
        // Cancel is visible and enabled before the device has done anything.
        QVERIFY(!cancelButton(window)->isHidden() && cancelButton(window)->isEnabled());
        // Clicked while the gate is still held; the gate is released as the block ends.
        cancelButton(window)->click();
    }
    // Waits for the delete to stop after the cancel.
    QVERIFY(waitUntilIdle(window));
    // The first of the five entries (in the selection's order), and no second: it stopped there.
    QVERIFY2(QRegularExpression(QStringLiteral("^Deleting /(full/inner/x|z) \\| 1/5$")).match(texts.value(0)).hasMatch(),
             qPrintable(texts.join(QLatin1Char('\n'))));
    // No second step was reported, so the delete stopped after step 1.
    QVERIFY2(!texts.join(QLatin1Char('\n')).contains(QLatin1String("| 2/5")), qPrintable(texts.join(QLatin1Char('\n'))));
    // Nothing went, and no error box: the status bar says it.
    QCOMPARE(m_answers->seen().size(), 1);
    // The notice replaces an error box: only the question was seen.
    QCOMPARE(noticeText(window), QStringLiteral("Delete canceled"));
    // Both selected entries remain in the listing.
    QCOMPARE(shownNames(window), (QStringList{"full", "z"}));
    // The file inside /full/inner is still there on the cartridge.
    QCOMPARE(window.device().list(QStringLiteral("/full/inner"), &error).size(), 1);
}

// One failing entry stops the whole delete. The error names it, and the entry that could have gone
// stays.
void MainWindowTest::failedDeleteNamesTheEntryAndRemovesNothing()
{
    MainWindow window;
    connectWindow(window);
    makeFiles(window, {QStringLiteral("/a"), QStringLiteral("/b")});
    // a and b are both selected before b is removed underneath the window.
    selectRows(listView(window), {rowOf(window, "a"), rowOf(window, "b")});
    // Gone behind the window's back: the delete fails on it and leaves a as well.
    QString error;
    // Removed through the device directly, so the window's listing still shows b.
    QVERIFY(window.device().removeEntry(QStringLiteral("/b"), &error));
    // Yes to the question, then OK for the error box that follows.
    m_answers->thenPress(QMessageBox::Yes);
    m_answers->thenPress(QMessageBox::Ok);
    trigger(window, "actionDelete");
    QTRY_COMPARE(m_answers->pending(), 0);
    QCOMPARE(m_answers->last().title, QStringLiteral("Error"));
    // "None of the 2 entries": a was not deleted either.
    QVERIFY2(m_answers->last().text.startsWith(QStringLiteral("None of the 2 entries was deleted.")),
             qPrintable(m_answers->last().text));
    QVERIFY2(m_answers->last().details.startsWith(QStringLiteral("Delete failed for /b: ")),
             qPrintable(m_answers->last().details));
    // After the failure the window reloads; b is gone because of the direct removal, and a
    // remains.
    QTRY_COMPARE(shownNames(window), QStringList{QStringLiteral("a")});
    QVERIFY(window.device().isConnected());
}

// Rename offers the current name, and a name containing a slash moves the entry into an existing
// folder.
void MainWindowTest::renamesAndMoves()
{
    MainWindow window;
    connectWindow(window);
    QString error;
    QVERIFY(window.device().makeDirectory(QStringLiteral("/sub"), &error));
    makeFiles(window, {QStringLiteral("/old.bin")});

    // One entry selected, which is what Rename needs.
    selectRows(listView(window), {rowOf(window, QStringLiteral("old.bin"))});
    m_answers->thenType(QStringLiteral("new.bin"));
    trigger(window, "actionRename");
    QCOMPARE(m_answers->last().title, QStringLiteral("Rename"));
    QCOMPARE(m_answers->last().text, QStringLiteral("New name:"));
    QCOMPARE(m_answers->last().value, QStringLiteral("old.bin"));
    // old.bin is now new.bin; the folder sub is unchanged.
    QCOMPARE(shownNames(window), (QStringList{"new.bin", "sub"}));

    // A name with a slash moves the entry into an existing folder.
    selectRows(listView(window), {rowOf(window, QStringLiteral("new.bin"))});
    // A relative path with a slash moves the entry into sub under the new name.
    m_answers->thenType(QStringLiteral("sub/moved.bin"));
    trigger(window, "actionRename");
    QCOMPARE(shownNames(window), QStringList{QStringLiteral("sub")});
    // Checked on the cartridge: sub now holds moved.bin.
    QCOMPARE(window.device().list(QStringLiteral("/sub"), &error).value(0).name, QStringLiteral("moved.bin"));
}

// Rename with no entry or with two selected answers with an Info box instead of asking for a name.
void MainWindowTest::renameNeedsExactlyOneEntry()
{
    MainWindow window;
    connectWindow(window);
    makeFiles(window, {QStringLiteral("/a"), QStringLiteral("/b")});
    // An empty selection first, then rows 0 and 1.
    for (const QList<int> &rows : {QList<int>{}, QList<int>{0, 1}}) {
        selectRows(listView(window), rows);
        m_answers->thenPress(QMessageBox::Ok);
        // Forced, since Rename is off in both cases; the command's own check must give the Info
        // box.
        forceTrigger(window, "actionRename");
        QTRY_COMPARE(m_answers->pending(), 0);
        QCOMPARE(m_answers->last().title, QStringLiteral("Info"));
        QCOMPARE(m_answers->last().text, QStringLiteral("Select a single entry to rename"));
    }
}

// A taken name or a missing target folder fails with a message; a cancelled prompt changes
// nothing.
void MainWindowTest::renameErrorsAndCancel()
{
    MainWindow window;
    connectWindow(window);
    makeFiles(window, {QStringLiteral("/a"), QStringLiteral("/b")});
    selectRows(listView(window), {rowOf(window, QStringLiteral("a"))});

    // "b" is already an entry in the root.
    m_answers->thenType(QStringLiteral("b"));
    m_answers->thenPress(QMessageBox::Ok);
    trigger(window, "actionRename");
    QTRY_COMPARE(m_answers->pending(), 0);
    // A name without a slash stays in the same folder, so the message names it as it was typed.
    QCOMPARE(m_answers->last().text, QStringLiteral("/a was not renamed to b. An entry called b already exists there."));
    QVERIFY2(m_answers->last().details.startsWith(QStringLiteral("rename failed: ")), qPrintable(m_answers->last().details));

    // Into a folder that does not exist: the window never asks for missing folders.
    selectRows(listView(window), {rowOf(window, QStringLiteral("a"))});
    // A slash makes this a move, and the folder nowhere does not exist.
    m_answers->thenType(QStringLiteral("nowhere/a"));
    m_answers->thenPress(QMessageBox::Ok);
    trigger(window, "actionRename");
    QTRY_COMPARE(m_answers->pending(), 0);
    QCOMPARE(m_answers->last().text,
             QStringLiteral("/a was not renamed to /nowhere/a. Either it or the folder /nowhere is not on the cartridge."));
    QVERIFY2(m_answers->last().details.startsWith(QStringLiteral("rename failed: ")), qPrintable(m_answers->last().details));

    // Forgets the two error cases, so only the cancelled prompt is counted below.
    m_answers->clear();
    selectRows(listView(window), {rowOf(window, QStringLiteral("a"))});
    m_answers->thenCancel();
    trigger(window, "actionRename");
    QCOMPARE(m_answers->seen().size(), 1);
    QCOMPARE(shownNames(window), (QStringList{"a", "b"}));
}

// ---- Cartridge commands ----

void MainWindowTest::formatsTheVolume()
{
    // Format asks first, with No as the default. When it goes ahead while a sub-folder is shown,
    // the reload of that folder fails.
    MainWindow window;
    connectWindow(window);
    QString error;
    QVERIFY(window.device().makeDirectory(QStringLiteral("/sub"), &error));
    makeFiles(window, {QStringLiteral("/sub/x")});
    // The window shows /sub, so the reload after formatting targets a folder that no longer
    // exists.
    goTo(window, QStringLiteral("/sub"));
    QCOMPARE(shownNames(window), QStringList{QStringLiteral("x")});

    // Enter (the default button) keeps the cartridge as it is.
    thenEnterMustMeanNo();
    // The default button keeps the volume as it was, which the listing check below confirms.
    trigger(window, "actionFormat");
    QCOMPARE(m_answers->unexpected(), 0);
    QCOMPARE(m_answers->last().title, QStringLiteral("Format"));
    QCOMPARE(m_answers->last().text, QStringLiteral("This will erase the entire cartridge. Continue?"));
    // /sub/x is still on the cartridge after the No.
    QCOMPARE(window.device().list(QStringLiteral("/sub"), &error).size(), 1);

    // In a subdirectory the reload fails: that directory is gone, the old entries stay.
    m_answers->thenPress(QMessageBox::Yes);
    // Yes to the question, then OK for the error box from the failed reload.
    m_answers->thenPress(QMessageBox::Ok);
    trigger(window, "actionFormat");
    QTRY_COMPARE(m_answers->pending(), 0);
    QCOMPARE(m_answers->last().text, QStringLiteral("There is no folder /sub on the cartridge."));
    QVERIFY2(m_answers->last().details.startsWith(QStringLiteral("Cannot open /sub: ")), qPrintable(m_answers->last().details));
    // The old listing of /sub stays in the window, as after any other failed reload.
    QCOMPARE(shownNames(window), QStringList{QStringLiteral("x")});

    // The root of the formatted volume holds only the volume's own entries, which shownNames
    // leaves out.
    goTo(window, QStringLiteral("/"));
    QCOMPARE(shownNames(window), QStringList());
    QVERIFY(statusText(window).startsWith(QStringLiteral("FW 1.3 | Free ")));
}

// Tools > Check Volume names what it finds and offers Repair only for damage; a file whose folder
// is gone keeps its bytes: the question lists the move, and the repair makes it.
void MainWindowTest::checksAndRepairsTheVolume()
{
    // Builds a deleted file and a file whose folder id is damaged, then checks that Check Volume
    // reports them and Repair moves the file to /lost+found intact.
    MainWindow window;
    connectWindow(window);
    // /games is made by the upload of /games/kept.bin.
    makeFiles(window, {QStringLiteral("/gone"), QStringLiteral("/games/kept.bin")});
    QString error;
    // Removing /gone leaves its one sector held by a deleted entry, the 4.0 KiB reported below.
    QVERIFY(window.device().removeEntry(QStringLiteral("/gone"), &error));

    // Space that deleted entries hold is no repair.
    m_answers->clear();
    // The report box gets Close; Repair must not be among its buttons.
    m_answers->thenPress(QMessageBox::Close);
    trigger(window, "actionCheckVolume");
    QTRY_COMPARE(m_answers->pending(), 0);
    // One 100-byte file holds one sector of 4096 bytes, shown as 4.0 KiB.
    QCOMPARE(m_answers->last().text, QStringLiteral("Deleted entries hold 4.0 KiB that can be freed."));
    // buttons lists the button texts, so the absence of Repair shows there is no damage to repair.
    QVERIFY(!m_answers->last().buttons.contains(QStringLiteral("Repair")));

    // kept.bin's parent id now names no folder.
    const qint64 listAt = qint64(romfs_tables_offset(window.device().info().start));
    // The patch reads the 4096-byte list sector, finds kept.bin's slot and changes one byte of it.
    QVERIFY(servePatchedImage(window, [&](QFile &file) {
        // A failed seek makes the patch return false, and servePatchedImage then fails the test.
        if (!file.seek(listAt))
            return false;
        // The list is read whole and written back whole, so only the byte changed below differs.
        QByteArray list = file.read(4096);
        // The name with its closing NUL, 9 bytes, so a longer name that merely starts with
        // kept.bin cannot match.
        const qsizetype slot = list.indexOf(QByteArray("kept.bin\0", 9));
        // The name must start a 64-byte slot; a match inside another field is refused.
        if (slot < 0 || slot % 64 != 0)
            return false;
        // Keeps the high four bits of the byte at offset 55 in the slot and sets its low four bits
        // to 9.
        list[slot + 55] = char((list[slot + 55] & 0xF0) | 9);
        // True only when the whole 4096 bytes were written back.
        return file.seek(listAt) && file.write(list) == 4096;
    }));

    // Forgets the reconnection's dialogs, so seen() holds only the check and the repair.
    m_answers->clear();
    // The report box gets the Repair button, the question Yes, and the result box OK.
    m_answers->thenPressText(QStringLiteral("Repair"));
    // Yes to the repair question, which lists the plan.
    m_answers->thenPress(QMessageBox::Yes);
    // OK for the box saying the volume was repaired.
    m_answers->thenPress(QMessageBox::Ok);
    trigger(window, "actionCheckVolume");
    QTRY_COMPARE(m_answers->pending(), 0);
    QCOMPARE(m_answers->unexpected(), 0);
    // Three dialogs: the report, the question and the result.
    const QList<SeenDialog> seen = m_answers->seen();
    // Nothing is lost, so no offer to save files first.
    QCOMPARE(seen.size(), 3);
    // The first report names the entry with "?" for the folder it cannot place, followed by the
    // space of the deleted entry.
    QCOMPARE(seen[0].title, QStringLiteral("Check Volume"));
    QCOMPARE(seen[0].text, QStringLiteral("?/kept.bin: its folder does not exist.\n"
                                          "Deleted entries hold 4.0 KiB that can be freed."));
    QCOMPARE(seen[1].title, QStringLiteral("Repair"));
    // The plan appears twice: in the question before the repair and in the result after it.
    const QString plan = QStringLiteral("/lost+found: made for the entries no path reaches.\n"
                                        "?/kept.bin: moved to /lost+found/kept.bin.");
    QCOMPARE(seen[1].text, QStringLiteral("Repair the volume? It will:\n") + plan);
    QCOMPARE(seen[2].text, QStringLiteral("The volume was repaired:\n") + plan);

    // Downloads the moved file and compares its bytes with the 100 'x' of the payload.
    const QString back = m_dir.filePath(QStringLiteral("kept.back"));
    QVERIFY2(window.device().downloadFile(QStringLiteral("/lost+found/kept.bin"), back, &error), qPrintable(error));
    QFile kept(back);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // The repaired file holds the same 100 bytes as before the damage.
    QCOMPARE(kept.readAll(), QByteArray(100, 'x'));
    kept.remove();

    // A second check after the repair finds nothing left to repair.
    m_answers->clear();
    m_answers->thenPress(QMessageBox::Close);
    trigger(window, "actionCheckVolume");
    QTRY_COMPARE(m_answers->pending(), 0);
    // The deleted entry's space no longer shows, so the repair also freed it.
    QCOMPARE(m_answers->last().text, QStringLiteral("No problems found."));
    QVERIFY(!m_answers->last().buttons.contains(QStringLiteral("Repair")));
}

// With the map lost, Repair lists what it will cut before it asks, then offers to save every
// file's readable sectors to a folder chosen by the user before anything is written.
void MainWindowTest::repairShowsItsPlanAndSavesFilesFirst()
{
    // Loses the volume's map, then checks that Repair shows what it will cut, offers to save
    // first, and saves the file with all its bytes.
    MainWindow window;
    connectWindow(window);
    // 3 × 4096 + 10 = 12298 bytes: three whole sectors and 10 bytes in a fourth.
    QByteArray big(3 * 4096 + 10, '\0');
    // i*7 alone repeats every 4096 bytes, because 7 × 4096 is a multiple of 256. Adding i/4096
    // shifts each sector by its index, so a sector saved in the wrong place changes the bytes.
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 + i / 4096);
    const QString local = m_dir.filePath(QStringLiteral("big.bin"));
    {
        QFile file(local);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(big);
    }
    QString error;
    // /games is made by this upload.
    QVERIFY2(window.device().uploadFile(local, QStringLiteral("/games/big.bin"), false, -1, &error), qPrintable(error));
    // Zero the map: one sector on 4 MiB of flash, right after the one list sector.
    const qint64 mapAt = qint64(romfs_tables_offset(window.device().info().start)) + 4096;
    // Writes 4096 zero bytes over the map sector and leaves the list untouched.
    QVERIFY(servePatchedImage(window, [&](QFile &file) {
        // True only when the seek works and all 4096 bytes are written.
        return file.seek(mapAt) && file.write(QByteArray(4096, '\0')) == 4096;
    }));

    // The folder chosen in the file dialog for saving.
    const QString saved = m_dir.filePath(QStringLiteral("saved"));
    QVERIFY(QDir().mkpath(saved));
    m_answers->clear();
    // Answers in order: Repair on the report, Yes to the repair, Yes to saving first, the folder
    // for the file dialog, OK for the saved list, and OK for the result.
    m_answers->thenPressText(QStringLiteral("Repair"));
    m_answers->thenPress(QMessageBox::Yes);
    m_answers->thenPress(QMessageBox::Yes);
    m_answers->thenChooseDirectory(saved);
    // OK for the box listing the saved files; the next OK is for the result.
    m_answers->thenPress(QMessageBox::Ok);
    m_answers->thenPress(QMessageBox::Ok);
    trigger(window, "actionCheckVolume");
    QTRY_COMPARE(m_answers->pending(), 0);
    QCOMPARE(m_answers->unexpected(), 0);
    const QList<SeenDialog> seen = m_answers->seen();
    // Six dialogs: report, repair question, save question, file dialog, saved list and result.
    QCOMPARE(seen.size(), 6);
    QCOMPARE(seen[1].title, QStringLiteral("Repair"));
    QVERIFY2(seen[1].text.contains(QStringLiteral("/games/big.bin: its sectors break off after sector ")), qPrintable(seen[1].text));
    QVERIFY2(seen[1].text.contains(QStringLiteral("kept as /lost+found/big.bin.partial")), qPrintable(seen[1].text));
    QCOMPARE(seen[2].title, QStringLiteral("Save Files First"));
    QCOMPARE(seen[3].className, QStringLiteral("QFileDialog"));
    // Saved files keep their path below the chosen folder, so /games/big.bin lands in
    // saved/games/big.bin.
    QCOMPARE(seen[4].text, QStringLiteral("Saved in %1:\n%2").arg(saved, QDir(saved).filePath(QStringLiteral("games/big.bin"))));
    QVERIFY2(seen[5].text.startsWith(QStringLiteral("The volume was repaired:\n")), qPrintable(seen[5].text));

    // The saved copy must hold every byte uploaded, although the map was lost.
    QFile back(QDir(saved).filePath(QStringLiteral("games/big.bin")));
    QVERIFY(back.open(QIODevice::ReadOnly));
    QCOMPARE(back.readAll(), big);
    QList<VolumeFinding> findings;
    QVERIFY(window.device().checkVolume(&findings, &error));
    // After the repair no finding is damage.
    QVERIFY(std::none_of(findings.cbegin(), findings.cend(), [](const VolumeFinding &f) { return f.damage; }));
}

// On by default, kept in the settings, and handed to the device.
void MainWindowTest::verifyUploadsIsASetting()
{
    // Removed so the default is what the first window sees.
    QSettings().remove(QStringLiteral("verifyUploads"));
    {
        MainWindow window;
        QVERIFY(window.device().verifyUploads());
        m_answers->clear();
        // Unticks the box and accepts. A box that is missing or unticked on opening makes the
        // handler refuse, which shows as unexpected().
        m_answers->then([](QWidget *dialog) {
            auto *box = dialog->findChild<QCheckBox *>(QStringLiteral("verifyUploadsCheckBox"));
            if (!box || !box->isChecked())
                return false;
            box->setChecked(false);
            // Queued, so accept runs once the handler has returned and the dialog's own loop is
            // running.
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            return true;
        });
        trigger(window, "actionSettings");
        QTRY_COMPARE(m_answers->pending(), 0);
        QCOMPARE(m_answers->unexpected(), 0);
        // Accepted, so the device is told the new value at once.
        QVERIFY(!window.device().verifyUploads());
    }
    // A new window reads the value saved by the first one.
    MainWindow again;
    QVERIFY(!again.device().verifyUploads());
    QSettings().remove(QStringLiteral("verifyUploads"));
}

// Reboot runs without a question; Bootloader asks, and No leaves it undone.
void MainWindowTest::rebootsWithoutAskingAndBootloaderAsks()
{
    MainWindow window;
    connectWindow(window);
    // No dialog opens, so no answer is queued.
    trigger(window, "actionReboot");
    QCOMPARE(m_answers->seen().size(), 0);

    // No for the first Bootloader question, Yes for the second.
    m_answers->thenPress(QMessageBox::No);
    trigger(window, "actionBootloader");
    m_answers->thenPress(QMessageBox::Yes);
    trigger(window, "actionBootloader");
    // Only the two questions: neither the reboot nor the bootloader command opened anything else.
    QCOMPARE(m_answers->seen().size(), 2);
    QCOMPARE(m_answers->last().title, QStringLiteral("Bootloader"));
    QCOMPARE(m_answers->last().text, QStringLiteral("Switch to bootloader mode?"));
    // The window neither closes the connection nor reloads.
    QVERIFY(window.device().isConnected());
}

// A proxy that refuses two commands shows an error box for each; when disconnected, each cartridge
// command only asks for a connection.
void MainWindowTest::cartridgeCommandFailuresAreShown()
{
    // A cartridge that refuses reboot and bootloader requests.
    QTemporaryDir dir;
    // The Testing program takes the --refuse-command options used below.
    ProxyProcess refusing(ProxyProcess::Program::Testing);
    // The two codes are refused by the proxy. The tests then expect an error box for Reboot and
    // for Bootloader.
    QVERIFY2(refusing.start(dir.filePath(QStringLiteral("flash.img")),
                            {QStringLiteral("--size"), QStringLiteral("2M"), QStringLiteral("--refuse-command"),
                             QStringLiteral("0x234F"), QStringLiteral("--refuse-command"), QStringLiteral("0x234E")}),
             qPrintable(refusing.errorText()));
    MainWindow window;
    m_answers->thenType(QStringLiteral("127.0.0.1:%1").arg(refusing.port()));
    // Its 2M image is blank, so the first listing fails and needs an OK.
    m_answers->thenPress(QMessageBox::Ok); // the blank flash's listing
    trigger(window, "actionConnectRemote");
    QTRY_COMPARE(m_answers->pending(), 0);
    QVERIFY(window.device().isConnected());
    // Forgets the connection's dialogs, so the three counted below are the commands' own.
    m_answers->clear();

    // OK for the reboot error; then Yes to the Bootloader question and OK for its error.
    m_answers->thenPress(QMessageBox::Ok);
    trigger(window, "actionReboot");
    m_answers->thenPress(QMessageBox::Yes);
    m_answers->thenPress(QMessageBox::Ok);
    trigger(window, "actionBootloader");
    QTRY_COMPARE(m_answers->pending(), 0);
    // Error, question, error: the middle one is Bootloader's question.
    QCOMPARE(m_answers->seen().size(), 3);
    QCOMPARE(m_answers->seen().at(0).title, QStringLiteral("Error"));
    QVERIFY(!m_answers->seen().at(0).text.isEmpty());
    QCOMPARE(m_answers->seen().at(2).title, QStringLiteral("Error"));
    QVERIFY(!m_answers->seen().at(2).text.isEmpty());

    // Disconnected, the commands only point at the missing connection.
    trigger(window, "actionDisconnect");
    // Forgets the errors above, so last() below is each forced command's own box.
    m_answers->clear();
    // Each of these is off while disconnected and is forced on to reach its own check.
    for (const char *command : {"actionReboot", "actionBootloader", "actionFormat", "actionNewFolder", "actionDelete",
                                "actionRename"}) {
        // Checked before forcing: the action is off while disconnected.
        QVERIFY2(!isEnabled(window, command), command);
        m_answers->thenPress(QMessageBox::Ok);
        forceTrigger(window, command);
        QTRY_COMPARE(m_answers->pending(), 0);
        QCOMPARE(m_answers->last().text, QStringLiteral("Please connect to a device first."));
    }
}

// ---- Dialogs ----

void MainWindowTest::settingsDialogOkCancelAndReset()
{
    // A unique_ptr, so reopenWithQuestionOff can replace the window with one built from new
    // settings.
    auto window = std::make_unique<MainWindow>();
    // Answers the dialog and reports whether it opened with conversion ticked.
    const auto answerSettings = [&](bool reset, std::optional<bool> tick, QDialogButtonBox::StandardButton button) {
        // Set by the handler while the modal dialog is open, so it holds its value once trigger
        // returns.
        bool openedTicked = false;
        // reset, tick and button are captured by value; openedTicked by reference so the handler
        // can report back.
        m_answers->then([=, &openedTicked](QWidget *dialog) {
            auto *check = dialog->findChild<QCheckBox *>(QStringLiteral("fixRomCheckBox"));
            // Read before any reset or tick, so it reports how the dialog opened.
            openedTicked = check->isChecked();
            if (reset)
                dialog->findChild<QPushButton *>(QStringLiteral("resetButton"))->click();
            if (tick)
                check->setChecked(*tick);
            dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(button)->click();
            return true;
        });
        // The dialog is modal, so the handler has run by the time trigger returns.
        trigger(*window, "actionSettings");
        // Returns whether the box was ticked when the dialog opened.
        return openedTicked;
    };
    // A key not written reads as false.
    const auto saved = [](const char *key) { return QSettings().value(QString::fromLatin1(key)).toBool(); };
    // A window that starts with conversion on and the ROM question switched off.
    const auto reopenWithQuestionOff = [&] {
        // The old window is destroyed before the settings change, so the new window reads them at
        // its construction.
        window.reset();
        QSettings().setValue(QStringLiteral("fixRomEnabled"), true);
        QSettings().setValue(QStringLiteral("askFixRom"), false);
        window = std::make_unique<MainWindow>();
    };

    // OK without changes writes all three settings, here a fresh user's defaults.
    QVERIFY(!answerSettings(false, std::nullopt, QDialogButtonBox::Ok));
    // Untouched defaults: conversion off, the question on, and the address prompt's default
    // address.
    QCOMPARE(m_answers->last().title, QStringLiteral("Settings"));
    QCOMPARE(saved("fixRomEnabled"), false);
    QCOMPARE(saved("askFixRom"), true);
    // An OK writes the default address even without a connection.
    QCOMPARE(QSettings().value(QStringLiteral("lastRemoteAddress")).toString(), QStringLiteral("127.0.0.1:6464"));

    // The tick is saved and shown the next time.
    QVERIFY(!answerSettings(false, true, QDialogButtonBox::Ok));
    // Ticked and accepted: saved as on.
    QCOMPARE(saved("fixRomEnabled"), true);
    // Reopened, the box shows the saved tick; Cancel then leaves it as it was.
    QVERIFY(answerSettings(false, std::nullopt, QDialogButtonBox::Cancel));

    // Reset then Cancel changes nothing: an OK afterwards writes the values from before.
    reopenWithQuestionOff();
    // Opens ticked; Reset unticks it, but Cancel discards that.
    QVERIFY(answerSettings(true, std::nullopt, QDialogButtonBox::Cancel));
    // Still opens ticked; OK writes conversion on and the question off, as before the Reset.
    QVERIFY(answerSettings(false, std::nullopt, QDialogButtonBox::Ok));
    QCOMPARE(saved("fixRomEnabled"), true);
    QCOMPARE(saved("askFixRom"), false);

    // Reset then OK brings the question back and switches conversion off.
    QVERIFY(answerSettings(true, std::nullopt, QDialogButtonBox::Ok));
    // Reset switches conversion off and brings the question back.
    QCOMPARE(saved("fixRomEnabled"), false);
    QCOMPARE(saved("askFixRom"), true);

    // Reset, tick again, OK: conversion on and the question back as well.
    reopenWithQuestionOff();
    // Reset unticks the box, and the tick sets it again before OK.
    answerSettings(true, true, QDialogButtonBox::Ok);
    QCOMPARE(saved("fixRomEnabled"), true);
    QCOMPARE(saved("askFixRom"), true);

    // The dialog names its parts.
    m_answers->then([](QWidget *dialog) {
        // Checks the texts of the two controls, then rejects the dialog. A false return shows as
        // unexpected() in cleanup.
        const auto *check = dialog->findChild<QCheckBox *>(QStringLiteral("fixRomCheckBox"));
        const auto *reset = dialog->findChild<QPushButton *>(QStringLiteral("resetButton"));
        const bool named = check && reset && check->text() == QLatin1String("Fix ROM byte order on upload")
            && reset->text() == QLatin1String("Reset to Defaults");
        // The dialog is rejected, so nothing is written.
        static_cast<QDialog *>(dialog)->reject();
        // A false return is what the check rests on: it shows up as unexpected() in cleanup.
        return named;
    });
    // The last question of this test, answered by the handler above.
    trigger(*window, "actionSettings");
}

// The address and the tick saved by one window are found by the next.
void MainWindowTest::settingsSurviveANewWindow()
{
    {
        // The first window is destroyed at the end of the block, before the second is made.
        MainWindow first;
        connectWindow(first);
        // Ticks conversion and accepts directly, without the dialog's buttons.
        m_answers->then([](QWidget *dialog) {
            dialog->findChild<QCheckBox *>(QStringLiteral("fixRomCheckBox"))->setChecked(true);
            static_cast<QDialog *>(dialog)->accept();
            return true;
        });
        trigger(first, "actionSettings");
    }
    // A new window, built after the first one saved its settings.
    MainWindow second;
    // The prompt is cancelled; only the offered address is checked.
    m_answers->thenCancel();
    trigger(second, "actionConnectRemote");
    // The first window connected through the shared proxy, so its port is what is offered now.
    QCOMPARE(m_answers->last().value, QStringLiteral("127.0.0.1:%1").arg(m_proxy.port()));
    // Returns the tick, so an unticked box shows as unexpected().
    m_answers->then([](QWidget *dialog) {
        const bool ticked = dialog->findChild<QCheckBox *>(QStringLiteral("fixRomCheckBox"))->isChecked();
        static_cast<QDialog *>(dialog)->reject();
        return ticked;
    });
    // The last settings dialog; the handler above answers it.
    trigger(second, "actionSettings");
    // Stored per user for Orlenta's Flashkeep.
    QVERIFY(QSettings().fileName().contains(QStringLiteral("Orlenta")));
}

// The About text is checked piece by piece: the version from the build, the link, the title line
// and the licence sentence. The How to Use text is checked whole.
void MainWindowTest::aboutAndUsageTexts()
{
    MainWindow window;
    m_answers->thenPress(QMessageBox::Ok);
    trigger(window, "actionAbout");
    QCOMPARE(m_answers->last().title, QStringLiteral("About Flashkeep"));
    // Taken once, since the checks below all read the same text.
    const QString about = m_answers->last().text;
    // The program's own version, as the build gives it.
    QVERIFY2(about.contains(QStringLiteral("<center>Version " FLASHKEEP_VERSION "</center>")), qPrintable(about));
    // The About text must contain the link with the same address as its visible text.
    const QString link = QStringLiteral("<a href=\"https://orlenta.org/flashkeep\">https://orlenta.org/flashkeep</a>");
    QVERIFY2(about.contains(link), qPrintable(about));
    // The text opens with the program's name, bold and centred.
    QVERIFY(about.startsWith(QStringLiteral("<center><b>Flashkeep</b></center>")));
    // The licence the LICENSE file holds and the package declares.
    QVERIFY2(about.contains(QStringLiteral("GNU General Public License, version 3 or later")), qPrintable(about));

    // OK for the How to Use box.
    m_answers->thenPress(QMessageBox::Ok);
    trigger(window, "actionUsage");
    QCOMPARE(m_answers->last().title, QStringLiteral("How to Use"));
    // The box has only the OK button.
    QCOMPARE(m_answers->last().buttons, QStringList{QStringLiteral("OK")});
    QCOMPARE(m_answers->last().text,
             QStringLiteral("<b>Flashkeep</b> lets you manage the files stored on your Zephrin.<br/><br/><b>Main "
                            "features:</b><ul><li>Browse the cartridge contents as a list or icon grid</li><li>Upload "
                            "files to the cart and download them back to your computer</li><li>Delete, rename, create "
                            "folders, and format the ROMFS volume</li><li>Drag & drop files between the app and your "
                            "file manager</li></ul>Use the File/Tools menus or the item context menu to perform "
                            "actions."));
}

// The context menu over an entry offers the selection's commands and then the folder's; beside the
// entries only the folder's; from the hidden view none at all.
void MainWindowTest::contextMenuOffersTheEntryActions()
{
    MainWindow window;
    window.resize(800, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    connectWindow(window);
    makeFiles(window, {QStringLiteral("/a"), QStringLiteral("/b")});
    selectRows(listView(window), {rowOf(window, "a"), rowOf(window, "b")});

    // texts, enabled and menusShown are filled by the timer below while a menu is open.
    QStringList texts;
    QList<bool> enabled;
    int menusShown = 0;
    // Arms a timer before the request. The menu is modal, so its loop runs the timer, which reads
    // the menu and closes it.
    const auto readAndCloseMenu = [&] {
        // Fires inside the menu's own loop 50 ms later, once the popup is up.
        QTimer::singleShot(50, &window, [&] {
            // Only a QMenu popup counts; with no menu up the timer does nothing.
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                ++menusShown;
                texts = actionTexts(menu->actions());
                enabled.clear();
                for (QAction *action : menu->actions())
                    enabled << action->isEnabled();
                // Closing the menu ends its loop, and the emit below returns.
                menu->close();
            }
        });
    };

    // Over an entry: the selection's commands, then the folder's.
    const QPoint onEntry = listView(window)->visualRect(shownIndex(window, rowOf(window, "a"))).center();
    // Armed before every request, so each open menu is read and closed.
    readAndCloseMenu();
    // Emitting the view's signal gives a request at that point without a real right click.
    emit listView(window)->customContextMenuRequested(onEntry);
    QCOMPARE(menusShown, 1);
    QCOMPARE(texts, (QStringList{"Open", "Download", "Rename", "Delete", "Properties", "|", "New Folder", "Refresh"}));
    // Two files selected: Properties is for one.
    QCOMPARE(enabled, (QList<bool>{false, true, false, true, false, true, true, true}));

    // Beside the entries: only the folder's commands.
    const QPoint below(5, listView(window)->viewport()->height() - 3);
    // The entries take the top rows, so a point 3 pixels above the viewport's bottom in an 800×600
    // window hits none.
    QVERIFY(!listView(window)->indexAt(below).isValid());
    // Armed again, so the third request below could be read if it opened a menu.
    readAndCloseMenu();
    emit listView(window)->customContextMenuRequested(below);
    // The second menu, opened beside the entries.
    QCOMPARE(menusShown, 2);
    QCOMPARE(texts, (QStringList{"New Folder", "Refresh"}));

    // A request from the view that is not on show opens nothing.
    readAndCloseMenu();
    // A menu would have been shown and closed before the signal returned (it is modal).
    emit iconView(window)->customContextMenuRequested(QPoint(5, 5));
    // Still two: the hidden icon view's request opened nothing.
    QCOMPARE(menusShown, 2);
}

// ---- File-manager behaviour ----

void MainWindowTest::sortsByTheHeaderAndRemembersIt()
{
    // Declared outside the block, so it is used by the calls in the window's block.
    QString error;
    {
        // The window is destroyed at the end of the block, and its sort choice must then be in the
        // settings.
        MainWindow window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        connectWindow(window);
        QVERIFY(window.device().makeDirectory(QStringLiteral("/zeta"), &error));
        QVERIFY(window.device().makeDirectory(QStringLiteral("/Alpha"), &error));
        // A file of 5000 bytes, so the sizes differ from the 100-byte payload files.
        QFile big(m_dir.filePath(QStringLiteral("big.bin")));
        QVERIFY(big.open(QIODevice::WriteOnly));
        big.write(QByteArray(5000, 'b'));
        big.close();
        // Uploaded directly, then listed by the refresh in makeFiles below.
        QVERIFY(window.device().uploadFile(big.fileName(), QStringLiteral("/big"), false, -1, &error));
        // track10 and Track2 check natural and case-blind order.
        makeFiles(window, {QStringLiteral("/track10"), QStringLiteral("/Track2")});

        // The model keeps the volume's order; the views sort on top of it.
        QStringList stored;
        // The device's own listing order, to compare with the model's rows.
        for (const RomfsEntry &entry : window.device().list(QStringLiteral("/"), &error))
            stored << entry.name;
        QStringList modelOrder;
        for (int row = 0; row < windowModel(window)->rowCount(); ++row)
            modelOrder << windowModel(window)->entryAt(row).name;
        // The model keeps the device's order; only the sort model on top reorders.
        QCOMPARE(modelOrder, stored);
        // Folders first, then names as people read them, case ignored.
        QCOMPARE(shownOrder(window), (QStringList{"Alpha", "zeta", "big", "firmware", "flashlist", "flashmap",
                                                  "Track2", "track10"}));

        // A click on Size: by size, folders still first; again: the other way round.
        const auto fileSizes = [&] {
            // Collects the sizes of the shown rows after the two folders.
            QList<quint64> sizes;
            // The sort model the views show, not the source model.
            const RomfsSortModel *sorted = shownModel(window);
            // Rows 0 and 1 are the two folders, which stay first whatever the order.
            for (int row = 2; row < sorted->rowCount(); ++row)
                sizes << sorted->index(row, 0).data(RomfsModel::SizeRole).toULongLong();
            return sizes;
        };
        // The list view's header; its section 1 is the size column.
        auto *header = listView(window)->header();
        // Five pixels into section 1, half way down the header: a click on Size.
        const QPoint sizeHeader(header->sectionViewportPosition(1) + 5, header->height() / 2);
        // The first click sorts by size, ascending.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, sizeHeader);
        // Folders are still first, Alpha before zeta.
        QCOMPARE(shownOrder(window).mid(0, 2), (QStringList{"Alpha", "zeta"}));
        QList<quint64> ascending = fileSizes();
        QVERIFY(std::is_sorted(ascending.cbegin(), ascending.cend()));
        // The 5000-byte file and the 100-byte ones differ, so ascending order puts a smaller size
        // first.
        QVERIFY(ascending.first() < ascending.last());
        // The second click on the same section sorts descending; the folders are reversed too.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, sizeHeader);
        QCOMPARE(shownOrder(window).mid(0, 2), (QStringList{"zeta", "Alpha"}));
        QList<quint64> descending = fileSizes();
        // Reversed descending sizes must equal the ascending ones, so one order is the mirror of
        // the other.
        std::reverse(descending.begin(), descending.end());
        QCOMPARE(descending, ascending);
    }
    // The choice outlives the window.
    MainWindow again;
    // The new window comes up sorted by size, descending, as the last click left it.
    QCOMPARE(listView(again)->header()->sortIndicatorSection(), 1);
    QCOMPARE(listView(again)->header()->sortIndicatorOrder(), Qt::DescendingOrder);
}

// Rows keep their height and icon cells their size after switching views, however long a name is.
void MainWindowTest::rowsAndIconCellsKeepTheirSize()
{
    MainWindow window;
    window.resize(800, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    connectWindow(window);
    // A long name with blanks and brackets, to force a cut-off or wrap.
    const QString longName = QStringLiteral("Legend of Zelda, The - Ocarina of Time (USA) (Rv 1)");
    makeFiles(window, {QStringLiteral("/a"), QLatin1Char('/') + longName});

    // The height of row a in the list view, before and after the switch.
    const auto rowHeight = [&] { return listView(window)->visualRect(shownIndex(window, rowOf(window, "a"))).height(); };
    const int before = rowHeight();
    trigger(window, "actionIconView");
    // Lets the icon view lay itself out before its rectangles are read.
    QApplication::processEvents();
    const QModelIndex shortItem = shownIndex(window, rowOf(window, "a"));
    const QModelIndex longItem = shownIndex(window, rowOf(window, longName));
    // Waits until the long item has been placed.
    QTRY_VERIFY(iconView(window)->visualRect(longItem).isValid());
    // One cell size for every item, however long its name.
    QCOMPARE(iconView(window)->visualRect(longItem).size(), iconView(window)->visualRect(shortItem).size());
    trigger(window, "actionListView");
    QApplication::processEvents();
    // Back in the list view, row a is as high as before.
    QCOMPARE(rowHeight(), before);

    // A cut-off name is whole in the tooltip, with the size in human units.
    QCOMPARE(longItem.data(Qt::ToolTipRole).toString(), longName + QStringLiteral("\n100 bytes (100 bytes)"));
    // Column 0 stretches and column 1 fits its contents.
    QCOMPARE(listView(window)->header()->sectionResizeMode(0), QHeaderView::Stretch);
    QCOMPARE(listView(window)->header()->sectionResizeMode(1), QHeaderView::ResizeToContents);
    // The size column shows the plain byte count, 100.
    QCOMPARE(shownIndex(window, rowOf(window, "a"), 1).data().toString(), QStringLiteral("100"));
}

// The volume's own entries are drawn at the sizes the others are: the rows are as high whichever
// entry sorts first, and their icons fill the icon grid's cells.
void MainWindowTest::volumeEntriesTakeTheRoomOfOthers()
{
    // Sorted ascending the root starts with a volume entry, sorted descending with a made file;
    // both rows must be the same height.
    MainWindow window;
    window.resize(800, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    connectWindow(window);
    makeFiles(window, {QStringLiteral("/zz.bin")});
    RomfsView *view = listView(window);
    // Sorts by name, lays out at once, and returns the first row's name and its height.
    const auto firstRow = [&](Qt::SortOrder order) {
        // Sorting through the view, as a header click would.
        view->sortByColumn(RomfsModel::NameColumn, order);
        // Lays out now, so visualRect gives the new order's height.
        view->doItemsLayout();
        const QModelIndex first = view->model()->index(0, 0);
        return std::pair{first.data().toString(), view->visualRect(first).height()};
    };
    // Ascending: firmware sorts before flashlist, flashmap and zz.bin.
    const auto [firstAscending, heightAscending] = firstRow(Qt::AscendingOrder);
    const auto [firstDescending, heightDescending] = firstRow(Qt::DescendingOrder);
    // With no folders, the first name ascending is firmware.
    QCOMPARE(firstAscending, QStringLiteral("firmware"));
    QCOMPARE(firstDescending, QStringLiteral("zz.bin"));
    // A volume entry in the first row makes it no taller or shorter than a file there.
    QCOMPARE(heightAscending, heightDescending);
    // Rows are at least as high as the list view's icons.
    QVERIFY(heightAscending >= view->iconSize().height());

    // Each icon must be available at both views' icon sizes.
    for (const QString name : {"firmware", "flashlist", "flashmap", "zz.bin"}) {
        const QIcon icon = shownIndex(window, rowOf(window, name)).data(Qt::DecorationRole).value<QIcon>();
        // actualSize gives the largest size up to the one asked for, so equality means the icon
        // fills the cell.
        QCOMPARE(icon.actualSize(iconView(window)->iconSize()), iconView(window)->iconSize());
        QCOMPARE(icon.actualSize(view->iconSize()), view->iconSize());
    }
}

// A volume entry renamed elsewhere is still the volume's own: its picture, its tooltip, and no
// Delete.
void MainWindowTest::volumeEntriesAreKnownByTheirType()
{
    // A volume entry renamed directly on the device keeps its picture and tooltip and still cannot
    // be deleted.
    MainWindow window;
    connectWindow(window);
    makeFiles(window, {QStringLiteral("/a")});
    QString error;
    // Renamed on the device, behind the window.
    QVERIFY2(window.device().renameEntry(QStringLiteral("/firmware"), QStringLiteral("/fw2"), false, &error),
             qPrintable(error));
    // Refreshed so the window lists fw2.
    trigger(window, "actionRefresh");
    // Renders each entry's icon at 16 pixels, so two icons can be compared as images.
    const auto picture = [&](const QString &name) {
        return shownIndex(window, rowOf(window, name)).data(Qt::DecorationRole).value<QIcon>().pixmap(16).toImage();
    };
    // fw2 gets the same picture as flashmap.
    QCOMPARE(picture(QStringLiteral("fw2")), picture(QStringLiteral("flashmap")));
    // and a different one from an ordinary file.
    QVERIFY(picture(QStringLiteral("fw2")) != picture(QStringLiteral("a")));
    const QString tip = shownIndex(window, rowOf(window, "fw2")).data(Qt::ToolTipRole).toString();
    QVERIFY2(tip.contains(QStringLiteral("The cartridge's firmware. It belongs to the volume itself.")), qPrintable(tip));

    // fw2 alone selected: Delete stays off.
    selectRows(listView(window), {rowOf(window, "fw2")});
    // The rename does not make fw2 an ordinary entry.
    QVERIFY(!isEnabled(window, "actionDelete"));
    selectRows(listView(window), {rowOf(window, "a")});
    QVERIFY(isEnabled(window, "actionDelete"));
}

// Each row gives the entry selected in /games, the key and modifiers pressed, the path shown
// afterwards, and the title of any dialog that opened.
void MainWindowTest::keyboard_data()
{
    QTest::addColumn<QString>("selected"); // in the listing of /games
    QTest::addColumn<int>("key");
    // Modifiers are kept as int and turned back into KeyboardModifiers in the test.
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("path");     // the path shown afterwards
    QTest::addColumn<QString>("dialog");   // the title of the dialog that opened, if any
    // Return on a folder opens it.
    QTest::newRow("Return opens a folder") << "inner" << int(Qt::Key_Return) << 0 << "/games/inner" << "";
    // The keypad Enter key carries KeypadModifier, as it does from a real keyboard.
    QTest::newRow("Enter opens a folder") << "inner" << int(Qt::Key_Enter) << int(Qt::KeypadModifier)
                                          << "/games/inner" << "";
    // Return on a file opens the destination dialog for a download; the path stays.
    QTest::newRow("Return on a file asks where to download it")
        << "file" << int(Qt::Key_Return) << 0 << "/games" << "Select destination";
    // Backspace goes up to the root, whatever is selected.
    QTest::newRow("Backspace goes up") << "file" << int(Qt::Key_Backspace) << 0 << "/" << "";
    QTest::newRow("Alt+Up goes up") << "file" << int(Qt::Key_Up) << int(Qt::AltModifier) << "/" << "";
    // F2 opens the Rename prompt.
    QTest::newRow("F2 renames") << "file" << int(Qt::Key_F2) << 0 << "/games" << "Rename";
}

// Presses the row's key on a selected entry of /games and checks where the window is and what
// dialog opened. Ctrl+A afterwards selects both entries.
void MainWindowTest::keyboard()
{
    QFETCH(QString, selected);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, path);
    QFETCH(QString, dialog);

    // Keys reach only an active window.
    MainWindow window;
    // Shown before connecting, so the key lands in an active window.
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    connectWindow(window);
    QString error;
    QVERIFY(window.device().makeDirectory(QStringLiteral("/games/inner"), &error));
    makeFiles(window, {QStringLiteral("/games/file")});
    goTo(window, QStringLiteral("/games"));
    // The view has focus, so the key reaches it.
    listView(window)->setFocus();
    // The row's entry is selected, and is also made the current index below.
    selectRows(listView(window), {rowOf(window, selected)});
    // Return and Enter act on the current index, so the selection alone is not enough.
    listView(window)->setCurrentIndex(shownIndex(window, rowOf(window, selected)));
    // A dialog is cancelled as soon as it opens.
    if (!dialog.isEmpty())
        m_answers->thenCancel();
    // The modifiers come from the row as int.
    QTest::keyClick(listView(window), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(waitUntilIdle(window));
    // Any queued cancel must have been used, so the dialog expected really opened.
    QTRY_COMPARE(m_answers->pending(), 0);
    QCOMPARE(pathField(window)->text(), path);
    // An empty title in the row means no dialog opened.
    QCOMPARE(m_answers->last().title, dialog);

    // Ctrl+A takes every entry.
    goTo(window, QStringLiteral("/games"));
    // Focus again, since the key above may have moved it.
    listView(window)->setFocus();
    QTest::keyClick(listView(window), Qt::Key_A, Qt::ControlModifier);
    // /games holds inner and file.
    QCOMPARE(listView(window)->selectionModel()->selectedRows().size(), 2);
}

// Rename on a volume entry first asks whether to go ahead, with No as the default, and asks for no
// name.
void MainWindowTest::volumeEntriesAskBeforeTheyMove()
{
    MainWindow window;
    connectWindow(window);
    makeFiles(window, {QStringLiteral("/a")});
    // The map entry's tooltip says it belongs to the volume.
    const QModelIndex map = shownIndex(window, rowOf(window, "flashmap"));
    QVERIFY2(map.data(Qt::ToolTipRole).toString().contains(QStringLiteral("belongs to the volume itself")),
             qPrintable(map.data(Qt::ToolTipRole).toString()));
    const auto picture = [&](const QString &name) {
        return shownIndex(window, rowOf(window, name)).data(Qt::DecorationRole).value<QIcon>().pixmap(16).toImage();
    };
    // Its picture differs from an ordinary file's.
    QVERIFY(picture(QStringLiteral("flashmap")) != picture(QStringLiteral("a")));

    // The volume's map entry selected alone.
    selectRows(listView(window), {rowOf(window, "flashmap")});
    // Enter keeps it where it is, and no name is asked for.
    thenEnterMustMeanNo();
    // The question comes before any name prompt; No ends it there.
    trigger(window, "actionRename");
    QCOMPARE(m_answers->unexpected(), 0);
    // One dialog: the question, with no name prompt after it.
    QCOMPARE(m_answers->seen().size(), 1);
    QCOMPARE(m_answers->last().text, QStringLiteral("flashmap belongs to the volume itself. Rename it anyway?"));
    QVERIFY(rowOf(window, "flashmap") >= 0);
}

// After a reload, the selected entries that still exist stay selected, and the actions follow
// them.
void MainWindowTest::selectionSurvivesAReload()
{
    MainWindow window;
    connectWindow(window);
    makeFiles(window, {QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")});
    // a and c are selected.
    selectRows(listView(window), {rowOf(window, "a"), rowOf(window, "c")});
    QString error;
    // c is removed directly on the device.
    QVERIFY(window.device().removeEntry(QStringLiteral("/c"), &error));
    // The refresh lists a, b and the volume entries; only a was selected and is still there.
    trigger(window, "actionRefresh");
    QStringList selected;
    for (const QModelIndex &index : listView(window)->selectionModel()->selectedRows())
        selected << index.data().toString();
    // Only a remains selected.
    QCOMPARE(selected, QStringList{QStringLiteral("a")});
    // One entry selected, so Rename is on.
    QVERIFY(isEnabled(window, "actionRename"));
}

// Dropping entries onto a folder moves them there; dropping onto a file or a folder onto itself
// does nothing, and a short nudge starts no drag.
void MainWindowTest::draggingOntoAFolderMovesThere()
{
    MainWindow window;
    window.resize(800, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    connectWindow(window);
    QString error;
    QVERIFY(window.device().makeDirectory(QStringLiteral("/target"), &error));
    makeFiles(window, {QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")});

    // What the views' own drag carries, dropped as a drag of ours would be.
    const auto dropEntries = [&](const QStringList &paths, const QString &onto) {
        // Drops the given paths onto the named entry of the list view, and returns whether the
        // drop was accepted.
        QAbstractItemView *view = listView(window);
        const QPoint pos = view->visualRect(shownIndex(window, rowOf(window, onto))).center();
        // Mime data built the way the views' own drag carries it.
        std::unique_ptr<QMimeData> mime(entrydrag::mimeFor(paths));
        // Enter, move and drop are sent to the viewport in the order a real drag sends them.
        QDragEnterEvent enter(pos, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &enter);
        QDragMoveEvent move(pos, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
        // The drop itself, at the same point.
        QDropEvent drop(QPointF(pos), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &drop);
        // Waits for the move and the reload the drop started.
        waitUntilIdle(window);
        // Returns the drop's accepted state, read after the window has handled it.
        return drop.isAccepted();
    };
    // a and b are dropped onto target together.
    QVERIFY(dropEntries({QStringLiteral("/a"), QStringLiteral("/b")}, QStringLiteral("target")));
    QCOMPARE(shownNames(window), (QStringList{"c", "target"}));
    QStringList moved;
    // Listed straight from the device, with full paths.
    for (const RomfsEntry &entry : window.device().list(QStringLiteral("/target"), &error))
        moved << entry.path;
    moved.sort();
    QCOMPARE(moved, (QStringList{"/target/a", "/target/b"}));

    // Onto a file, or a folder onto itself: nothing happens.
    QVERIFY(!dropEntries({QStringLiteral("/c")}, QStringLiteral("c")));
    // A folder cannot be moved into itself.
    QVERIFY(!dropEntries({QStringLiteral("/target")}, QStringLiteral("target")));
    // Neither refused drop moved anything.
    QCOMPARE(shownNames(window), (QStringList{"c", "target"}));
    // The refused drops opened no dialog either.
    QCOMPARE(m_answers->seen().size(), 0);

    // A move shorter than the platform's drag distance starts no drag.
    selectRows(listView(window), {rowOf(window, "c")});
    // Mouse press, a move short of the drag distance, and release, all on the viewport.
    QWidget *viewport = listView(window)->viewport();
    const QPoint start = listView(window)->visualRect(shownIndex(window, rowOf(window, "c"))).center();
    // Pressed at the centre of c.
    QTest::mousePress(viewport, Qt::LeftButton, {}, start);
    // Moves half the start distance to the right, with the left button held.
    QMouseEvent nudge(QEvent::MouseMove, start + QPoint(QApplication::startDragDistance() / 2, 0),
                      viewport->mapToGlobal(start), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    // Sent directly, the way a real move would arrive.
    QApplication::sendEvent(viewport, &nudge);
    // Released where it started.
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, start);
    // No drag began, so no dialog opened.
    QCOMPARE(m_answers->seen().size(), 0);
}

// The capacity label shows used and total space and the free entries and folders. It follows new
// entries, and hides on disconnect.
void MainWindowTest::capacityAtAGlance()
{
    MainWindow window;
    // Shown, since the hidden state of the capacity widget is checked at the end.
    window.show();
    connectWindow(window);
    auto *label = window.findChild<QLabel *>(QStringLiteral("capacityLabel"));
    auto *bar = window.findChild<QProgressBar *>(QStringLiteral("capacityBar"));
    QVERIFY(label && bar);
    // Matches the label: used space, total MiB with one decimal, free entries and free folders.
    const auto figures = [&] {
        // Static, so the pattern is built once for all calls.
        static const QRegularExpression pattern(
            QStringLiteral("^(.+) of (\\d+\\.\\d) MiB used · (\\d+) entries and (\\d+) folders free$"));
        return pattern.match(label->text());
    };
    VolumeUsage usage;
    QString error;
    QVERIFY(window.device().volumeUsage(&usage, &error));
    // Read after connecting, against the device's own figures.
    QRegularExpressionMatch match = figures();
    QVERIFY2(match.hasMatch(), qPrintable(label->text()));
    // Total in MiB with one decimal, e.g. 2,000,000 bytes ÷ 1,048,576 = 1.907… shows as "1.9".
    QCOMPARE(match.captured(2), QString::number(double(usage.totalBytes) / (1024 * 1024), 'f', 1));
    // The free entries match the device's figures.
    QCOMPARE(match.captured(3).toInt(), usage.entriesFree);
    QCOMPARE(match.captured(4).toInt(), usage.foldersFree);
    // A freshly formatted volume has 15 folders free, as the label shows.
    QCOMPARE(match.captured(4).toInt(), 15);
    // The firmware label stays as it is beside it.
    QCOMPARE(statusText(window), QStringLiteral("FW 1.3 | Free %1 bytes").arg(usage.freeBytes));

    // A new folder takes one entry and one folder.
    m_answers->thenType(QStringLiteral("saves"));
    trigger(window, "actionNewFolder");
    match = figures();
    // One entry fewer than before.
    QCOMPARE(match.captured(3).toInt(), usage.entriesFree - 1);
    // 15 − 1 = 14.
    QCOMPARE(match.captured(4).toInt(), 14);
    // The capacity bar stays within 0 to 100.
    QVERIFY(bar->value() >= 0 && bar->value() <= 100);

    // A file of one sector would read as 0.0 MiB: the used space has a unit of its own.
    QCOMPARE(match.captured(1), QStringLiteral("0 bytes"));
    // One 100-byte file takes one 4096-byte sector, shown as 4.0 KiB instead of 0.0 MiB.
    makeFiles(window, {QStringLiteral("/small")});
    // Compared only as the start of the label: used space, then the same total as before.
    QVERIFY2(label->text().startsWith(QStringLiteral("4.0 KiB of %1 MiB used").arg(match.captured(2))),
             qPrintable(label->text()));

    // Disconnecting hides the capacity display.
    trigger(window, "actionDisconnect");
    QVERIFY(window.findChild<QWidget *>(QStringLiteral("capacityWidget"))->isHidden());
}

// Reboot and Bootloader say in the notice what was done; the status line keeps the firmware and
// free space.
void MainWindowTest::rebootAndBootloaderSayWhatHappened()
{
    MainWindow window;
    connectWindow(window);
    // No notice before the first command.
    QCOMPARE(noticeText(window), QString());
    trigger(window, "actionReboot");
    QCOMPARE(noticeText(window), QStringLiteral("The cartridge was told to restart."));
    m_answers->thenPress(QMessageBox::Yes);
    trigger(window, "actionBootloader");
    // The Bootloader question was answered Yes.
    QCOMPARE(noticeText(window), QStringLiteral("The cartridge was told to restart into its bootloader."));
    QVERIFY(statusText(window).startsWith(QStringLiteral("FW 1.3 | Free ")));
}

// When the proxy goes away, the next refresh fails. The window shows an error and goes back to its
// disconnected state.
void MainWindowTest::aLostLinkShowsDisconnected()
{
    // A proxy of its own, so stopping it does not affect the shared one.
    QTemporaryDir dir;
    ProxyProcess proxy;
    // A new blank 2M image, formatted below through the window's device.
    QVERIFY2(proxy.start(dir.filePath(QStringLiteral("flash.img")), {QStringLiteral("--size"), QStringLiteral("2M")}),
             qPrintable(proxy.errorText()));
    MainWindow window;
    m_answers->thenType(QStringLiteral("127.0.0.1:%1").arg(proxy.port()));
    trigger(window, "actionConnectRemote");
    QVERIFY(window.device().isConnected());
    QString error;
    QVERIFY(window.device().format(&error));
    // The formatted root is listed before the link goes.
    trigger(window, "actionRefresh");
    // Forgets the connection's dialogs.
    m_answers->clear();

    // Stops the proxy while the window is still connected.
    proxy.stop();
    m_answers->thenPress(QMessageBox::Ok);
    // The refresh is the first thing to find the link gone.
    trigger(window, "actionRefresh");
    QTRY_COMPARE(m_answers->pending(), 0);
    QCOMPARE(m_answers->last().title, QStringLiteral("Error"));
    QVERIFY(!window.device().isConnected());
    QCOMPARE(statusText(window), QStringLiteral("Disconnected"));
    // Connecting is possible again.
    QVERIFY(isEnabled(window, "actionConnectRemote"));
    // The listing is emptied, as on a normal disconnect.
    QCOMPARE(windowModel(window)->rowCount(), 0);
}

// Connects at start to the address given, or with no option to the one last used, unless that
// setting is off. A remembered address that fails stays quiet; an address given as an option
// reports its failure.
void MainWindowTest::connectsAtStart()
{
    // The shared proxy's address.
    const QString address = QStringLiteral("127.0.0.1:%1").arg(m_proxy.port());
    {
        // As asked on the command line.
        MainWindow window;
        // The option pair: false and the address.
        window.connectAtStart({false, address});
        QVERIFY(waitUntilIdle(window));
        QVERIFY(window.device().isConnected());
        QVERIFY(statusText(window).startsWith(QStringLiteral("FW 1.3 | Free ")));
        QVERIFY(windowModel(window)->rowCount() > 0);
    }
    {
        // With no option: the last cartridge used.
        MainWindow window;
        // The first block's connection saved this address, and a default option uses it.
        window.connectAtStart({});
        QVERIFY(waitUntilIdle(window));
        QVERIFY(window.device().isConnected());
    }
    {
        // Unless the setting is off.
        QSettings().setValue(QStringLiteral("reconnectAtStart"), false);
        // With reconnectAtStart false, a window with no option makes no connection.
        MainWindow window;
        window.connectAtStart({});
        QVERIFY(waitUntilIdle(window));
        QVERIFY(!window.device().isConnected());
        // Removed again, so the next block starts from the default.
        QSettings().remove(QStringLiteral("reconnectAtStart"));
    }
    {
        // A remembered cartridge that is not there: quietly disconnected.
        QTcpServer probe;
        // A port that was free a moment ago; nothing listens on it.
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 freePort = probe.serverPort();
        probe.close();
        // Saved as the last address, so a start with no option tries this port.
        QSettings().setValue(QStringLiteral("lastRemoteAddress"), QStringLiteral("127.0.0.1:%1").arg(freePort));
        MainWindow window;
        window.connectAtStart({});
        QVERIFY(waitUntilIdle(window));
        QVERIFY(!window.device().isConnected());
        // The status line stays Disconnected.
        QCOMPARE(statusText(window), QStringLiteral("Disconnected"));
        // The remembered address failed without any dialog.
        QCOMPARE(m_answers->seen().size(), 0);
        // Asked for on the command line, the failure is told.
        m_answers->thenPress(QMessageBox::Ok);
        // The same address given as the option: its failure is shown.
        window.connectAtStart({false, QStringLiteral("127.0.0.1:%1").arg(freePort)});
        QTRY_COMPARE(m_answers->pending(), 0);
        QCOMPARE(m_answers->last().title, QStringLiteral("Error"));
    }
}

// Makes the application object and runs every private slot of MainWindowTest in declaration order.
QTEST_MAIN(MainWindowTest)
#include "mainwindow_test.moc"
