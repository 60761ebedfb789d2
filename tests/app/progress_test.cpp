// The progress display of long transfers: durations, the status text with countdown, total
// time and estimate, the bar, and how a batch leaves the window as it found it.

#include "mainwindow.h"
#include "modalanswerer.h"

#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

class ProgressTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void formatsDurations_data();
    void formatsDurations();
    void composesTheProgressText_data();
    void composesTheProgressText();
    void estimatesFromTheRateOfTheCurrentFile();
    void countsFilesOffWithoutGoingBelowZero();
    void runWithProgressRestoresTheWindow_data();
    void runWithProgressRestoresTheWindow();
    void runWithProgressKeepsTheCountdownForAZeroCount();
    void cancelStaysUsableWhileTheControlsAreDisabled();
    void closingDuringABatchCancelsInsteadOfClosing();

private:
    static QLabel *statusLabel(MainWindow &window) { return window.m_statusLabel; }
};

void ProgressTest::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Orlenta"));
    QCoreApplication::setApplicationName(QStringLiteral("Flashkeep"));
}

void ProgressTest::formatsDurations_data()
{
    QTest::addColumn<qint64>("milliseconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "00:00";
    QTest::newRow("negative") << qint64(-5000) << "00:00";
    QTest::newRow("just under a second") << qint64(999) << "00:00";
    QTest::newRow("five seconds") << qint64(5000) << "00:05";
    QTest::newRow("just under a minute") << qint64(59999) << "00:59";
    QTest::newRow("a minute") << qint64(60000) << "01:00";
    QTest::newRow("just under an hour") << qint64(3599999) << "59:59";
    QTest::newRow("an hour") << qint64(3600000) << "1:00:00";
    QTest::newRow("hours minutes seconds") << qint64(3600000 + 61000) << "1:01:01";
    QTest::newRow("ten hours") << qint64(36000000) << "10:00:00";
    QTest::newRow("over a hundred hours") << qint64(360000000 + 59000) << "100:00:59";
}

void ProgressTest::formatsDurations()
{
    QFETCH(qint64, milliseconds);
    QFETCH(QString, text);
    MainWindow window;
    QCOMPARE(window.formatDuration(milliseconds), text);
}

void ProgressTest::composesTheProgressText_data()
{
    QTest::addColumn<bool>("countdownActive");
    QTest::addColumn<quint64>("countdownTotal");
    QTest::addColumn<quint64>("countdownRemaining");
    QTest::addColumn<bool>("timing");
    QTest::addColumn<bool>("timerValid");
    QTest::addColumn<quint64>("processed");
    QTest::addColumn<quint64>("total");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("barMaximum");
    QTest::addColumn<int>("barValue");

    const QString d = QStringLiteral("Uploading a.z64");
    QTest::newRow("a single file shows no countdown")
        << true << quint64(1) << quint64(1) << false << false << quint64(0) << quint64(4000) << d << 100 << 0;
    QTest::newRow("first of five") << true << quint64(5) << quint64(5) << false << false << quint64(1000)
                                   << quint64(4000) << d + " | 5/5" << 100 << 25;
    QTest::newRow("last of five") << true << quint64(5) << quint64(1) << false << false << quint64(4000)
                                  << quint64(4000) << d + " | 1/5" << 100 << 100;
    QTest::newRow("second of two") << true << quint64(2) << quint64(1) << false << false << quint64(0)
                                   << quint64(10) << d + " | 1/2" << 100 << 0;
    QTest::newRow("no countdown installed") << false << quint64(5) << quint64(5) << false << false << quint64(1)
                                            << quint64(3) << d << 100 << 33;
    QTest::newRow("nothing processed yet") << false << quint64(0) << quint64(0) << true << true << quint64(0)
                                           << quint64(4000) << d + " | Total 00:00 | ETA --:--" << 100 << 0;
    QTest::newRow("no time measured") << false << quint64(0) << quint64(0) << true << false << quint64(1000)
                                      << quint64(4000) << d + " | Total 00:00 | ETA --:--" << 100 << 25;
    QTest::newRow("unknown total is busy") << false << quint64(0) << quint64(0) << true << true << quint64(1000)
                                           << quint64(0) << d + " | Total 00:00 | ETA --:--" << 0 << 0;
    QTest::newRow("file complete") << true << quint64(3) << quint64(2) << true << true << quint64(4000)
                                   << quint64(4000) << d + " | 2/3 | Total 00:00 | ETA 00:00" << 100 << 100;
    QTest::newRow("report past its total") << false << quint64(0) << quint64(0) << true << true << quint64(5000)
                                           << quint64(4000) << d + " | Total 00:00 | ETA 00:00" << 100 << 100;
    QTest::newRow("huge byte counts do not overflow")
        << false << quint64(0) << quint64(0) << false << false << quint64(1) << 3 * (quint64(1) << 62) << d << 100
        << 0;
}

void ProgressTest::composesTheProgressText()
{
    QFETCH(bool, countdownActive);
    QFETCH(quint64, countdownTotal);
    QFETCH(quint64, countdownRemaining);
    QFETCH(bool, timing);
    QFETCH(bool, timerValid);
    QFETCH(quint64, processed);
    QFETCH(quint64, total);
    QFETCH(QString, text);
    QFETCH(int, barMaximum);
    QFETCH(int, barValue);

    MainWindow window;
    window.m_fileCountdownActive = countdownActive;
    window.m_fileCountdownTotal = countdownTotal;
    window.m_fileCountdownRemaining = countdownRemaining;
    window.m_timingActive = timing;
    if (timerValid) {
        window.m_transferTimer.start();
        QTest::qWait(5); // some time has passed, so an estimate can be made
    } else
        window.m_transferTimer.invalidate();

    window.handleOperationProgress(QStringLiteral("Uploading a.z64"), processed, total);

    QCOMPARE(statusLabel(window)->text(), text);
    QCOMPARE(window.m_progressBar->maximum(), barMaximum);
    if (barMaximum != 0)
        QCOMPARE(window.m_progressBar->value(), barValue);
    QVERIFY(!window.m_progressBar->isHidden());
}

void ProgressTest::estimatesFromTheRateOfTheCurrentFile()
{
    // 1000 of 4000 bytes after two seconds of the batch: 0.5 bytes per ms, 6 s to go.
    MainWindow window;
    window.m_timingActive = true;
    window.m_transferTimer.start();
    QTest::qWait(2000);
    window.handleOperationProgress(QStringLiteral("Downloading b"), 1000, 4000);
    const QString text = statusLabel(window)->text();
    QVERIFY2(text == QStringLiteral("Downloading b | Total 00:02 | ETA 00:06"), qPrintable(text));
    QCOMPARE(window.m_progressBar->value(), 25);
}

void ProgressTest::countsFilesOffWithoutGoingBelowZero()
{
    MainWindow window;
    window.handleFileTransferCompleted(); // no countdown: nothing happens
    QCOMPARE(window.m_fileCountdownRemaining, quint64(0));
    QVERIFY(!window.m_fileCountdownActive);

    window.beginFileCountdown(2);
    QVERIFY(window.shouldShowFileCountdown());
    window.handleFileTransferCompleted();
    QCOMPARE(window.m_fileCountdownRemaining, quint64(1));
    window.handleFileTransferCompleted();
    window.handleFileTransferCompleted();
    QCOMPARE(window.m_fileCountdownRemaining, quint64(0));
    QCOMPARE(window.m_fileCountdownTotal, quint64(2));

    window.beginFileCountdown(1);
    QVERIFY(!window.shouldShowFileCountdown());
    window.finishFileCountdown();
    QVERIFY(!window.m_fileCountdownActive);
    QCOMPARE(window.m_fileCountdownTotal, quint64(0));
}

void ProgressTest::runWithProgressRestoresTheWindow_data()
{
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("errorShown");
    QTest::newRow("success") << true << QString() << false;
    QTest::newRow("failure with a message") << false << QStringLiteral("Upload canceled") << true;
    QTest::newRow("failure without a message") << false << QString() << false;
    QTest::newRow("success with a stray message") << true << QStringLiteral("ignored") << false;
}

void ProgressTest::runWithProgressRestoresTheWindow()
{
    QFETCH(bool, result);
    QFETCH(QString, error);
    QFETCH(bool, errorShown);

    MainWindow window;
    window.show();
    ModalAnswerer answers;
    if (errorShown)
        answers.thenPress(QMessageBox::Ok);
    statusLabel(window)->setText(QStringLiteral("FW 1.3 | Free 4096 bytes"));

    bool ran = false;
    const bool returned = window.runWithProgress(
        QStringLiteral("Uploading"),
        [&](QString &operationError) {
            ran = true;
            [&] {
                QCOMPARE(statusLabel(window)->text(), QStringLiteral("Uploading"));
                QVERIFY(!window.centralWidget()->isEnabled());
                QVERIFY(!window.menuBar()->isEnabled());
                QVERIFY(!window.findChild<QToolBar *>(QStringLiteral("toolBar"))->isEnabled());
                QVERIFY(window.m_progressBar->isVisible());
                QCOMPARE(window.m_progressBar->maximum(), 0);
                QVERIFY(window.m_timingActive);
                QVERIFY(window.m_transferTimer.isValid());
                QVERIFY(window.m_fileCountdownActive);
                QCOMPARE(window.m_fileCountdownTotal, quint64(5));
                QCOMPARE(window.m_fileCountdownRemaining, quint64(5));
                QVERIFY(operationError.isEmpty());
            }();
            window.handleOperationProgress(QStringLiteral("Uploading x"), 10, 20);
            window.handleFileTransferCompleted();
            operationError = error;
            return result;
        },
        true, 5);

    QVERIFY(ran);
    QCOMPARE(returned, result);
    QCOMPARE(statusLabel(window)->text(), QStringLiteral("FW 1.3 | Free 4096 bytes"));
    QVERIFY(window.centralWidget()->isEnabled());
    QVERIFY(window.menuBar()->isEnabled());
    QVERIFY(window.findChild<QToolBar *>(QStringLiteral("toolBar"))->isEnabled());
    QVERIFY(window.m_progressBar->isHidden());
    QVERIFY(window.m_cancelButton->isHidden());
    QVERIFY(!window.m_timingActive);
    QVERIFY(!window.m_fileCountdownActive);
    QCOMPARE(window.m_fileCountdownTotal, quint64(0));
    QCOMPARE(window.m_fileCountdownRemaining, quint64(0));

    QTRY_COMPARE(answers.pending(), 0);
    QCOMPARE(answers.unexpected(), 0);
    QCOMPARE(answers.seen().size(), errorShown ? 1 : 0);
    if (errorShown) {
        QCOMPARE(answers.last().title, QStringLiteral("Error"));
        QCOMPARE(answers.last().text, error);
    }
}

void ProgressTest::runWithProgressKeepsTheCountdownForAZeroCount()
{
    MainWindow window;
    window.m_fileCountdownActive = true;
    window.m_fileCountdownTotal = 3;
    window.m_fileCountdownRemaining = 2;
    window.m_timingActive = false;

    window.runWithProgress(
        QStringLiteral("Downloading"),
        [&](QString &) {
            [&] {
                QCOMPARE(window.m_fileCountdownTotal, quint64(3));
                QCOMPARE(window.m_fileCountdownRemaining, quint64(2));
                QVERIFY(!window.m_timingActive); // not tracked
            }();
            window.m_fileCountdownRemaining = 0; // whatever the batch does is undone
            window.m_timingActive = true;
            return true;
        },
        false, 0);

    QCOMPARE(window.m_fileCountdownRemaining, quint64(2));
    QVERIFY(window.m_fileCountdownActive);
    // Without time tracking the flag is not restored, exactly as the batch left it.
    QVERIFY(window.m_timingActive);
}

void ProgressTest::cancelStaysUsableWhileTheControlsAreDisabled()
{
    MainWindow window;
    window.show();
    QToolButton *cancel = window.findChild<QToolButton *>(QStringLiteral("cancelButton"));
    QVERIFY(cancel);
    QVERIFY(cancel->isHidden());

    window.runWithProgress(
        QStringLiteral("Uploading"),
        [&](QString &error) {
            [&] {
                QVERIFY(!window.centralWidget()->isEnabled());
                QVERIFY(cancel->isVisible());
                QVERIFY(cancel->isEnabled());
                QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
            }();
            QTest::mouseClick(cancel, Qt::LeftButton);
            [&] {
                QVERIFY(window.m_cancelRequested);
                QVERIFY(!cancel->isEnabled()); // pressed once is enough
            }();
            error.clear();
            return false;
        },
        true, 2);

    QVERIFY(!window.m_cancelRequested);
    QVERIFY(cancel->isHidden());

    // Outside a batch the button does nothing at all.
    window.cancelOperation();
    QVERIFY(!window.m_cancelRequested);
}

void ProgressTest::closingDuringABatchCancelsInsteadOfClosing()
{
    MainWindow window;
    window.show();
    bool stillVisible = false;
    bool canceled = false;
    window.runWithProgress(
        QStringLiteral("Uploading"),
        [&](QString &) {
            window.close();
            stillVisible = window.isVisible();
            canceled = window.m_cancelRequested;
            return true;
        },
        true, 1);
    QVERIFY(stillVisible);
    QVERIFY(canceled);
    QVERIFY(window.close());
}

QTEST_MAIN(ProgressTest)
#include "progress_test.moc"
