/*
 * Puts text and pictures on the desktop clipboard through Qt and reads text back. A picture is
 * drawn into a bitmap, reduced to 24 bits, encoded, and offered in several formats in one step,
 * while the text calls and the queries go straight to the application's clipboard. No content is
 * held here, so a QApplication must exist before these calls are made.
 */
#include "vcl/clipbrd.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QMimeData>

#include "vcl/canvas_backend.h"
#include "vcl/graphics.h"

namespace {

QByteArray Encoded(const QImage& img, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!img.save(&buffer, format))
        return {};
    return bytes;
}

} // namespace

void TClipboard::Assign(TPersistent* Source)
{
    if (Source == nullptr) {
        Clear();
        return;
    }
    TGraphic* graphic = nullptr;
    if (auto* p = dynamic_cast<TPicture*>(Source))
        graphic = p->Graphic();
    else
        graphic = dynamic_cast<TGraphic*>(Source);
    // Also reached by a TPicture that holds no graphic.
    if (graphic == nullptr) {
        TPersistent::Assign(Source);
        return;
    }
    if (graphic->Empty())
        throw EInvalidGraphic("There is no picture to copy.");
    // A bitmap of another graphic is that graphic drawn at its size.
    TBitmap bitmap;
    bitmap.Assign(graphic);
    const QImage image = BitmapImage(&bitmap).convertToFormat(QImage::Format_RGB888);
    const QByteArray png = Encoded(image, "PNG");
    const QByteArray bmp = Encoded(image, "BMP");
    // Both encodings are ready before the clipboard is touched, so a failure here leaves its
    // earlier content in place.
    if (png.isEmpty() || bmp.isEmpty())
        throw EInvalidGraphic("The picture could not be put on the clipboard.");
    // The clipboard takes ownership of this object in setMimeData, so it must not be deleted here.
    auto* data = new QMimeData();
    data->setImageData(image);
    data->setData(QStringLiteral("image/png"), png);
    data->setData(QStringLiteral("image/bmp"), bmp);
    QApplication::clipboard()->setMimeData(data);
}

std::string TClipboard::AsText() const
{
    return QApplication::clipboard()->text().toStdString();
}

void TClipboard::SetAsText(const std::string& text)
{
    QApplication::clipboard()->setText(QString::fromStdString(text));
}

bool TClipboard::HasText() const
{
    const QMimeData* d = QApplication::clipboard()->mimeData();
    return d != nullptr && d->hasText();
}

bool TClipboard::HasPicture() const
{
    const QMimeData* d = QApplication::clipboard()->mimeData();
    return d != nullptr && d->hasImage();
}

void TClipboard::Clear()
{
    QApplication::clipboard()->clear();
}

TClipboard* Clipboard()
{
    static TClipboard clipboard;
    return &clipboard;
}
