// JPEG pictures, decoded with libjpeg.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vcl/graphics.h"

enum TJPEGPixelFormat { jf24Bit, jf8Bit };

// Holds the compressed data and its decoded pixels. Output is 24-bit colour unless Grayscale is
// on; jf8Bit is recorded but decodes like jf24Bit.
class TJPEGImage : public TGraphic {
public:
    TJPEGImage();
    ~TJPEGImage() override;
    TJPEGImage(const TJPEGImage&) = delete;
    TJPEGImage& operator=(const TJPEGImage&) = delete;

    int Width() const override;
    int Height() const override;
    // A JPEG picture takes its size from its data; these raise EInvalidGraphic.
    void SetWidth(int w) override;
    void SetHeight(int h) override;
    bool Empty() const override;

    TJPEGPixelFormat PixelFormat() const { return pixel_format_; }
    void SetPixelFormat(TJPEGPixelFormat f);
    bool Grayscale() const { return grayscale_; }
    void SetGrayscale(bool g);

    // Reads from the stream's position to its end. Data that is not a complete, sound JPEG
    // picture raises EInvalidGraphic and leaves this object as it was.
    void LoadFromStream(TStream* stream) override;
    // Writes the compressed data as loaded, or as Compress makes it from pixels assigned.
    void SaveToStream(TStream* stream) override;
    // 1 to 100; pictures assigned from other graphics are compressed at it.
    int CompressionQuality() const { return quality_; }
    void SetCompressionQuality(int q) { quality_ = q < 1 ? 1 : q > 100 ? 100 : q; }
    // Compresses the pixels into the data at CompressionQuality (4:2:0, as most cameras write).
    void Compress();
    // From a TJPEGImage (copies data and pixels), any other TGraphic (its pixels, compressed when
    // saved) or nullptr (empties it).
    void Assign(TPersistent* Source) override;
    TGraphic* Clone() const override;
    void Draw(TCanvas* canvas, const TRect& r) override;

    // The decoded pixels (RGB32); platform code only.
    const QImage& Image() const;

private:
    std::vector<std::uint8_t> data_;
    std::unique_ptr<QImage> image_;
    TJPEGPixelFormat pixel_format_ = jf24Bit;
    bool grayscale_ = false;
    int quality_ = 90;
};
