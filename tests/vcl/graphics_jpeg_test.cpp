// JPEG pictures: decoding real baseline data made here, damaged data, copies.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <QImage>

#include <jpeglib.h>

#include "graphics_test_util.h"
#include "vcl/canvas_backend.h"
#include "vcl/jpeg.h"

namespace {

// Four flat quadrants: red, green, blue, white.
QRgb QuadrantColor(int x, int y, int w, int h)
{
    // Integer halves decide the split, so an odd size gives the extra column or row to the right
    // or bottom: at w = 33 the left part is columns 0 to 15 and the right part 16 to 32.
    const bool right = x >= w / 2, bottom = y >= h / 2;
    if (!right && !bottom)
        return qRgb(255, 0, 0);
    if (right && !bottom)
        return qRgb(0, 255, 0);
    if (!right)
        return qRgb(0, 0, 255);
    return qRgb(255, 255, 255);
}

// A baseline JFIF file, encoded with the same library the program decodes with.
std::vector<std::uint8_t> EncodeJpeg(int w, int h, int components, bool progressive = false)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    // The error handler has to be in place before jpeg_create_compress, which already reports
    // through it. The standard handler ends the process on a fatal error, so nothing here checks
    // for failure.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0 the library allocates the output itself and enlarges it as
    // needed; `out` and `size` are final only after jpeg_finish_compress.
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = static_cast<JDIMENSION>(w);
    cinfo.image_height = static_cast<JDIMENSION>(h);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    // The defaults depend on in_color_space, so that is set first; quality and progressive mode
    // come afterwards because this call would overwrite them.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    if (progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(w * components));
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < w; ++x) {
            const QRgb c = QuadrantColor(x, y, w, h);
            if (components == 3) {
                row[3 * x] = static_cast<unsigned char>(qRed(c));
                row[3 * x + 1] = static_cast<unsigned char>(qGreen(c));
                row[3 * x + 2] = static_cast<unsigned char>(qBlue(c));
            } else {
                // One component gives a left-to-right ramp instead of the quadrants: at w = 64,
                // column 0 is 0 and column 63 is 63 * 255 / 63 = 255. The width must be at least
                // 2, or this divides by zero.
                row[x] = static_cast<unsigned char>(x * 255 / (w - 1));
            }
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    // The bytes are copied out before the buffer goes: destroying the compressor leaves the memory
    // destination's buffer to the caller, who releases it with free.
    std::vector<std::uint8_t> data(out, out + size);
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return data;
}

// Puts `skip` filler bytes before the picture and leaves the stream at the picture's first byte,
// so a decoder that started at offset 0 would meet 0x5A instead of a start marker. Exceptions from
// LoadFromStream pass through to the caller.
void Load(TJPEGImage& j, const std::vector<std::uint8_t>& data, std::size_t skip = 0)
{
    TMemoryStream s;
    const std::vector<std::uint8_t> junk(skip, 0x5A);
    if (skip > 0)
        s.WriteBuffer(junk.data(), static_cast<std::int64_t>(skip));
    s.WriteBuffer(data.data(), static_cast<std::int64_t>(data.size()));
    s.SetPosition(static_cast<std::int64_t>(skip));
    j.LoadFromStream(&s);
}

// Lossy coding moves flat colours by a few levels at most, away from the edges between them.
void ExpectNear(QRgb got, QRgb want, const char* where)
{
    EXPECT_LE(std::abs(qRed(got) - qRed(want)), 4) << where;
    EXPECT_LE(std::abs(qGreen(got) - qGreen(want)), 4) << where;
    EXPECT_LE(std::abs(qBlue(got) - qBlue(want)), 4) << where;
}

// 148 is not a multiple of 8 (18 * 8 + 4), so the last coded blocks are only partly visible and
// the reported size must be the cropped one. The quadrants meet at 74; the sampled coordinates 30
// and 110 stay well away from that edge.
TEST(Jpeg, DecodesABaselinePictureInColourAtItsSize)
{
    const auto data = EncodeJpeg(148, 148, 3);
    TJPEGImage j;
    j.SetPixelFormat(jf24Bit);
    j.SetGrayscale(false);
    EXPECT_TRUE(j.Empty());
    Load(j, data);
    ASSERT_FALSE(j.Empty());
    EXPECT_EQ(j.Width(), 148);
    EXPECT_EQ(j.Height(), 148);
    const QImage& img = j.Image();
    ASSERT_EQ(img.format(), QImage::Format_RGB32);
    ExpectNear(img.pixel(30, 30), qRgb(255, 0, 0), "red quadrant");
    ExpectNear(img.pixel(110, 30), qRgb(0, 255, 0), "green quadrant");
    ExpectNear(img.pixel(30, 110), qRgb(0, 0, 255), "blue quadrant");
    ExpectNear(img.pixel(110, 110), qRgb(255, 255, 255), "white quadrant");
    // RGB32 still has a fourth byte per pixel; it must read as opaque everywhere.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            ASSERT_EQ(qAlpha(img.pixel(x, y)), 255);
}

// Both dimensions are one more than a multiple of 16, so a size rounded to whole blocks would show
// up here too.
TEST(Jpeg, ReadsFromTheStreamPosition)
{
    const auto data = EncodeJpeg(33, 17, 3);
    TJPEGImage j;
    Load(j, data, 11);
    EXPECT_EQ(j.Width(), 33);
    EXPECT_EQ(j.Height(), 17);
}

TEST(Jpeg, ProgressiveAndGreyPicturesDecodeToo)
{
    TJPEGImage p;
    Load(p, EncodeJpeg(40, 24, 3, true));
    EXPECT_EQ(p.Width(), 40);
    ExpectNear(p.Image().pixel(5, 5), qRgb(255, 0, 0), "progressive red");

    TJPEGImage g;
    Load(g, EncodeJpeg(64, 8, 1));
    ASSERT_EQ(g.Width(), 64);
    // The two ends of the ramp, coded as 0 and 255; the limits 10 and 245 leave room for coding
    // loss.
    const QRgb left = g.Image().pixel(0, 4), right = g.Image().pixel(63, 4);
    EXPECT_EQ(qRed(left), qGreen(left));
    EXPECT_EQ(qRed(left), qBlue(left));
    EXPECT_LT(qRed(left), 10);
    EXPECT_GT(qRed(right), 245);
}

// The switch is made after loading and must affect the next Image() call. Turning it off again
// must bring the colours back, so the grey conversion may not destroy the loaded picture.
TEST(Jpeg, GrayscaleOutputHasEqualChannels)
{
    const auto data = EncodeJpeg(32, 32, 3);
    TJPEGImage j;
    Load(j, data);
    j.SetGrayscale(true);
    const QImage& img = j.Image();
    ASSERT_EQ(img.width(), 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const QRgb c = img.pixel(x, y);
            ASSERT_EQ(qRed(c), qGreen(c));
            ASSERT_EQ(qRed(c), qBlue(c));
        }
    j.SetGrayscale(false);
    ExpectNear(j.Image().pixel(4, 4), qRgb(255, 0, 0), "colour again");
}

// Damaged data of every kind raises and leaves the loaded picture as it was.
TEST(Jpeg, DamagedDataRaisesAndLeavesThePictureUnchanged)
{
    const auto good = EncodeJpeg(48, 40, 3);
    const auto other = EncodeJpeg(24, 16, 3);

    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> bad;
    bad.push_back({"empty", {}});
    bad.push_back({"not a JPEG", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}});
    bad.push_back({"start marker only", {0xFF, 0xD8}});
    bad.push_back({"half", std::vector<std::uint8_t>(other.begin(), other.begin() + other.size() / 2)});
    // Only the last two bytes, FF D9, are dropped: all coded pixels are there, and the load must
    // still fail.
    bad.push_back({"end marker missing", std::vector<std::uint8_t>(other.begin(), other.end() - 2)});
    {
        // Frame header claims 65000 x 65000: refused before anything is allocated for it.
        auto huge = other;
        // Finds the baseline frame header, FF C0. After the marker come two length bytes and one
        // precision byte, so the height is at i + 5 and the width at i + 7, high byte first;
        // 0xFDE8 is 65000. The loop bound keeps i + 8 inside the data.
        for (std::size_t i = 0; i + 8 < huge.size(); ++i)
            if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
                huge[i + 5] = 0xFD;
                huge[i + 6] = 0xE8;
                huge[i + 7] = 0xFD;
                huge[i + 8] = 0xE8;
                break;
            }
        bad.push_back({"huge size", huge});
        auto zero = other;
        for (std::size_t i = 0; i + 8 < zero.size(); ++i)
            if (zero[i] == 0xFF && zero[i + 1] == 0xC0) {
                // Only the height becomes 0; the width stays 24.
                zero[i + 5] = 0;
                zero[i + 6] = 0;
                break;
            }
        bad.push_back({"zero height", zero});
        // A marker in the middle of the coded data.
        auto marker = other;
        // FF D3 is a restart marker, which has no place in data encoded without restart intervals.
        marker[marker.size() - 40] = 0xFF;
        marker[marker.size() - 39] = 0xD3;
        bad.push_back({"stray marker", marker});
    }

    TJPEGImage j;
    Load(j, good);
    // A deep copy, so the later comparison does not look at pixels shared with `j`.
    const QImage before = j.Image().copy();
    // One object goes through all the cases, so each failure must also leave it fit for the next
    // load. The good picture is 48 x 40 and the damaged ones derive from a 24 x 16 one, which
    // makes a partly applied header visible in the size.
    for (const auto& [name, data] : bad) {
        TMemoryStream s;
        if (!data.empty())
            s.WriteBuffer(data.data(), static_cast<std::int64_t>(data.size()));
        // Writing moved the position to the end; without this every case would look like an empty
        // stream.
        s.SetPosition(0);
        try {
            j.LoadFromStream(&s);
            // Non-fatal, so the remaining cases still run and the picture is still compared.
            ADD_FAILURE() << name << ": no error";
        } catch (const EInvalidGraphic& e) {
            EXPECT_NE(std::string(e.what()).find("JPEG"), std::string::npos) << name << ": " << e.what();
        }
        EXPECT_EQ(j.Width(), 48) << name;
        EXPECT_EQ(j.Height(), 40) << name;
        EXPECT_TRUE(j.Image() == before) << name;
    }
}

// Tries every proper prefix, from no bytes at all to a file lacking just its final byte. A new
// object each time shows that a failed first load leaves it empty.
TEST(Jpeg, EveryTruncationIsAnError)
{
    const auto data = EncodeJpeg(16, 16, 3);
    for (std::size_t n = 0; n < data.size(); ++n) {
        TJPEGImage j;
        const std::vector<std::uint8_t> cut(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_THROW(Load(j, cut), EInvalidGraphic) << "cut at " << n;
        EXPECT_TRUE(j.Empty());
    }
}

TEST(Jpeg, AssignCopiesAndBitmapAssignDecodes)
{
    const auto data = EncodeJpeg(20, 12, 3);
    TJPEGImage a;
    Load(a, data);
    TJPEGImage b;
    b.Assign(&a);
    EXPECT_EQ(b.Width(), 20);
    EXPECT_TRUE(b.Image() == a.Image());
    TMemoryStream saved;
    b.SaveToStream(&saved);
    // Saving must give back the very bytes that were loaded, even through a copy; encoding the
    // pixels again would lose quality and change them.
    ASSERT_EQ(saved.Size(), static_cast<std::int64_t>(data.size()));
    EXPECT_EQ(std::memcmp(saved.Memory(), data.data(), data.size()), 0);

    TBitmap bmp;
    bmp.Assign(&a);
    ASSERT_EQ(bmp.Width(), 20);
    ASSERT_EQ(bmp.Height(), 12);
    EXPECT_EQ(bmp.PixelFormat(), pf24bit);
    // No tolerance here: both sides come from decoding the same data.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(bmp.Canvas()->Pixel(x, y), QColorToColor(QColor(a.Image().pixel(x, y))));

    // Drawn into a canvas: one to one at its own size.
    auto dst = MakeBitmap(24, 14);
    // 20 x 12 pixels placed at (2, 1) cover columns 2 to 21 and rows 1 to 12, so (21, 12) shows
    // the picture's last pixel and (22, 13) still has the ground colour.
    dst->Canvas()->Draw(2, 1, &a);
    EXPECT_EQ(dst->Canvas()->Pixel(2, 1), QColorToColor(QColor(a.Image().pixel(0, 0))));
    EXPECT_EQ(dst->Canvas()->Pixel(21, 12), QColorToColor(QColor(a.Image().pixel(19, 11))));
    EXPECT_EQ(dst->Canvas()->Pixel(22, 13), kGround);

    b.Assign(nullptr);
    EXPECT_TRUE(b.Empty());
    EXPECT_THROW(b.SetWidth(3), EInvalidGraphic);
}

// `j` is destroyed before the holder is examined, so the picture must live on in an object of the
// holder's own, still a TJPEGImage. `held` belongs to `pic` and is not deleted here.
TEST(Jpeg, PictureHolderKeepsAJpegOfItsOwn)
{
    const auto data = EncodeJpeg(36, 20, 3);
    TPicture pic;
    {
        TJPEGImage j;
        Load(j, data);
        pic.Assign(&j);
    }
    auto* held = dynamic_cast<TJPEGImage*>(pic.Graphic());
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(pic.Width(), 36);
    EXPECT_EQ(pic.Height(), 20);
    ExpectNear(held->Image().pixel(3, 3), qRgb(255, 0, 0), "held copy");
}

} // namespace

namespace {

// Four flat blocks of 16 x 16: JPEG keeps flat colours nearly exactly.
std::unique_ptr<TBitmap> Blocks()
{
    auto b = MakeBitmap(32, 32);
    const TColor colours[] = {0x2040C0, 0x30A050, 0xE0E0E0, 0x101010};
    for (int i = 0; i < 4; ++i) {
        b->Canvas()->Brush()->SetColor(colours[i]);
        // i % 2 picks the column and i / 2 the row: i = 1 fills columns 16 to 31 of rows 0 to 15,
        // i = 2 the block below the first. Edges on multiples of 16 keep each coded block to a
        // single colour.
        b->Canvas()->FillRect(Rect(i % 2 * 16, i / 2 * 16, i % 2 * 16 + 16, i / 2 * 16 + 16));
    }
    return b;
}

// Takes one 8-bit channel out of a colour: for 0x2040C0, shifts 0, 8 and 16 give 0xC0, 0x40 and
// 0x20.
int Channel(TColor c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

} // namespace

TEST(Jpeg, ABitmapAssignedIsCompressedAtTheQualityGiven)
{
    auto source = Blocks();
    std::int64_t sizes[2] = {0, 0};
    const int qualities[2] = {95, 20};
    for (int k = 0; k < 2; ++k) {
        TJPEGImage j;
        // The quality is set before Assign, so that it applies to the compression of this bitmap.
        j.SetCompressionQuality(qualities[k]);
        j.Assign(source.get());
        EXPECT_EQ(j.Width(), 32);
        TMemoryStream data;
        j.SaveToStream(&data);
        sizes[k] = data.Size();
        // Fatal, because the marker checks below index from both ends of the data.
        ASSERT_GT(data.Size(), 4);
        const auto* bytes = static_cast<const unsigned char*>(data.Memory());
        EXPECT_EQ(bytes[0], 0xFF);
        EXPECT_EQ(bytes[1], 0xD8);
        EXPECT_EQ(bytes[data.Size() - 2], 0xFF);
        EXPECT_EQ(bytes[data.Size() - 1], 0xD9);
        TJPEGImage back;
        data.SetPosition(0);
        back.LoadFromStream(&data);
        ASSERT_EQ(back.Width(), 32);
        ASSERT_EQ(back.Height(), 32);
        // Colours are compared only at quality 95, with one point inside each block; at 20 just
        // the size and the markers are checked.
        if (qualities[k] == 95) {
            for (const auto& p : {std::pair{4, 4}, std::pair{20, 4}, std::pair{4, 20}, std::pair{27, 27}}) {
                const TColor want = source->Canvas()->Pixel(p.first, p.second);
                const TColor got = QColorToColor(QColor(back.Image().pixel(p.first, p.second)));
                for (int shift : {0, 8, 16})
                    EXPECT_NEAR(Channel(got, shift), Channel(want, shift), 6) << p.first << "," << p.second;
            }
        }
    }
    // The same picture at quality 20 must take fewer bytes than at 95, which shows that the
    // setting reaches the encoder.
    EXPECT_LT(sizes[1], sizes[0]);
    TJPEGImage j;
    // Values outside 1 to 100 are clamped, not refused: 0 becomes 1 and 500 becomes 100.
    j.SetCompressionQuality(0);
    EXPECT_EQ(j.CompressionQuality(), 1);
    j.SetCompressionQuality(500);
    EXPECT_EQ(j.CompressionQuality(), 100);
}
