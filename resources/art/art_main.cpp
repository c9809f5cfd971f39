// framorix_art <resources folder>: draws every picture of the program into that folder.
#include <QDir>
#include <QGuiApplication>

#include <cstdio>

#include "art.h"

namespace {

// Converting first means indexed and premultiplied pictures are both saved with plain 32-bit ARGB
// pixels. A false result does not stop main; it only changes the exit code.
bool SavePng(const QImage& img, const QString& path)
{
    if (!img.convertToFormat(QImage::Format_ARGB32).save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}   // namespace

int main(int argc, char* argv[])
{
    // Text is drawn with the desktop's fonts; no window is shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform variable above must be set before this object is built, and the object must
    // exist before text is drawn with fonts.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: framorix_art <resources folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    for (const char* sub : {"pictures", "icons", "images"})
        out.mkpath(QString::fromLatin1(sub));

    // The &= operator does not short-circuit, so one failed file does not keep the later ones from
    // being written.
    bool ok = true;
    ok &= WriteBaselineJpeg(DrawClock(), out.filePath("pictures/CLOCK.jpg"), 90);
    ok &= WriteBaselineJpeg(DrawQuorvel(), out.filePath("pictures/QUORVEL.jpg"), 90);
    ok &= WriteBmp8(DrawArrow(), out.filePath("pictures/BMP_ARROW.bmp"));

    QVector<QImage> icons;
    // These sizes are reduced to 16 colours because WriteIco4 takes the same images after the
    // loop.
    for (int size : {16, 32, 48}) {
        const QImage img = DrawCanister(size, true);
        icons.append(img);
        ok &= SavePng(img, out.filePath(QStringLiteral("icons/framorix-%1.png").arg(size)));
    }
    ok &= WriteIco4(icons, out.filePath("icons/MAINICON.ico"));
    for (int size : {64, 128, 256})
        ok &= SavePng(DrawCanister(size, false), out.filePath(QStringLiteral("icons/framorix-%1.png").arg(size)));

    ok &= SavePng(DrawMainStrip(), out.filePath("images/IL_MAIN.png"));
    ok &= SavePng(DrawPreviewStrip(), out.filePath("images/IL_PREV.png"));
    return ok ? 0 : 1;
}
