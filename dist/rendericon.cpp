// Renders the application icon at one size for the icon theme: flashkeep-rendericon SVG SIZE PNG.
// Built and run at build time only, so that the pictures come from the one SVG source.

#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "Usage: flashkeep-rendericon SVG SIZE PNG\n");
        return 2;
    }
    const QString svg = QString::fromLocal8Bit(argv[1]);
    bool sizeGiven = false;
    const int size = QString::fromLocal8Bit(argv[2]).toInt(&sizeGiven);
    if (!sizeGiven || size < 1 || size > 1024) {
        std::fprintf(stderr, "flashkeep-rendericon: invalid size %s\n", argv[2]);
        return 2;
    }
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "flashkeep-rendericon: cannot read %s\n", argv[1]);
        return 1;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();

    // A build stopped half-way must not leave a truncated picture that looks up to date.
    QSaveFile file(QString::fromLocal8Bit(argv[3]));
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        std::fprintf(stderr, "flashkeep-rendericon: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
