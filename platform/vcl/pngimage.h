// PNG pictures: 24-bit colour, lossless, encoded and decoded by the toolkit's image codecs.
#pragma once

#include <memory>

#include "vcl/graphics.h"

class QImage;

class TPngImage : public TGraphic {
public:
    TPngImage();
    ~TPngImage() override;
    TPngImage(const TPngImage&) = delete;
    TPngImage& operator=(const TPngImage&) = delete;

    int Width() const override;
    int Height() const override;
    // Keeps the pixels that remain inside; new area is black. Limits as for TBitmap.
    void SetWidth(int w) override;
    void SetHeight(int h) override;
    bool Empty() const override;

    // Reads from the stream's position to its end; data that is not a sound PNG picture raises
    // EInvalidGraphic and leaves this object as it was.
    void LoadFromStream(TStream* stream) override;
    // The pixels as a PNG picture (8 bits each of red, green and blue).
    void SaveToStream(TStream* stream) override;
    // -1: saved by the toolkit's image writer (libpng, its own level); 0 (none) to 12 (smallest):
    // compressed by libdeflate at that level, for speed.
    int CompressionLevel() const { return level_; }
    void SetCompressionLevel(int level) { level_ = level < -1 ? -1 : level > 12 ? 12 : level; }
    // From a TPngImage, any other TGraphic (drawn at its size), a TPicture or nullptr (empty).
    void Assign(TPersistent* Source) override;
    TGraphic* Clone() const override;
    void Draw(TCanvas* canvas, const TRect& r) override;

    // The pixels (Format_RGB32); platform code only.
    const QImage& Image() const;

private:
    void Resize(int w, int h);
    std::unique_ptr<QImage> image_;
    int level_ = -1;
};
