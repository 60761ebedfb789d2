// The pictures compiled into the program: every toolbar picture exists in a
// black and a white variant that draw the same strokes, and all are stored
// uncompressed as valid SVG.
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QResource>
#include <QSvgRenderer>
#include <QTest>

namespace {

const QStringList toolbarPictures{
    QStringLiteral("connect_usb"), QStringLiteral("connect_remote"), QStringLiteral("disconnect"),
    QStringLiteral("refresh"),     QStringLiteral("upload"), QStringLiteral("upload_folder"),         QStringLiteral("download"),
    QStringLiteral("new_folder"),  QStringLiteral("rename"),         QStringLiteral("delete"),
    QStringLiteral("view_icon"),   QStringLiteral("view_list"),      QStringLiteral("up"),
};

QImage render(const QString &path, int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(path);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    return image;
}

// Covered pixels, and how many of the clearly covered ones (not faint
// antialiasing) have another colour than the expected one.
struct Coverage {
    int covered = 0;
    int offColour = 0;
};

Coverage coverage(const QImage &image, QRgb colour)
{
    Coverage result;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) == 0)
                continue;
            ++result.covered;
            if (qAlpha(pixel) >= 64 && (pixel & 0xffffffu) != (colour & 0xffffffu))
                ++result.offColour;
        }
    }
    return result;
}

} // namespace

class IconsTest : public QObject
{
    Q_OBJECT

private slots:
    void storedUncompressed_data();
    void storedUncompressed();
    void variantsDrawTheSameStrokes_data();
    void variantsDrawTheSameStrokes();
    void applicationIcon();
    void loadableAsIcons();
};

void IconsTest::storedUncompressed_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("icon") << QStringLiteral(":/icons/icon.svg");
    for (const QString &name : toolbarPictures) {
        QTest::newRow(qPrintable(name)) << QStringLiteral(":/icons/%1.svg").arg(name);
        QTest::newRow(qPrintable(QStringLiteral("light/") + name)) << QStringLiteral(":/icons/light/%1.svg").arg(name);
    }
}

void IconsTest::storedUncompressed()
{
    QFETCH(QString, path);
    const QResource resource(path);
    QVERIFY2(resource.isValid(), qPrintable(path));
    QCOMPARE(resource.compressionAlgorithm(), QResource::NoCompression);
    QVERIFY(QSvgRenderer(path).isValid());
}

void IconsTest::variantsDrawTheSameStrokes_data()
{
    QTest::addColumn<QString>("name");
    for (const QString &name : toolbarPictures)
        QTest::newRow(qPrintable(name)) << name;
}

void IconsTest::variantsDrawTheSameStrokes()
{
    QFETCH(QString, name);
    const QString blackPath = QStringLiteral(":/icons/%1.svg").arg(name);
    const QString whitePath = QStringLiteral(":/icons/light/%1.svg").arg(name);
    QCOMPARE(QSvgRenderer(blackPath).defaultSize(), QSize(24, 24));
    QCOMPARE(QSvgRenderer(whitePath).defaultSize(), QSize(24, 24));

    const QImage black = render(blackPath, 48);
    const QImage white = render(whitePath, 48);

    // Same drawing: identical coverage pixel by pixel.
    for (int y = 0; y < black.height(); ++y)
        for (int x = 0; x < black.width(); ++x)
            QVERIFY2(qAlpha(black.pixel(x, y)) == qAlpha(white.pixel(x, y)),
                     qPrintable(QStringLiteral("coverage differs at %1,%2").arg(x).arg(y)));

    // Line art: something is drawn, but far from the whole square (no fills),
    // and only in the variant's colour.
    const Coverage dark = coverage(black, qRgb(0, 0, 0));
    const Coverage light = coverage(white, qRgb(255, 255, 255));
    QVERIFY(dark.covered > 48 * 48 / 20);
    QVERIFY(dark.covered < 48 * 48 * 3 / 4);
    QCOMPARE(dark.offColour, 0);
    QCOMPARE(light.offColour, 0);
}

void IconsTest::applicationIcon()
{
    QSvgRenderer renderer(QStringLiteral(":/icons/icon.svg"));
    QCOMPARE(renderer.defaultSize(), QSize(512, 512));
    QVERIFY(!QResource(QStringLiteral(":/icons/light/icon.svg")).isValid());

    // A coloured picture, not line art: its centre is covered and it is not grey.
    const QImage image = render(QStringLiteral(":/icons/icon.svg"), 64);
    QCOMPARE(qAlpha(image.pixel(32, 32)), 255);
    const QColor body = image.pixelColor(8, 40);
    QVERIFY2(body.blue() > body.red() + 60, "the disk body should be blue");
}

// The window builds QIcons from these paths; without the toolkit's SVG
// support at run time they would come out empty.
void IconsTest::loadableAsIcons()
{
    for (const QString &path : {QStringLiteral(":/icons/icon.svg"), QStringLiteral(":/icons/refresh.svg"),
                                QStringLiteral(":/icons/light/refresh.svg")}) {
        const QImage image = QIcon(path).pixmap(QSize(24, 24)).toImage();
        QVERIFY2(!image.isNull(), qPrintable(path));
        QVERIFY2(coverage(image, qRgb(0, 0, 0)).covered > 0, qPrintable(path));
    }
}

QTEST_MAIN(IconsTest)
#include "icons_test.moc"
