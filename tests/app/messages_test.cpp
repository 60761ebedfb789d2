// What the window says when a command fails: plain words that name the entry or the cartridge,
// in the user's language, with the device's own text in the box's Details; and a link that
// goes and comes back.

#include "transfer_support.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTranslator>

// What the test does in the window once the cartridge holds a.bin and b.bin in the root.
enum class Gesture { Open, NewFolder, Rename, Delete };
// Registers Gesture with Qt's meta-type system so that QTest::addColumn<Gesture> and QFETCH can
// carry it through the data rows of failuresInPlainWords.
Q_DECLARE_METATYPE(Gesture)

namespace {

// A name of 56 bytes: three more than an entry takes.
const QString LongName = QString(56, QLatin1Char('n'));

} // namespace

// Each test function, and each data row, runs against a cartridge fixture that init builds with
// a.bin and b.bin in the root and cleanup takes down. No state left on the cartridge or in the
// window carries over from one case to the next.
class MessagesTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void failuresInPlainWords_data();
    void failuresInPlainWords();
    void theWordsAreTranslated();
    void aLostLinkOffersReconnect_data();
    void aLostLinkOffersReconnect();
    void aRestartedProxyServesTheNextRefresh();

private:
    // Dereferences m_cart, so it may only be called between init and cleanup.
    MainWindow &window() { return m_cart->window(); }

    std::unique_ptr<CartridgeFixture> m_cart;
};

void MessagesTest::init()
{
    // Clears the program's stored settings before the fixture builds its window, so nothing an
    // earlier case saved shapes this one.
    QSettings().clear();
    m_cart = std::make_unique<CartridgeFixture>();
    // If the fixture cannot start, the case stops here; failure() supplies the reason shown in the
    // test log.
    QVERIFY2(m_cart->start(), qPrintable(m_cart->failure()));
    QVERIFY2(m_cart->putRemote(QStringLiteral("/a.bin"), "a") && m_cart->putRemote(QStringLiteral("/b.bin"), "b"),
             qPrintable(m_cart->failure()));
    // The window lists the root again, so the two files just put on the cartridge appear as rows
    // that selectRows and the gestures can reach.
    trigger(window(), "actionRefresh");
}

void MessagesTest::cleanup()
{
    // The fixture is stopped explicitly first and only then destroyed.
    m_cart->stop();
    m_cart.reset();
}

void MessagesTest::failuresInPlainWords_data()
{
    QTest::addColumn<Gesture>("gesture");
    QTest::addColumn<QString>("subject");      // the path typed, the row selected
    QTest::addColumn<QString>("typed");        // the name typed into the prompt
    QTest::addColumn<QString>("goneBefore");   // removed by another program before the command
    // text is the message box's main line; details is its Details section, which carries the
    // device's own error words.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("details");

    // For Open, subject is the path typed into the path field through goTo; no prompt appears,
    // only the error box.
    QTest::newRow("a folder that is not there")
        << Gesture::Open << "/x" << QString() << QString() << "There is no folder /x on the cartridge."
        << "Cannot open /x: No list entry";
    QTest::newRow("a file typed as a folder")
        << Gesture::Open << "/a.bin" << QString() << QString() << "There is no folder /a.bin on the cartridge."
        << "Cannot open /a.bin: Invalid directory";
    // LongName is 56 bytes against a limit of 53, and the expected message quotes both numbers
    // together with the full path.
    QTest::newRow("a new folder whose name is too long")
        << Gesture::NewFolder << QString() << LongName << QString()
        << "The name is too long for the cartridge (56 bytes, at most 53): /" + LongName
        << "mkdir failed: File data too long";
    QTest::newRow("a new folder under a name that exists")
        << Gesture::NewFolder << QString() << "a.bin" << QString()
        << "The folder /a.bin was not made. An entry called a.bin already exists there."
        << "mkdir failed: File exists";
    QTest::newRow("a rename onto a name that exists")
        << Gesture::Rename << "a.bin" << "b.bin" << QString()
        << "/a.bin was not renamed to b.bin. An entry called b.bin already exists there."
        << "rename failed: File exists";
    // goneBefore is removed through the fixture's own device connection. The window still shows
    // a.bin, but the cartridge no longer has it.
    QTest::newRow("a rename of an entry removed elsewhere")
        << Gesture::Rename << "a.bin" << "c.bin" << "/a.bin"
        << "/a.bin was not renamed to c.bin. It is no longer on the cartridge."
        << "rename failed: No list entry";
    QTest::newRow("a delete of an entry removed elsewhere")
        << Gesture::Delete << "a.bin" << QString() << "/a.bin"
        << "/a.bin was not deleted. It is no longer on the cartridge."
        << "Delete failed for /a.bin: No list entry";
}

void MessagesTest::failuresInPlainWords()
{
    QFETCH(Gesture, gesture);
    QFETCH(QString, subject);
    QFETCH(QString, typed);
    QFETCH(QString, goneBefore);
    QFETCH(QString, text);
    QFETCH(QString, details);

    // The selection is made before the removal, while the row is still in the window's listing.
    if (gesture == Gesture::Rename || gesture == Gesture::Delete)
        QVERIFY(m_cart->selectRows({subject}));
    if (!goneBefore.isEmpty()) {
        QString error;
        QVERIFY2(m_cart->device().removeEntry(goneBefore, &error), qPrintable(error));
    }

    // Answers are queued in the order the dialogs will appear: first the name prompt or the delete
    // confirmation, then Ok for the error box.
    ModalAnswerer script;
    switch (gesture) {
    case Gesture::Open:
        break;
    case Gesture::NewFolder:
    case Gesture::Rename:
        script.thenType(typed);
        break;
    case Gesture::Delete:
        script.thenPress(QMessageBox::Yes);
        break;
    }
    // Every row ends in an error box, and it is dismissed with Ok.
    script.thenPress(QMessageBox::Ok);
    switch (gesture) {
    case Gesture::Open:
        goTo(window(), subject);
        break;
    case Gesture::NewFolder:
        trigger(window(), "actionNewFolder");
        break;
    case Gesture::Rename:
        trigger(window(), "actionRename");
        break;
    case Gesture::Delete:
        trigger(window(), "actionDelete");
        break;
    }
    // QTRY_COMPARE keeps the event loop running, which lets the answerer's timer poll until both
    // queued answers are used.
    QTRY_COMPARE(script.pending(), 0);
    QCOMPARE(script.unexpected(), 0);
    // The error box is the last dialog the answerer saw, because it is the final one each gesture
    // raises.
    const SeenDialog box = script.last();
    QCOMPARE(box.title, QStringLiteral("Error"));
    QCOMPARE(box.text, text);
    QCOMPARE(box.details, details);
    // Nothing the user did not name was made, and the window still shows the cartridge.
    QVERIFY(window().device().isConnected());
    QVERIFY(waitUntilIdle(window()));
    // Even a failed Open leaves the window at the root.
    QCOMPARE(pathField(window())->text(), QStringLiteral("/"));
}

void MessagesTest::theWordsAreTranslated()
{
    // The program's catalogue for German, from where the program finds it.
    QTranslator german;
    // Loads the German catalogue from the catalogue directory the build passes in; if the
    // catalogue is missing, the case fails here.
    QVERIFY(german.load(QStringLiteral("sectorvault_de"), QStringLiteral(FLASHKEEP_CATALOGUE_DIR)));
    QCoreApplication::installTranslator(&german);
    // Because the guard is declared after german, it runs before german is destroyed. It also runs
    // when a failed QVERIFY returns early, so later cases see English again.
    const auto restore = qScopeGuard([&] { QCoreApplication::removeTranslator(&german); });

    ModalAnswerer script;
    script.thenPress(QMessageBox::Ok);
    goTo(window(), QStringLiteral("/x"));
    QTRY_COMPARE(script.pending(), 0);
    QCOMPARE(script.last().text, QStringLiteral("Auf dem Modul gibt es keinen Ordner /x."));
    // The device's own words, in German too, for whoever reads the details.
    QCOMPARE(script.last().details, QStringLiteral("/x kann nicht geöffnet werden: Kein solcher Eintrag"));

    // This uses the same a.bin to b.bin collision as the rename row in failuresInPlainWords, this
    // time in German.
    QVERIFY(m_cart->selectRows({QStringLiteral("a.bin")}));
    script.thenType(QStringLiteral("b.bin"));
    script.thenPress(QMessageBox::Ok);
    trigger(window(), "actionRename");
    QTRY_COMPARE(script.pending(), 0);
    QCOMPARE(script.last().text, QStringLiteral("/a.bin wurde nicht in b.bin umbenannt. Dort gibt es schon einen "
                                                "Eintrag namens b.bin."));
    QCOMPARE(script.unexpected(), 0);
}

void MessagesTest::aLostLinkOffersReconnect_data()
{
    QTest::addColumn<QString>("wayBack");
    // The two ways back after a lost link: the status bar's button, or Refresh.
    QTest::newRow("Reconnect in the status bar") << "reconnectButton";
    QTest::newRow("Refresh") << "actionRefresh";
}

void MessagesTest::aLostLinkOffersReconnect()
{
    QFETCH(QString, wayBack);
    QToolButton *reconnect = window().findChild<QToolButton *>(QStringLiteral("reconnectButton"));
    QVERIFY(reconnect);
    // The reconnect button is hidden while the link is healthy.
    QVERIFY(reconnect->isHidden());

    // Stopping the proxy cuts the link, so the next command fails in flight. The prompt takes "n",
    // and Ok then closes the error box.
    m_cart->stopProxy();
    ModalAnswerer script;
    script.thenType(QStringLiteral("n"));
    script.thenPress(QMessageBox::Ok);
    trigger(window(), "actionNewFolder");
    QTRY_COMPARE(script.pending(), 0);
    QCOMPARE(script.last().text, QStringLiteral("The folder /n was not made. The cartridge stopped answering."));
    QVERIFY2(!script.last().details.isEmpty(), "the link's own words are in the details");

    QVERIFY(!window().device().isConnected());
    QCOMPARE(statusText(window()), QStringLiteral("Disconnected"));
    QVERIFY(!reconnect->isHidden());
    // Refresh stays enabled while disconnected because it is one of the two ways back.
    QVERIFY(windowAction(window(), "actionRefresh")->isEnabled());

    QVERIFY2(m_cart->startProxyAgain(), qPrintable(m_cart->failure()));
    if (wayBack == QLatin1String("reconnectButton"))
        reconnect->click();
    else
        startAction(window(), "actionRefresh");
    // The way back is started, then waitUntilIdle waits for the reconnection and the new listing
    // to finish.
    QVERIFY(waitUntilIdle(window()));
    QCOMPARE(script.unexpected(), 0);
    // Two dialogs in total, the prompt and the error box: going back raised none.
    QCOMPARE(script.seen().size(), 2);
    QVERIFY(window().device().isConnected());
    QVERIFY(reconnect->isHidden());
    // A connected window shows its firmware status, which starts with "FW ", as in "FW 1.3 | Free
    // 123 bytes".
    QVERIFY2(statusText(window()).startsWith(QStringLiteral("FW ")), qPrintable(statusText(window())));
    QCOMPARE(m_cart->shownNames(), (QStringList{"a.bin", "b.bin"}));
    // Nothing of the failed command reached the cartridge.
    QCOMPARE(m_cart->remoteNames(QStringLiteral("/")), (QStringList{"a.bin", "b.bin"}));

    // A deliberate disconnect offers nothing to go back to.
    trigger(window(), "actionDisconnect");
    QCOMPARE(statusText(window()), QStringLiteral("Disconnected"));
    // After Disconnect, the button stays hidden.
    QVERIFY(reconnect->isHidden());
}

void MessagesTest::aRestartedProxyServesTheNextRefresh()
{
    // The proxy goes and comes back while the window does nothing: its link is closed at the far end.
    m_cart->stopProxy();
    QVERIFY2(m_cart->startProxyAgain(), qPrintable(m_cart->failure()));

    ModalAnswerer script;
    // Each listing resets the model, so counting modelReset counts listings.
    QSignalSpy listings(windowModel(window()), &QAbstractItemModel::modelReset);
    trigger(window(), "actionRefresh");
    QCOMPARE(script.seenSummaries(), QStringList());
    // The count is read right after trigger returns, with no waiting, so the listing has finished
    // by then.
    QCOMPARE(listings.count(), 1);
    QVERIFY(window().device().isConnected());
    QCOMPARE(m_cart->shownNames(), (QStringList{"a.bin", "b.bin"}));

    // And a change works at once too.
    m_cart->stopProxy();
    QVERIFY2(m_cart->startProxyAgain(), qPrintable(m_cart->failure()));
    script.thenType(QStringLiteral("made"));
    trigger(window(), "actionNewFolder");
    QTRY_COMPARE(script.pending(), 0);
    QCOMPARE(script.seenSummaries(), QStringList{QStringLiteral("New Folder")});
    // The new folder appears with a trailing slash, after the two files.
    QCOMPARE(m_cart->shownNames(), (QStringList{"a.bin", "b.bin", "made/"}));
}

TRANSFER_TEST_MAIN(MessagesTest)
#include "messages_test.moc"
