// The real window against a virtual cartridge served by flashkeep-proxy: start state, actions,
// status, connection, navigation, entry commands, dialogs and the context menu.

#include "mainwindow.h"
#include "modalanswerer.h"
#include "proxyprocess.h"
#include "romfsiconview.h"
#include "romfsmodel.h"
#include "romfsview.h"
#include "translationloader.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

namespace {

const QStringList ActionNames = {
    QStringLiteral("actionConnectUsb"), QStringLiteral("actionConnectRemote"), QStringLiteral("actionDisconnect"),
    QStringLiteral("actionRefresh"),    QStringLiteral("actionUpload"),        QStringLiteral("actionDownload"),
    QStringLiteral("actionDelete"),     QStringLiteral("actionNewFolder"),     QStringLiteral("actionRename"),
    QStringLiteral("actionFormat"),     QStringLiteral("actionSettings"),      QStringLiteral("actionUsage"),
    QStringLiteral("actionReboot"),     QStringLiteral("actionBootloader"),    QStringLiteral("actionIconView"),
    QStringLiteral("actionListView"),   QStringLiteral("actionAbout"),         QStringLiteral("actionQuit"),
};

// Names of the actions that are enabled, in the order above.
QStringList enabledActions(const QWidget &window)
{
    QStringList names;
    for (const QString &name : ActionNames) {
        const auto *action = window.findChild<QAction *>(name);
        if (action && action->isEnabled())
            names << name;
    }
    return names;
}

QStringList actionTexts(const QList<QAction *> &actions)
{
    QStringList texts;
    for (const QAction *action : actions)
        texts << (action->isSeparator() ? QStringLiteral("|") : action->text());
    return texts;
}

const QStringList AlwaysEnabled = {
    QStringLiteral("actionSettings"), QStringLiteral("actionUsage"),  QStringLiteral("actionIconView"),
    QStringLiteral("actionListView"), QStringLiteral("actionAbout"),  QStringLiteral("actionQuit"),
};

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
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
    void cancellingTheAddressPromptChangesNothing();
    void failingConnectionsKeepTheWindowAsItWas_data();
    void failingConnectionsKeepTheWindowAsItWas();
    void refreshNeedsAConnection();

    void normalisesPaths_data();
    void normalisesPaths();
    void goesUp_data();
    void goesUp();
    void upAtTheRootListsNothing();
    void missingDirectoryKeepsTheOldEntries();
    void doubleClickOpensDirectoriesOnly();
    void buildsChildPaths_data();
    void buildsChildPaths();

    void enablesActionsFromTheSelection_data();
    void enablesActionsFromTheSelection();
    void switchingViewsKeepsTheActionsUntilTheSelectionChanges();
    void countsARowOnceWhateverCellsAreSelected();

    void createsFolders();
    void newFolderErrorsAndCancel();
    void deletesTheSelection();
    void deletionStopsAtTheFirstFailure();
    void deletingANonEmptyFolderFailsAndStillReloads();
    void renamesAndMoves();
    void renameNeedsExactlyOneEntry();
    void renameErrorsAndCancel();

    void formatsTheVolume();
    void rebootsWithoutAskingAndBootloaderAsks();
    void cartridgeCommandFailuresAreShown();

    void settingsDialogOkCancelAndReset();
    void settingsSurviveANewWindow();
    void aboutAndUsageTexts();
    void contextMenuOffersTheEntryActions();
    void emptyMessagesShowNothing();

private:
    // The window's commands, reached as the user's actions reach them.
    void connectWindow(MainWindow &window);
    void makeFiles(MainWindow &window, const QStringList &remotePaths);
    QStringList shownNames(MainWindow &window) const;
    void selectRows(MainWindow &window, QAbstractItemView *view, const QList<int> &rows);
    int rowOf(MainWindow &window, const QString &name) const;
    static QString statusText(MainWindow &window) { return window.m_statusLabel->text(); }

    QTemporaryDir m_dir;
    ProxyProcess m_proxy;
    ModalAnswerer *m_answers = nullptr;
    QString m_localFile;
};

void MainWindowTest::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Orlenta"));
    QCoreApplication::setApplicationName(QStringLiteral("Flashkeep"));
    QVERIFY(m_dir.isValid());
    QVERIFY2(m_proxy.start(m_dir.filePath(QStringLiteral("flash.img")), {QStringLiteral("--size"), QStringLiteral("4M")}),
             qPrintable(m_proxy.errorText()));

    // The image starts blank; give it a volume once, as a user would with Format.
    RomfsDevice device;
    QVERIFY2(device.connectRemote(QHostAddress::LocalHost, m_proxy.port()), qPrintable(device.lastError()));
    QString error;
    QVERIFY2(device.format(&error), qPrintable(error));
    device.disconnect();

    m_localFile = m_dir.filePath(QStringLiteral("payload.bin"));
    QFile file(m_localFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(100, 'x'));
}

void MainWindowTest::init()
{
    QSettings().clear();
    m_answers = new ModalAnswerer(this);
}

void MainWindowTest::cleanup()
{
    // A dialog that a test left unanswered would otherwise stall the next one.
    QCOMPARE(m_answers->unexpected(), 0);
    QCOMPARE(m_answers->pending(), 0);
    delete m_answers;
    m_answers = nullptr;
}

void MainWindowTest::cleanupTestCase()
{
    m_proxy.stop();
}

void MainWindowTest::connectWindow(MainWindow &window)
{
    m_answers->thenType(QStringLiteral("127.0.0.1:%1").arg(m_proxy.port()));
    window.connectRemote();
    QVERIFY2(window.m_device.isConnected(), qPrintable(m_answers->last().text));
    // Every test starts from an empty volume.
    QString error;
    QVERIFY2(window.m_device.format(&error), qPrintable(error));
    window.changePath(QStringLiteral("/"));
    m_answers->clear();
}

void MainWindowTest::makeFiles(MainWindow &window, const QStringList &remotePaths)
{
    for (const QString &path : remotePaths) {
        QString error;
        QVERIFY2(window.m_device.uploadFile(m_localFile, path, false, -1, &error), qPrintable(error));
    }
    window.loadDirectory();
}

QStringList MainWindowTest::shownNames(MainWindow &window) const
{
    // A formatted root always holds the volume's own three entries; they are left out here.
    static const QStringList reserved = {QStringLiteral("firmware"), QStringLiteral("flashlist"),
                                         QStringLiteral("flashmap")};
    QStringList names;
    for (int row = 0; row < window.m_model->rowCount(); ++row) {
        const RomfsEntry entry = window.m_model->entryAt(row);
        if (entry.path != QLatin1Char('/') + entry.name || !reserved.contains(entry.name))
            names << entry.name;
    }
    names.sort();
    return names;
}

void MainWindowTest::selectRows(MainWindow &, QAbstractItemView *view, const QList<int> &rows)
{
    auto *selection = view->selectionModel();
    selection->clearSelection();
    const auto flags = view->selectionBehavior() == QAbstractItemView::SelectRows
                           ? QItemSelectionModel::Select | QItemSelectionModel::Rows
                           : QItemSelectionModel::Select;
    for (int row : rows)
        selection->select(view->model()->index(row, 0), flags);
}

int MainWindowTest::rowOf(MainWindow &window, const QString &name) const
{
    for (int row = 0; row < window.m_model->rowCount(); ++row) {
        if (window.m_model->entryAt(row).name == name)
            return row;
    }
    return -1;
}

// ---- Start state, form and icons ----

void MainWindowTest::startsDisconnectedInListMode()
{
    MainWindow window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Flashkeep"));
    QVERIFY(statusText(window).isEmpty());
    auto *stack = window.findChild<QStackedWidget *>(QStringLiteral("viewStack"));
    QCOMPARE(stack->currentWidget(), static_cast<QWidget *>(window.m_treeView));
    QCOMPARE(window.m_currentView, static_cast<QAbstractItemView *>(window.m_treeView));
    QVERIFY(window.findChild<QAction *>(QStringLiteral("actionListView"))->isChecked());
    QVERIFY(!window.findChild<QAction *>(QStringLiteral("actionIconView"))->isChecked());
    QCOMPARE(sorted(enabledActions(window)),
             sorted(AlwaysEnabled + QStringList{QStringLiteral("actionConnectUsb"), QStringLiteral("actionConnectRemote")}));
    QCOMPARE(window.m_pathEdit->text(), QStringLiteral("/"));
    QCOMPARE(window.m_pathEdit->placeholderText(), QStringLiteral("/"));
    QCOMPARE(window.m_currentPath, QStringLiteral("/"));
    QVERIFY(window.m_progressBar->isHidden());
    QCOMPARE(window.m_model->rowCount(), 0);
    // A fresh user gets the default settings.
    QCOMPARE(window.m_fixRomEnabled, false);
    QCOMPARE(window.m_askFixRom, true);
    QCOMPARE(window.m_lastRemoteAddress, QStringLiteral("127.0.0.1:6464"));
}

void MainWindowTest::buildsTheMenusToolBarAndShortcuts()
{
    MainWindow window;
    const auto *menuBar = window.menuBar();
    QCOMPARE(actionTexts(menuBar->actions()),
             (QStringList{"&File", "&Edit", "&Tools", "&View", "&Help"}));
    const auto menu = [&](const char *name) { return window.findChild<QMenu *>(QString::fromLatin1(name))->actions(); };
    QCOMPARE(actionTexts(menu("menuFile")),
             (QStringList{"Connect USB", "Connect Remote", "Disconnect", "|", "Reboot", "Bootloader", "|", "Quit"}));
    QCOMPARE(actionTexts(menu("menuEdit")),
             (QStringList{"Refresh", "Upload", "Download", "New Folder", "Rename", "Delete"}));
    QCOMPARE(actionTexts(menu("menuTools")), (QStringList{"Format", "Settings..."}));
    QCOMPARE(actionTexts(menu("menuView")), (QStringList{"Icon View", "List View"}));
    QCOMPARE(actionTexts(menu("menuHelp")), (QStringList{"How to Use", "About"}));

    auto *toolBar = window.findChild<QToolBar *>(QStringLiteral("toolBar"));
    QCOMPARE(toolBar->windowTitle(), QStringLiteral("Main Toolbar"));
    QVERIFY(!toolBar->isMovable());
    QCOMPARE(actionTexts(toolBar->actions()),
             (QStringList{"Connect USB", "Connect Remote", "Disconnect", "|", "Refresh", "Upload", "Download",
                          "New Folder", "Rename", "Delete", "|", "Icon View", "List View"}));

    const auto shortcut = [&](const char *name) {
        return window.findChild<QAction *>(QString::fromLatin1(name))->shortcut();
    };
    QCOMPARE(shortcut("actionRefresh"), QKeySequence(QStringLiteral("F5")));
    QCOMPARE(shortcut("actionDelete"), QKeySequence(QStringLiteral("Del")));
    QCOMPARE(shortcut("actionQuit"), QKeySequence(QStringLiteral("Ctrl+Q")));
    QVERIFY(shortcut("actionUpload").isEmpty());

    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("pathLabel"))->text(), QStringLiteral("Path:"));
    QCOMPARE(window.findChild<QToolButton *>(QStringLiteral("upButton"))->text(), QStringLiteral("Up"));
    QVERIFY(window.findChild<RomfsView *>(QStringLiteral("treeView")));
    QVERIFY(window.findChild<RomfsIconView *>(QStringLiteral("iconView")));
    QCOMPARE(window.m_iconView->viewMode(), QListView::IconMode);
    QCOMPARE(window.m_iconView->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(window.m_treeView->selectionMode(), QAbstractItemView::ExtendedSelection);
}

void MainWindowTest::picksBlackOrWhiteIcons_data()
{
    QTest::addColumn<int>("lightness");
    QTest::addColumn<QString>("upPath");
    QTest::addColumn<QRgb>("strokeColour");
    QTest::newRow("lightness 128 is a light theme") << 128 << ":/icons/up.svg" << qRgb(0, 0, 0);
    QTest::newRow("lightness 129 is a dark theme") << 129 << ":/icons/light/up.svg" << qRgb(255, 255, 255);
}

void MainWindowTest::picksBlackOrWhiteIcons()
{
    QFETCH(int, lightness);
    QFETCH(QString, upPath);
    QFETCH(QRgb, strokeColour);

    const QPalette original = QApplication::palette();
    QPalette palette = original;
    palette.setColor(QPalette::WindowText, QColor::fromHsl(0, 0, lightness));
    QApplication::setPalette(palette);
    MainWindow window;
    const QString chosenPath = window.iconResourcePath(QStringLiteral("up"));
    QApplication::setPalette(original);

    QCOMPARE(chosenPath, upPath);
    QVERIFY(QFile::exists(upPath));
    // The pictures were looked up once, at construction, and are drawn in the chosen colour.
    const QList<QIcon> icons = {window.m_actionUpload->icon(), window.m_actionIconView->icon(),
                                window.findChild<QToolButton *>(QStringLiteral("upButton"))->icon()};
    for (const QIcon &icon : icons) {
        const QImage image = icon.pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32);
        QVERIFY(!image.isNull());
        int strokes = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                if (qAlpha(pixel) == 255) {
                    QCOMPARE(qRgb(qRed(pixel), qGreen(pixel), qBlue(pixel)), strokeColour);
                    ++strokes;
                }
            }
        }
        QVERIFY(strokes > 0);
    }
}

void MainWindowTest::searchesTranslationsInOrder()
{
    const QString executableDirectory = QCoreApplication::applicationDirPath();
    const QString beside = QDir(executableDirectory).filePath(QStringLiteral("translations"));
    QDir(beside).removeRecursively();
    QCOMPARE(translationSearchPaths(),
             (QStringList{executableDirectory, QDir::currentPath(), QStringLiteral(":/translations")}));

    QVERIFY(QDir().mkpath(beside));
    const QStringList withFolder = translationSearchPaths();
    QDir(beside).removeRecursively();
    QCOMPARE(withFolder,
             (QStringList{executableDirectory, QDir(beside).absolutePath(), QDir::currentPath(),
                          QStringLiteral(":/translations")}));
}

// ---- Connection ----

void MainWindowTest::connectsAndDisconnects()
{
    MainWindow window;
    m_answers->thenType(QStringLiteral("127.0.0.1:%1").arg(m_proxy.port()));
    window.connectRemote();
    const SeenDialog prompt = m_answers->seen().value(0);
    QCOMPARE(prompt.title, QStringLiteral("Remote Address"));
    QCOMPARE(prompt.text, QStringLiteral("Enter host and port (host:port):"));
    QCOMPARE(prompt.value, QStringLiteral("127.0.0.1:6464"));
    QVERIFY(window.m_device.isConnected());
    QCOMPARE(QSettings().value(QStringLiteral("lastRemoteAddress")).toString(),
             QStringLiteral("127.0.0.1:%1").arg(m_proxy.port()));

    QString error;
    QVERIFY(window.m_device.format(&error));
    QVERIFY(window.m_device.makeDirectory(QStringLiteral("/games"), &error));
    window.changePath(QStringLiteral("/games"));
    makeFiles(window, {QStringLiteral("/games/a.bin")});
    QCOMPARE(shownNames(window), QStringList{QStringLiteral("a.bin")});

    // Firmware 1.3 from the cartridge, free space as the volume counts it.
    const quint64 freeBytes = window.m_device.freeSpace();
    QVERIFY(freeBytes > 0);
    QCOMPARE(statusText(window), QStringLiteral("FW 1.3 | Free %1 bytes").arg(freeBytes));
    QCOMPARE(sorted(enabledActions(window)),
             sorted(AlwaysEnabled + QStringList{"actionDisconnect", "actionRefresh", "actionUpload", "actionNewFolder",
                                                "actionFormat", "actionReboot", "actionBootloader"}));

    window.disconnectDevice();
    QVERIFY(!window.m_device.isConnected());
    QCOMPARE(window.m_model->rowCount(), 0);
    QCOMPARE(statusText(window), QStringLiteral("Disconnected"));
    QCOMPARE(sorted(enabledActions(window)),
             sorted(AlwaysEnabled + QStringList{"actionConnectUsb", "actionConnectRemote"}));
    QCOMPARE(window.m_currentPath, QStringLiteral("/games"));

    // The next connection lists the directory shown before, and offers the last address.
    m_answers->thenType(QStringLiteral("127.0.0.1:%1").arg(m_proxy.port()));
    window.connectRemote();
    QCOMPARE(m_answers->last().value, QStringLiteral("127.0.0.1:%1").arg(m_proxy.port()));
    QCOMPARE(shownNames(window), QStringList{QStringLiteral("a.bin")});
}

void MainWindowTest::remoteAddressRules_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("message");    // empty: connects
    QTest::addColumn<QString>("remembered"); // the saved address after a connection

    const QString port = QString::number(m_proxy.port());
    QTest::newRow("blanks around the colon") << "127.0.0.1 : " + port << QString() << "127.0.0.1:" + port;
    QTest::newRow("blanks around the answer") << "  127.0.0.1:" + port + "  " << QString() << "127.0.0.1:" + port;
    QTest::newRow("port 0") << "127.0.0.1:0" << "Invalid host or port." << QString();
    QTest::newRow("port 65536") << "127.0.0.1:65536" << "Invalid host or port." << QString();
    QTest::newRow("port beyond 32 bits") << "127.0.0.1:4294967297" << "Invalid host or port." << QString();
    QTest::newRow("negative port") << "127.0.0.1:-1" << "Invalid host or port." << QString();
    QTest::newRow("port not a number") << "127.0.0.1:http" << "Invalid host or port." << QString();
    QTest::newRow("host name") << "localhost:" + port << "Invalid IP address." << QString();
    QTest::newRow("colon first") << ":" + port << "Address must be in host:port format." << QString();
    QTest::newRow("colon last") << "127.0.0.1:" << "Address must be in host:port format." << QString();
    QTest::newRow("no colon") << "127.0.0.1" << "Address must be in host:port format." << QString();
}

void MainWindowTest::remoteAddressRules()
{
    QFETCH(QString, answer);
    QFETCH(QString, message);
    QFETCH(QString, remembered);

    MainWindow window;
    m_answers->thenType(answer);
    if (!message.isEmpty())
        m_answers->thenPress(QMessageBox::Ok);
    window.connectRemote();
    QTRY_COMPARE(m_answers->pending(), 0);

    if (message.isEmpty()) {
        QCOMPARE(m_answers->seen().size(), 1);
        QVERIFY(window.m_device.isConnected());
        QCOMPARE(window.m_lastRemoteAddress, remembered);
        QCOMPARE(QSettings().value(QStringLiteral("lastRemoteAddress")).toString(), remembered);
    } else {
        QCOMPARE(m_answers->seen().size(), 2);
        QCOMPARE(m_answers->last().title, QStringLiteral("Error"));
        QCOMPARE(m_answers->last().text, message);
        QVERIFY(!window.m_device.isConnected());
        QCOMPARE(window.m_lastRemoteAddress, QStringLiteral("127.0.0.1:6464"));
        QVERIFY(!QSettings().contains(QStringLiteral("lastRemoteAddress")));
    }
}

void MainWindowTest::cancellingTheAddressPromptChangesNothing()
{
    MainWindow window;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt == 0)
            m_answers->thenCancel();
        else
            m_answers->thenType(QStringLiteral("   "));
        window.connectRemote();
        QTRY_COMPARE(m_answers->pending(), 0);
    }
    QCOMPARE(m_answers->seen().size(), 2); // the two prompts, no message
    QVERIFY(!window.m_device.isConnected());
    QVERIFY(statusText(window).isEmpty());
}

void MainWindowTest::failingConnectionsKeepTheWindowAsItWas_data()
{
    QTest::addColumn<bool>("usb");
    QTest::newRow("proxy not listening") << false;
    QTest::newRow("no cartridge on USB") << true;
}

void MainWindowTest::failingConnectionsKeepTheWindowAsItWas()
{
    QFETCH(bool, usb);

    MainWindow window;
    RomfsEntry sentinel;
    sentinel.name = QStringLiteral("kept");
    window.m_model->setEntries({sentinel});
    const QStringList enabledBefore = enabledActions(window);

    if (!usb) {
        // A port that was free a moment ago: nothing listens there.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 freePort = probe.serverPort();
        probe.close();
        m_answers->thenType(QStringLiteral("127.0.0.1:%1").arg(freePort));
    }
    m_answers->thenPress(QMessageBox::Ok);
    if (usb)
        window.connectUsb();
    else
        window.connectRemote();
    QTRY_COMPARE(m_answers->pending(), 0);

    QVERIFY(!window.m_device.isConnected());
    QCOMPARE(m_answers->last().title, QStringLiteral("Error"));
    QVERIFY(!m_answers->last().text.isEmpty());
    QCOMPARE(m_answers->last().text, window.m_device.lastError());
    QCOMPARE(window.m_model->entryAt(0).name, QStringLiteral("kept"));
    QCOMPARE(enabledActions(window), enabledBefore);
    QCOMPARE(window.m_lastRemoteAddress, QStringLiteral("127.0.0.1:6464"));
    QCOMPARE(window.m_currentPath, QStringLiteral("/"));
}

void MainWindowTest::refreshNeedsAConnection()
{
    MainWindow window;
    m_answers->thenPress(QMessageBox::Ok);
    window.findChild<QAction *>(QStringLiteral("actionRefresh"))->setEnabled(true);
    window.refreshListing();
    QTRY_COMPARE(m_answers->pending(), 0);
    QCOMPARE(m_answers->last().title, QStringLiteral("Info"));
    QCOMPARE(m_answers->last().text, QStringLiteral("Please connect to a device first."));
}

// ---- Navigation ----

void MainWindowTest::normalisesPaths_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("path");
    QTest::newRow("empty") << "" << "/";
    QTest::newRow("root") << "/" << "/";
    QTest::newRow("no leading slash") << "games" << "/games";
    QTest::newRow("trailing slash") << "/games/" << "/games";
    QTest::newRow("only one trailing slash goes") << "/games//" << "/games/";
    QTest::newRow("nothing else is touched") << "/a/./b/../ c" << "/a/./b/../ c";
}

void MainWindowTest::normalisesPaths()
{
    QFETCH(QString, typed);
    QFETCH(QString, path);
    MainWindow window; // not connected: the path changes, nothing is listed, nothing is shown
    window.m_pathEdit->setText(typed);
    QTest::keyClick(window.m_pathEdit, Qt::Key_Return);
    QCOMPARE(window.m_currentPath, path);
    QCOMPARE(window.m_pathEdit->text(), path);
    QCOMPARE(m_answers->seen().size(), 0);
}

void MainWindowTest::goesUp_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("two levels") << "/games/sub" << "/games";
    QTest::newRow("one level") << "/games" << "/";
    QTest::newRow("root") << "/" << "/";
    QTest::newRow("trailing slash kept by the field") << "/games//" << "/";
}

void MainWindowTest::goesUp()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    MainWindow window;
    window.changePath(from);
    QTest::mouseClick(window.findChild<QToolButton *>(QStringLiteral("upButton")), Qt::LeftButton);
    QCOMPARE(window.m_currentPath, to);
}

void MainWindowTest::upAtTheRootListsNothing()
{
    MainWindow window;
    connectWindow(window);
    RomfsEntry sentinel;
    sentinel.name = QStringLiteral("not listed again");
    window.m_model->setEntries({sentinel});
    window.navigateUp();
    QCOMPARE(window.m_model->entryAt(0).name, QStringLiteral("not listed again"));
}

void MainWindowTest::missingDirectoryKeepsTheOldEntries()
{
    MainWindow window;
    connectWindow(window);
    QString error;
    QVERIFY(window.m_device.makeDirectory(QStringLiteral("/games"), &error));
    window.loadDirectory();
    QCOMPARE(shownNames(window), QStringList{QStringLiteral("games")});

    m_answers->thenPress(QMessageBox::Ok);
    window.m_pathEdit->setText(QStringLiteral("/games/missing"));
    QTest::keyClick(window.m_pathEdit, Qt::Key_Return);
    QTRY_COMPARE(m_answers->pending(), 0);
    QCOMPARE(m_answers->last().title, QStringLiteral("Error"));
    QVERIFY2(m_answers->last().text.startsWith(QStringLiteral("Cannot open /games/missing: ")),
             qPrintable(m_answers->last().text));
    QCOMPARE(window.m_pathEdit->text(), QStringLiteral("/games/missing"));
    QCOMPARE(shownNames(window), QStringList{QStringLiteral("games")});

    // Up starts from the typed path.
    window.navigateUp();
    QCOMPARE(window.m_currentPath, QStringLiteral("/games"));
    QCOMPARE(window.m_model->rowCount(), 0);
}

void MainWindowTest::doubleClickOpensDirectoriesOnly()
{
    MainWindow window;
    window.resize(800, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    connectWindow(window);
    QString error;
    QVERIFY(window.m_device.makeDirectory(QStringLiteral("/games/inner"), &error));
    makeFiles(window, {QStringLiteral("/file.bin")});

    const auto doubleClick = [&](QAbstractItemView *view, const QString &name) {
        const QModelIndex index = window.m_model->index(rowOf(window, name), 0);
        const QPoint centre = view->visualRect(index).center();
        // The first click of a double click is a press and release of its own.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, centre);
    };

    doubleClick(window.m_treeView, QStringLiteral("file.bin"));
    QCOMPARE(window.m_currentPath, QStringLiteral("/"));
    doubleClick(window.m_treeView, QStringLiteral("games"));
    QCOMPARE(window.m_currentPath, QStringLiteral("/games"));
    QCOMPARE(shownNames(window), QStringList{QStringLiteral("inner")});

    window.setIconMode();
    doubleClick(window.m_iconView, QStringLiteral("inner"));
    QCOMPARE(window.m_currentPath, QStringLiteral("/games/inner"));

    // Activation from the keyboard opens nothing.
    window.changePath(QStringLiteral("/"));
    window.setListMode();
    window.m_treeView->setFocus();
    window.m_treeView->setCurrentIndex(window.m_model->index(rowOf(window, QStringLiteral("games")), 0));
    QTest::keyClick(window.m_treeView, Qt::Key_Return);
    QCOMPARE(window.m_currentPath, QStringLiteral("/"));

    window.onItemActivated(QModelIndex());
    QCOMPARE(window.m_currentPath, QStringLiteral("/"));
}

void MainWindowTest::buildsChildPaths_data()
{
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::newRow("root") << "/" << "a" << "/a";
    QTest::newRow("subdirectory") << "/x" << "a" << "/x/a";
    QTest::newRow("trailing slash") << "/x/" << "a" << "/x/a";
    QTest::newRow("empty directory") << "" << "a" << "/a";
    QTest::newRow("name with a slash") << "/x" << "b/c" << "/x/b/c";
}

void MainWindowTest::buildsChildPaths()
{
    QFETCH(QString, directory);
    QFETCH(QString, name);
    QFETCH(QString, path);
    MainWindow window;
    QCOMPARE(window.childPath(directory, name), path);
}

// ---- Selection and the enabled actions ----

void MainWindowTest::enablesActionsFromTheSelection_data()
{
    QTest::addColumn<bool>("iconMode");
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("downloadAndDelete");
    QTest::addColumn<bool>("rename");
    for (bool iconMode : {false, true}) {
        const char *view = iconMode ? "icon view" : "list view";
        QTest::addRow("%s, none", view) << iconMode << 0 << false << false;
        QTest::addRow("%s, one", view) << iconMode << 1 << true << true;
        QTest::addRow("%s, two", view) << iconMode << 2 << true << false;
    }
}

void MainWindowTest::enablesActionsFromTheSelection()
{
    QFETCH(bool, iconMode);
    QFETCH(int, selected);
    QFETCH(bool, downloadAndDelete);
    QFETCH(bool, rename);

    MainWindow window;
    connectWindow(window);
    makeFiles(window, {QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")});
    if (iconMode)
        window.setIconMode();
    selectRows(window, window.m_currentView, {0, 1, 2}); // so that the next line is a change too
    QList<int> rows;
    for (int row = 0; row < selected; ++row)
        rows << row;
    selectRows(window, window.m_currentView, rows);

    QCOMPARE(int(window.selectedEntries().size()), selected);
    QCOMPARE(window.m_actionDownload->isEnabled(), downloadAndDelete);
    QCOMPARE(window.m_actionDelete->isEnabled(), downloadAndDelete);
    QCOMPARE(window.m_actionRename->isEnabled(), rename);
    QVERIFY(window.m_actionNewFolder->isEnabled());
    QVERIFY(window.m_actionUpload->isEnabled());
}

void MainWindowTest::switchingViewsKeepsTheActionsUntilTheSelectionChanges()
{
    MainWindow window;
    connectWindow(window);
    makeFiles(window, {QStringLiteral("/a"), QStringLiteral("/b")});
    selectRows(window, window.m_treeView, {0, 1});
    QVERIFY(window.m_actionDelete->isEnabled());
    QVERIFY(!window.m_actionRename->isEnabled());

    window.setIconMode();
    QCOMPARE(window.m_iconView->iconSize(), QSize(96, 96));
    QVERIFY(window.m_actionDelete->isEnabled()); // unchanged until the icon view's selection moves
    QVERIFY(window.selectedEntries().isEmpty()); // each view keeps its own selection

    selectRows(window, window.m_iconView, {1});
    QVERIFY(window.m_actionRename->isEnabled());
    QCOMPARE(window.selectedEntries().value(0).name, window.m_model->entryAt(1).name);

    // A change in the hidden list view does not touch the actions.
    selectRows(window, window.m_treeView, {});
    QVERIFY(window.m_actionRename->isEnabled());

    window.setListMode();
    QCOMPARE(window.m_treeView->iconSize(), QSize(24, 24));
    QVERIFY(!window.m_treeView->isColumnHidden(1));
    QVERIFY(window.findChild<QAction *>(QStringLiteral("actionListView"))->isChecked());
    QVERIFY(!window.findChild<QAction *>(QStringLiteral("actionIconView"))->isChecked());
}

void MainWindowTest::countsARowOnceWhateverCellsAreSelected()
{
    MainWindow window;
    connectWindow(window);
    makeFiles(window, {QStringLiteral("/a"), QStringLiteral("/b")});
    auto *selection = window.m_treeView->selectionModel();
    selection->select(window.m_model->index(1, 0), QItemSelectionModel::Select);
    selection->select(window.m_model->index(1, 1), QItemSelectionModel::Select);
    const QList<RomfsEntry> entries = window.selectedEntries();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().path, window.m_model->entryAt(1).path);
}

// ---- Entry commands ----

void MainWindowTest::createsFolders()
{
    MainWindow window;
    connectWindow(window);

    m_answers->thenType(QStringLiteral("a/b"));
    window.createDirectory();
    QCOMPARE(m_answers->last().title, QStringLiteral("New Folder"));
    QCOMPARE(m_answers->last().text, QStringLiteral("Folder name:"));
    QVERIFY(m_answers->last().value.isEmpty());
    QCOMPARE(shownNames(window), QStringList{QStringLiteral("a")});
    QVERIFY(window.m_model->entryAt(rowOf(window, QStringLiteral("a"))).isDirectory);
    QString error;
    QCOMPARE(window.m_device.list(QStringLiteral("/a"), &error).value(0).name, QStringLiteral("b"));

    // The name of an existing folder succeeds without a message.
    m_answers->thenType(QStringLiteral("  a  "));
    window.createDirectory();
    QCOMPARE(shownNames(window), QStringList{QStringLiteral("a")});
    QCOMPARE(m_answers->seen().size(), 2);
}

void MainWindowTest::newFolderErrorsAndCancel()
{
    MainWindow window;
    connectWindow(window);
    makeFiles(window, {QStringLiteral("/taken")});

    m_answers->thenType(QStringLiteral("taken"));
    m_answers->thenPress(QMessageBox::Ok);
    window.createDirectory();
    QTRY_COMPARE(m_answers->pending(), 0);
    QCOMPARE(m_answers->last().title, QStringLiteral("Error"));
    QVERIFY2(m_answers->last().text.startsWith(QStringLiteral("mkdir failed: ")), qPrintable(m_answers->last().text));

    m_answers->clear();
    m_answers->thenCancel();
    window.createDirectory();
    m_answers->thenType(QStringLiteral(" "));
    window.createDirectory();
    QCOMPARE(m_answers->seen().size(), 2);
    QCOMPARE(shownNames(window), QStringList{QStringLiteral("taken")});
}

void MainWindowTest::deletesTheSelection()
{
    MainWindow window;
    connectWindow(window);
    makeFiles(window, {QStringLiteral("/a"), QStringLiteral("/b")});

    selectRows(window, window.m_treeView, {rowOf(window, QStringLiteral("a"))});
    m_answers->thenPress(QMessageBox::No);
    window.deleteSelection();
    QCOMPARE(m_answers->last().title, QStringLiteral("Delete"));
    QCOMPARE(m_answers->last().text, QStringLiteral("Delete 1 selected entries?"));
    QCOMPARE(shownNames(window), (QStringList{"a", "b"}));

    m_answers->thenPress(QMessageBox::Yes);
    window.deleteSelection();
    QCOMPARE(shownNames(window), QStringList{QStringLiteral("b")});

    // Nothing selected: no question at all.
    window.m_treeView->selectionModel()->clearSelection();
    const int seen = int(m_answers->seen().size());
    window.deleteSelection();
    QCOMPARE(int(m_answers->seen().size()), seen);

    // The Del shortcut reaches the same command.
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    selectRows(window, window.m_treeView, {rowOf(window, QStringLiteral("b"))});
    m_answers->thenPress(QMessageBox::Yes);
    QTest::keyClick(&window, Qt::Key_Delete);
    QTRY_COMPARE(shownNames(window), QStringList());
}

void MainWindowTest::deletionStopsAtTheFirstFailure()
{
    MainWindow window;
    connectWindow(window);
    QString error;
    for (const char *name : {"/d0", "/d1", "/d2"})
        QVERIFY(window.m_device.makeDirectory(QString::fromLatin1(name), &error));
    window.loadDirectory();
    selectRows(window, window.m_treeView,
               {rowOf(window, QStringLiteral("d0")), rowOf(window, QStringLiteral("d1")), rowOf(window, QStringLiteral("d2"))});

    // Whatever order the selection comes in, the second one is made to fail.
    const QList<RomfsEntry> order = window.selectedEntries();
    QCOMPARE(order.size(), 3);
    QVERIFY(window.m_device.makeDirectory(order.at(1).path + QStringLiteral("/keep"), &error));

    m_answers->thenPress(QMessageBox::Yes);
    m_answers->thenPress(QMessageBox::Ok);
    window.deleteSelection();
    QTRY_COMPARE(m_answers->pending(), 0);
    QCOMPARE(m_answers->seen().size(), 2); // the question and one error
    QCOMPARE(m_answers->seen().at(0).text, QStringLiteral("Delete 3 selected entries?"));
    QVERIFY2(m_answers->last().text.startsWith(QStringLiteral("Delete failed: ")), qPrintable(m_answers->last().text));
    QCOMPARE(shownNames(window), sorted({order.at(1).name, order.at(2).name}));
}

void MainWindowTest::deletingANonEmptyFolderFailsAndStillReloads()
{
    MainWindow window;
    connectWindow(window);
    QString error;
    QVERIFY(window.m_device.makeDirectory(QStringLiteral("/full/inner"), &error));
    window.loadDirectory();
    makeFiles(window, {QStringLiteral("/other")});
    selectRows(window, window.m_treeView, {rowOf(window, QStringLiteral("full"))});
    // The listing is reloaded: a file that appeared behind the window's back shows up.
    QVERIFY(window.m_device.uploadFile(m_localFile, QStringLiteral("/late"), false, -1, &error));

    m_answers->thenPress(QMessageBox::Yes);
    m_answers->thenPress(QMessageBox::Ok);
    window.deleteSelection();
    QTRY_COMPARE(m_answers->pending(), 0);
    QCOMPARE(m_answers->last().title, QStringLiteral("Error"));
    QCOMPARE(shownNames(window), (QStringList{"full", "late", "other"}));
}

void MainWindowTest::renamesAndMoves()
{
    MainWindow window;
    connectWindow(window);
    QString error;
    QVERIFY(window.m_device.makeDirectory(QStringLiteral("/sub"), &error));
    makeFiles(window, {QStringLiteral("/old.bin")});

    selectRows(window, window.m_treeView, {rowOf(window, QStringLiteral("old.bin"))});
    m_answers->thenType(QStringLiteral("new.bin"));
    window.renameSelection();
    QCOMPARE(m_answers->last().title, QStringLiteral("Rename"));
    QCOMPARE(m_answers->last().text, QStringLiteral("New name:"));
    QCOMPARE(m_answers->last().value, QStringLiteral("old.bin"));
    QCOMPARE(shownNames(window), (QStringList{"new.bin", "sub"}));

    // A name with a slash moves the entry into an existing folder.
    selectRows(window, window.m_treeView, {rowOf(window, QStringLiteral("new.bin"))});
    m_answers->thenType(QStringLiteral("sub/moved.bin"));
    window.renameSelection();
    QCOMPARE(shownNames(window), QStringList{QStringLiteral("sub")});
    QCOMPARE(window.m_device.list(QStringLiteral("/sub"), &error).value(0).name, QStringLiteral("moved.bin"));
}

void MainWindowTest::renameNeedsExactlyOneEntry()
{
    MainWindow window;
    connectWindow(window);
    makeFiles(window, {QStringLiteral("/a"), QStringLiteral("/b")});
    for (const QList<int> &rows : {QList<int>{}, QList<int>{0, 1}}) {
        selectRows(window, window.m_treeView, rows);
        m_answers->thenPress(QMessageBox::Ok);
        window.renameSelection();
        QTRY_COMPARE(m_answers->pending(), 0);
        QCOMPARE(m_answers->last().title, QStringLiteral("Info"));
        QCOMPARE(m_answers->last().text, QStringLiteral("Select a single entry to rename"));
    }
}

void MainWindowTest::renameErrorsAndCancel()
{
    MainWindow window;
    connectWindow(window);
    makeFiles(window, {QStringLiteral("/a"), QStringLiteral("/b")});
    selectRows(window, window.m_treeView, {rowOf(window, QStringLiteral("a"))});

    m_answers->thenType(QStringLiteral("b"));
    m_answers->thenPress(QMessageBox::Ok);
    window.renameSelection();
    QTRY_COMPARE(m_answers->pending(), 0);
    QVERIFY2(m_answers->last().text.startsWith(QStringLiteral("rename failed: ")), qPrintable(m_answers->last().text));

    // Into a folder that does not exist: the window never asks for missing folders.
    selectRows(window, window.m_treeView, {rowOf(window, QStringLiteral("a"))});
    m_answers->thenType(QStringLiteral("nowhere/a"));
    m_answers->thenPress(QMessageBox::Ok);
    window.renameSelection();
    QTRY_COMPARE(m_answers->pending(), 0);
    QVERIFY2(m_answers->last().text.startsWith(QStringLiteral("rename failed: ")), qPrintable(m_answers->last().text));

    m_answers->clear();
    selectRows(window, window.m_treeView, {rowOf(window, QStringLiteral("a"))});
    m_answers->thenCancel();
    window.renameSelection();
    QCOMPARE(m_answers->seen().size(), 1);
    QCOMPARE(shownNames(window), (QStringList{"a", "b"}));
}

// ---- Cartridge commands ----

void MainWindowTest::formatsTheVolume()
{
    MainWindow window;
    connectWindow(window);
    QString error;
    QVERIFY(window.m_device.makeDirectory(QStringLiteral("/sub"), &error));
    makeFiles(window, {QStringLiteral("/sub/x")});
    window.changePath(QStringLiteral("/sub"));
    QCOMPARE(shownNames(window), QStringList{QStringLiteral("x")});

    m_answers->thenPress(QMessageBox::No);
    window.formatRomfs();
    QCOMPARE(m_answers->last().title, QStringLiteral("Format"));
    QCOMPARE(m_answers->last().text, QStringLiteral("This will erase the entire cartridge. Continue?"));
    QCOMPARE(window.m_device.list(QStringLiteral("/sub"), &error).size(), 1);

    // In a subdirectory the reload fails: that directory is gone, the old entries stay.
    m_answers->thenPress(QMessageBox::Yes);
    m_answers->thenPress(QMessageBox::Ok);
    window.formatRomfs();
    QTRY_COMPARE(m_answers->pending(), 0);
    QVERIFY2(m_answers->last().text.startsWith(QStringLiteral("Cannot open /sub: ")), qPrintable(m_answers->last().text));
    QCOMPARE(shownNames(window), QStringList{QStringLiteral("x")});

    window.changePath(QStringLiteral("/"));
    QCOMPARE(shownNames(window), QStringList());
    QVERIFY(statusText(window).startsWith(QStringLiteral("FW 1.3 | Free ")));
}

void MainWindowTest::rebootsWithoutAskingAndBootloaderAsks()
{
    MainWindow window;
    connectWindow(window);
    window.rebootCart();
    QCOMPARE(m_answers->seen().size(), 0);

    m_answers->thenPress(QMessageBox::No);
    window.enterBootloader();
    m_answers->thenPress(QMessageBox::Yes);
    window.enterBootloader();
    QCOMPARE(m_answers->seen().size(), 2);
    QCOMPARE(m_answers->last().title, QStringLiteral("Bootloader"));
    QCOMPARE(m_answers->last().text, QStringLiteral("Switch to bootloader mode?"));
    // The window neither closes the connection nor reloads.
    QVERIFY(window.m_device.isConnected());
}

void MainWindowTest::cartridgeCommandFailuresAreShown()
{
    // A cartridge that refuses reboot and bootloader requests.
    QTemporaryDir dir;
    ProxyProcess refusing(ProxyProcess::Program::Testing);
    QVERIFY2(refusing.start(dir.filePath(QStringLiteral("flash.img")),
                            {QStringLiteral("--size"), QStringLiteral("2M"), QStringLiteral("--refuse-command"),
                             QStringLiteral("0x234F"), QStringLiteral("--refuse-command"), QStringLiteral("0x234E")}),
             qPrintable(refusing.errorText()));
    MainWindow window;
    m_answers->thenType(QStringLiteral("127.0.0.1:%1").arg(refusing.port()));
    window.connectRemote();
    QVERIFY(window.m_device.isConnected());
    m_answers->clear();

    m_answers->thenPress(QMessageBox::Ok);
    window.rebootCart();
    m_answers->thenPress(QMessageBox::Yes);
    m_answers->thenPress(QMessageBox::Ok);
    window.enterBootloader();
    QTRY_COMPARE(m_answers->pending(), 0);
    QCOMPARE(m_answers->seen().size(), 3);
    QCOMPARE(m_answers->seen().at(0).title, QStringLiteral("Error"));
    QVERIFY(!m_answers->seen().at(0).text.isEmpty());
    QCOMPARE(m_answers->seen().at(2).title, QStringLiteral("Error"));
    QVERIFY(!m_answers->seen().at(2).text.isEmpty());

    // Disconnected, the commands only point at the missing connection.
    window.disconnectDevice();
    m_answers->clear();
    for (auto command : {&MainWindow::rebootCart, &MainWindow::enterBootloader, &MainWindow::formatRomfs,
                         &MainWindow::createDirectory, &MainWindow::deleteSelection, &MainWindow::renameSelection}) {
        m_answers->thenPress(QMessageBox::Ok);
        (window.*command)();
        QTRY_COMPARE(m_answers->pending(), 0);
        QCOMPARE(m_answers->last().text, QStringLiteral("Please connect to a device first."));
    }
}

// ---- Dialogs ----

void MainWindowTest::settingsDialogOkCancelAndReset()
{
    MainWindow window;
    const auto answerSettings = [&](bool reset, std::optional<bool> tick, QDialogButtonBox::StandardButton button) {
        m_answers->then([=](QWidget *dialog) {
            auto *check = dialog->findChild<QCheckBox *>(QStringLiteral("fixRomCheckBox"));
            if (reset)
                dialog->findChild<QPushButton *>(QStringLiteral("resetButton"))->click();
            if (tick)
                check->setChecked(*tick);
            dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(button)->click();
        });
        window.openSettingsDialog();
    };

    // OK without changes writes all three settings.
    answerSettings(false, std::nullopt, QDialogButtonBox::Ok);
    QCOMPARE(m_answers->last().title, QStringLiteral("Settings"));
    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("fixRomEnabled")).toBool(), false);
    QCOMPARE(settings.value(QStringLiteral("askFixRom")).toBool(), true);
    QCOMPARE(settings.value(QStringLiteral("lastRemoteAddress")).toString(), QStringLiteral("127.0.0.1:6464"));

    answerSettings(false, true, QDialogButtonBox::Ok);
    QVERIFY(window.m_fixRomEnabled);
    QCOMPARE(QSettings().value(QStringLiteral("fixRomEnabled")).toBool(), true);

    // Reset then Cancel changes nothing.
    window.m_askFixRom = false;
    answerSettings(true, std::nullopt, QDialogButtonBox::Cancel);
    QVERIFY(window.m_fixRomEnabled);
    QVERIFY(!window.m_askFixRom);

    // Reset then OK brings the question back and switches conversion off.
    answerSettings(true, std::nullopt, QDialogButtonBox::Ok);
    QVERIFY(!window.m_fixRomEnabled);
    QVERIFY(window.m_askFixRom);
    QCOMPARE(QSettings().value(QStringLiteral("askFixRom")).toBool(), true);

    // Reset, tick again, OK: conversion on and the question back as well.
    window.m_askFixRom = false;
    answerSettings(true, true, QDialogButtonBox::Ok);
    QVERIFY(window.m_fixRomEnabled);
    QVERIFY(window.m_askFixRom);

    // The dialog opens with the window's value and names its parts.
    m_answers->then([](QWidget *dialog) {
        QVERIFY(dialog->findChild<QCheckBox *>(QStringLiteral("fixRomCheckBox"))->isChecked());
        QCOMPARE(dialog->findChild<QCheckBox *>(QStringLiteral("fixRomCheckBox"))->text(),
                 QStringLiteral("Fix ROM byte order on upload"));
        QCOMPARE(dialog->findChild<QPushButton *>(QStringLiteral("resetButton"))->text(),
                 QStringLiteral("Reset to Defaults"));
        static_cast<QDialog *>(dialog)->reject();
    });
    window.openSettingsDialog();
}

void MainWindowTest::settingsSurviveANewWindow()
{
    {
        MainWindow first;
        first.m_fixRomEnabled = true;
        first.m_askFixRom = false;
        first.m_lastRemoteAddress = QStringLiteral("10.0.0.7:7000");
        first.saveSettings();
    }
    MainWindow second;
    QCOMPARE(second.m_fixRomEnabled, true);
    QCOMPARE(second.m_askFixRom, false);
    QCOMPARE(second.m_lastRemoteAddress, QStringLiteral("10.0.0.7:7000"));
    // Stored per user for Orlenta's Flashkeep.
    QVERIFY(QSettings().fileName().contains(QStringLiteral("Orlenta")));
}

void MainWindowTest::aboutAndUsageTexts()
{
    MainWindow window;
    m_answers->thenPress(QMessageBox::Ok);
    window.openAbout();
    QCOMPARE(m_answers->last().title, QStringLiteral("About Flashkeep"));
    const QString about = m_answers->last().text;
    QVERIFY2(about.contains(QStringLiteral("<center>Version 1.0</center>")), qPrintable(about));
    const QString link = QStringLiteral("<a href=\"https://orlenta.org/flashkeep\">https://orlenta.org/flashkeep</a>");
    QVERIFY2(about.contains(link), qPrintable(about));
    QVERIFY(about.startsWith(QStringLiteral("<center><b>Flashkeep</b></center>")));

    m_answers->thenPress(QMessageBox::Ok);
    window.openUsage();
    QCOMPARE(m_answers->last().title, QStringLiteral("How to Use"));
    QCOMPARE(m_answers->last().buttons, QStringList{QStringLiteral("OK")});
    QCOMPARE(m_answers->last().text,
             QStringLiteral("<b>Flashkeep</b> lets you manage the files stored on your Zephrin.<br/><br/><b>Main "
                            "features:</b><ul><li>Browse the cartridge contents as a list or icon grid</li><li>Upload "
                            "files to the cart and download them back to your computer</li><li>Delete, rename, create "
                            "folders, and format the ROMFS volume</li><li>Drag & drop files between the app and your "
                            "file manager</li></ul>Use the File/Tools menus or the item context menu to perform "
                            "actions."));
}

void MainWindowTest::contextMenuOffersTheEntryActions()
{
    MainWindow window;
    window.resize(800, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    connectWindow(window);
    makeFiles(window, {QStringLiteral("/a"), QStringLiteral("/b")});
    selectRows(window, window.m_treeView, {0, 1});

    QStringList texts;
    QList<bool> enabled;
    int menusShown = 0;
    const auto readAndCloseMenu = [&] {
        QTimer::singleShot(50, &window, [&] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                ++menusShown;
                texts = actionTexts(menu->actions());
                enabled.clear();
                for (QAction *action : menu->actions())
                    enabled << action->isEnabled();
                menu->close();
            }
        });
    };

    readAndCloseMenu();
    emit window.m_treeView->customContextMenuRequested(QPoint(5, 5));
    QCOMPARE(menusShown, 1);
    QCOMPARE(texts, (QStringList{"Upload", "Download", "New Folder", "Rename", "Delete"}));
    QCOMPARE(enabled, (QList<bool>{true, true, true, false, true}));

    // A request from the view that is not on show opens nothing.
    readAndCloseMenu();
    emit window.m_iconView->customContextMenuRequested(QPoint(5, 5));
    QTest::qWait(100);
    QCOMPARE(menusShown, 1);
}

void MainWindowTest::emptyMessagesShowNothing()
{
    MainWindow window;
    window.showError(QString());
    window.showInfo(QString());
    QTest::qWait(30);
    QCOMPARE(m_answers->seen().size(), 0);
}

QTEST_MAIN(MainWindowTest)
#include "mainwindow_test.moc"
