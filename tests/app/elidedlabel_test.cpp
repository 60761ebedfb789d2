// The status bar's label: a long text is cut in the middle instead of widening the window, and the
// whole text stays reachable (text() and the tooltip).

#include "elidedlabel.h"
#include "mainwindow.h"

#include <QtTest>

class ElidedLabelTest : public QObject
{
    Q_OBJECT

private slots:
    void longTextsNeverWidenTheWindow()
    {
        MainWindow window;
        window.resize(860, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *label = window.findChild<ElidedLabel *>(QStringLiteral("statusLabel"));
        QVERIFY(label);
        const int width = window.width();
        QVERIFY(!label->isElided());
        QVERIFY(label->toolTip().isEmpty());

        // A 53-byte name with the rest of an upload's progress line.
        const QString name = QString(49, QLatin1Char('n')) + QStringLiteral(".z64");
        const QString longText = QStringLiteral("Uploading %1 (V64 → Z64) · 3 files left · 00:12 spent · about 01:40 left")
                                     .arg(name)
                                     .repeated(2);
        label->setText(longText);
        // The layouts take the label's new wishes as the window's minimum.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        // Not every platform resizes a window to its new minimum; none may be asked to.
        QVERIFY2(window.minimumSizeHint().width() <= width, qPrintable(QString::number(window.minimumSizeHint().width())));
        QCOMPARE(window.width(), width);
        QCOMPARE(label->text(), longText);
        QVERIFY(label->isElided());
        QCOMPARE(label->toolTip(), longText);

        // Back to a short text: nothing is cut and there is no tooltip to show.
        label->setText(QStringLiteral("Done"));
        QVERIFY(!label->isElided());
        QVERIFY(label->toolTip().isEmpty());
    }
};

QTEST_MAIN(ElidedLabelTest)
#include "elidedlabel_test.moc"
