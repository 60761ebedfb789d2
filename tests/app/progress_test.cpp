// What the status bar reads during a transfer: durations, the file count, total time and the
// estimate, and the bar's value, from one progress report.

#include "transferprogress.h"

#include <QtTest>

#include <optional>

// Both declarations let QTest::addColumn and QFETCH carry std::optional<qint64> and BatchBytes as
// data columns; neither compiles as a column type without one.
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(BatchBytes)

class ProgressTest : public QObject
{
    Q_OBJECT

private slots:
    void formatsDurations_data();
    void formatsDurations();
    void composesTheProgressText_data();
    void composesTheProgressText();
    void estimatesTheBatch_data();
    void estimatesTheBatch();
    void barValues_data();
    void barValues();
    void countsSteps();
};

// Rows sit on each boundary: the seconds are cut down, never rounded, so 999 ms still reads 00:00.
// Negative input reads as zero. The hour field appears only from 3600000 ms and is neither padded
// nor capped.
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
    // From one hour on, the text switches from MM:SS to H:MM:SS.
    QTest::newRow("an hour") << qint64(3600000) << "1:00:00";
    QTest::newRow("hours minutes seconds") << qint64(3600000 + 61000) << "1:01:01";
    QTest::newRow("ten hours") << qint64(36000000) << "10:00:00";
    // 360000000 ms is 100 hours and 59000 ms adds 59 s, so the hours go to three digits rather
    // than wrapping.
    QTest::newRow("over a hundred hours") << qint64(360000000 + 59000) << "100:00:59";
}

void ProgressTest::formatsDurations()
{
    QFETCH(qint64, milliseconds);
    QFETCH(QString, text);
    QCOMPARE(formatDuration(milliseconds), text);
}

void ProgressTest::composesTheProgressText_data()
{
    // The file count comes from these two. The number shown is total minus remaining plus one,
    // kept at most the total: 5 and 5 give 1, 5 and 1 give 5, 2 and 0 give 2 rather than 3. A
    // total of 0 or 1 shows no count.
    QTest::addColumn<quint64>("countdownTotal");
    QTest::addColumn<quint64>("countdownRemaining");
    QTest::addColumn<std::optional<qint64>>("elapsed"); // nothing: the batch's clock does not run
    QTest::addColumn<quint64>("processed");
    QTest::addColumn<quint64>("total");
    QTest::addColumn<QString>("text");

    const QString d = QStringLiteral("Uploading a.z64");
    // An empty optional leaves out both Total and ETA, not only the estimate.
    const std::optional<qint64> noClock;
    QTest::newRow("a single file shows no count") << quint64(1) << quint64(1) << noClock << quint64(0)
                                                      << quint64(4000) << d;
    QTest::newRow("first of five") << quint64(5) << quint64(5) << noClock << quint64(1000) << quint64(4000)
                                   << d + " | file 1 of 5";
    QTest::newRow("last of five") << quint64(5) << quint64(1) << noClock << quint64(4000) << quint64(4000)
                                  << d + " | file 5 of 5";
    QTest::newRow("all of two done") << quint64(2) << quint64(0) << noClock << quint64(10) << quint64(10)
                                     << d + " | file 2 of 2";
    QTest::newRow("no count installed") << quint64(0) << quint64(0) << noClock << quint64(1) << quint64(3) << d;
    // With no bytes processed, no elapsed time, or a total of 0, there is no rate to estimate
    // from, so ETA reads --:-- while Total still shows the clock.
    QTest::newRow("nothing processed yet") << quint64(0) << quint64(0) << std::optional<qint64>(2000) << quint64(0)
                                           << quint64(4000) << d + " | Total 00:02 | ETA --:--";
    QTest::newRow("no time passed yet") << quint64(0) << quint64(0) << std::optional<qint64>(0) << quint64(1000)
                                        << quint64(4000) << d + " | Total 00:00 | ETA --:--";
    QTest::newRow("unknown total") << quint64(0) << quint64(0) << std::optional<qint64>(2000) << quint64(1000)
                                   << quint64(0) << d + " | Total 00:02 | ETA --:--";
    // 1000 of 4000 bytes after two seconds of the batch: 0.5 bytes per ms, 6 s to go.
    QTest::newRow("estimate from the rate of the current file")
        << quint64(0) << quint64(0) << std::optional<qint64>(2000) << quint64(1000) << quint64(4000)
        << d + " | Total 00:02 | ETA 00:06";
    // The rate is 3000 bytes in 65000 ms. The remaining 1000 bytes then take 1000 * 65000 / 3000 =
    // 21666 ms, which is cut to 00:21.
    QTest::newRow("count, time and estimate")
        << quint64(3) << quint64(2) << std::optional<qint64>(65000) << quint64(3000) << quint64(4000)
        << d + " | file 2 of 3 | Total 01:05 | ETA 00:21";
    // Processed equal to or beyond the total means nothing is left, so ETA is 00:00 whatever the
    // rate. The 10 ms elapsed is cut to 00:00 too.
    QTest::newRow("file complete") << quint64(3) << quint64(2) << std::optional<qint64>(10) << quint64(4000)
                                   << quint64(4000) << d + " | file 2 of 3 | Total 00:00 | ETA 00:00";
    QTest::newRow("report past its total") << quint64(0) << quint64(0) << std::optional<qint64>(10) << quint64(5000)
                                           << quint64(4000) << d + " | Total 00:00 | ETA 00:00";
    QTest::newRow("a clock gone backwards counts as no time")
        << quint64(0) << quint64(0) << std::optional<qint64>(-50) << quint64(1000) << quint64(4000)
        << d + " | Total 00:00 | ETA --:--";
    // The largest qint64 in milliseconds is 2562047788015 hours, 12 min 55 s. The ETA, which would
    // be far longer at 1 byte in that time, shows the same text, so the estimate stops at that
    // largest duration instead of wrapping.
    QTest::newRow("a crawl past any duration")
        << quint64(0) << quint64(0) << std::optional<qint64>(std::numeric_limits<qint64>::max()) << quint64(1)
        << std::numeric_limits<quint64>::max()
        << d + " | Total 2562047788015:12:55 | ETA 2562047788015:12:55";
}

void ProgressTest::composesTheProgressText()
{
    QFETCH(quint64, countdownTotal);
    QFETCH(quint64, countdownRemaining);
    QFETCH(std::optional<qint64>, elapsed);
    QFETCH(quint64, processed);
    QFETCH(quint64, total);
    QFETCH(QString, text);
    // Without a batch count the figures are the file's own.
    QCOMPARE(progressText(QStringLiteral("Uploading a.z64"), FileCountdown{countdownTotal, countdownRemaining},
                          elapsed, processed, total, BatchBytes{}),
             text);
}

void ProgressTest::estimatesTheBatch_data()
{
    QTest::addColumn<qint64>("elapsed");      // on the batch's clock
    // Fields in order: all bytes of the batch, bytes of completed files, and milliseconds spent
    // transferring. The running file's processed bytes are added to the completed ones.
    QTest::addColumn<BatchBytes>("batch");    // all bytes, bytes of completed files, time transferring
    QTest::addColumn<quint64>("processed");   // of the file that runs
    QTest::addColumn<quint64>("total");
    QTest::addColumn<QString>("times");       // what follows the description
    QTest::addColumn<int>("percent");

    // One file: the same figures as without a batch count.
    QTest::newRow("one file, a quarter after two seconds")
        << qint64(2000) << BatchBytes{4000, 0, 2000} << quint64(1000) << quint64(4000)
        << " | Total 00:02 | ETA 00:06" << 25;
    // 2000 of 4000 batch bytes gives 50%. The batch rate is 2000 bytes in 2000 ms, so the
    // remaining 2000 bytes take 2 s.
    QTest::newRow("one file, nothing yet") << qint64(2000) << BatchBytes{4000, 0, 2000} << quint64(0) << quint64(4000)
                                           << " | Total 00:02 | ETA --:--" << 0;
    QTest::newRow("one file, complete") << qint64(10) << BatchBytes{4000, 0, 10} << quint64(4000) << quint64(4000)
                                        << " | Total 00:00 | ETA 00:00" << 100;
    // Two files of 2000 bytes; the first took two seconds. At the start of the second the rest
    // of the batch is what counts, at the batch's rate so far: two seconds, where the file's own
    // first bytes over the whole batch's time would have said more than an hour.
    QTest::newRow("second file just begun") << qint64(2000) << BatchBytes{4000, 2000, 2000} << quint64(0)
                                            << quint64(2000) << " | Total 00:02 | ETA 00:02" << 50;
    // Here 2000 + 1000 = 3000 of 4000 bytes after 3000 ms of transfer: a rate of 1 byte per ms,
    // 1000 bytes left, 1 s, 75%.
    QTest::newRow("second file under way") << qint64(3000) << BatchBytes{4000, 2000, 3000} << quint64(1000)
                                           << quint64(2000) << " | Total 00:03 | ETA 00:01" << 75;
    // Ten seconds of the batch, eight of them spent on a question: two seconds transferring.
    QTest::newRow("time spent answering is not transfer time")
        << qint64(10000) << BatchBytes{8000, 4000, 2000} << quint64(1000) << quint64(4000)
        << " | Total 00:10 | ETA 00:01" << 62;
    // Completed plus processed is 6000, more than the 5000 counted. That is treated as done: ETA
    // 00:00 and 100%.
    QTest::newRow("a file grown since it was counted")
        << qint64(1000) << BatchBytes{5000, 4000, 1000} << quint64(2000) << quint64(2000)
        << " | Total 00:01 | ETA 00:00" << 100;
}

// Each row is checked twice. The text uses an empty FileCountdown so no file count appears. The
// bar percent is the batch's, combined by batchFigures before progressPercent.
void ProgressTest::estimatesTheBatch()
{
    QFETCH(qint64, elapsed);
    QFETCH(BatchBytes, batch);
    QFETCH(quint64, processed);
    QFETCH(quint64, total);
    QFETCH(QString, times);
    QFETCH(int, percent);
    QCOMPARE(progressText(QStringLiteral("Uploading b.z64"), FileCountdown{}, elapsed, processed, total, batch),
             QStringLiteral("Uploading b.z64") + times);
    // batchFigures writes its results through these pointers.
    quint64 batchProcessed = 0;
    quint64 batchTotal = 0;
    batchFigures(batch, processed, total, &batchProcessed, &batchTotal);
    QCOMPARE(progressPercent(batchProcessed, batchTotal), percent);
}

// Step progress appends current/total only, with no durations.
void ProgressTest::countsSteps()
{
    QCOMPARE(stepProgressText(QStringLiteral("Deleting /games/a.z64"), 3, 20),
             QStringLiteral("Deleting /games/a.z64 | 3/20"));
}

// The percent is cut down (1 of 3 gives 33) and stays at 100 past the total.
void ProgressTest::barValues_data()
{
    QTest::addColumn<quint64>("processed");
    QTest::addColumn<quint64>("total");
    QTest::addColumn<int>("percent");
    QTest::newRow("nothing yet") << quint64(0) << quint64(4000) << 0;
    QTest::newRow("a quarter") << quint64(1000) << quint64(4000) << 25;
    QTest::newRow("rounded down") << quint64(1) << quint64(3) << 33;
    QTest::newRow("done") << quint64(4000) << quint64(4000) << 100;
    QTest::newRow("past the total") << quint64(5000) << quint64(4000) << 100;
    // 3 * 2^62 is near the quint64 limit. 1 byte of it is far below one percent, so it reads 0.
    QTest::newRow("huge byte counts do not overflow") << quint64(1) << 3 * (quint64(1) << 62) << 0;
    // 2^63 times 100 would not fit in 64 bits, yet the answer is 99: one byte short of the total
    // never reads as 100.
    QTest::newRow("huge and nearly done") << (quint64(1) << 63) << (quint64(1) << 63) + 1 << 99;
}

void ProgressTest::barValues()
{
    QFETCH(quint64, processed);
    QFETCH(quint64, total);
    QFETCH(int, percent);
    QCOMPARE(progressPercent(processed, total), percent);
}

// Only formatting functions are tested, so a QCoreApplication without widgets is enough.
QTEST_GUILESS_MAIN(ProgressTest)
#include "progress_test.moc"
