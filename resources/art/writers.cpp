/*
 * Encodes images as JPEG, 8-bit BMP and 4-bit icon files. Each writer builds the complete file in
 * memory and passes it to Save, so an image refused for its format leaves an existing file
 * untouched. The BMP and icon writers share the little-endian, header and palette helpers. They
 * append strictly in file order, because the sizes and offsets in the headers are computed ahead
 * of the data.
 */
#include "art.h"

#include <QFile>

#include <cstdio>
#include <jpeglib.h>
#include <vector>

namespace {

// Low byte first whatever the host's byte order: 0x0102 is stored as 02 01.
void Put16(QByteArray& b, unsigned v)
{
    b.append(char(v & 0xff));
    b.append(char((v >> 8) & 0xff));
}

void Put32(QByteArray& b, unsigned v)
{
    Put16(b, v & 0xffff);
    Put16(b, v >> 16);
}

bool Save(const QByteArray& bytes, const QString& path)
{
    QFile f(path);
    // A short write counts as a failure, just like a file that cannot be opened.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// BITMAPINFOHEADER of a bottom-up DIB.
void PutInfoHeader(QByteArray& b, int w, int h, int bpp, unsigned colours, unsigned imageSize)
{
    // A positive height means that rows run from the bottom up, which is why the callers loop from
    // h - 1 down to 0.
    Put32(b, 40);
    Put32(b, unsigned(w));
    Put32(b, unsigned(h));
    Put16(b, 1);
    Put16(b, unsigned(bpp));
    Put32(b, 0);   // BI_RGB
    Put32(b, imageSize);
    // The unit is pixels per metre: 96 / 0.0254 is 3779.5, rounded up.
    Put32(b, 3780);   // 96 dpi
    Put32(b, 3780);
    Put32(b, colours);
    Put32(b, 0);
}

// Always writes the full number of entries, padding with black, because the headers count on that
// size. The byte order is blue, green, red, zero.
void PutPalette(QByteArray& b, const QVector<QRgb>& table, int entries)
{
    for (int i = 0; i < entries; ++i) {
        const QRgb c = i < table.size() ? table[i] : qRgb(0, 0, 0);
        b.append(char(qBlue(c)));
        b.append(char(qGreen(c)));
        b.append(char(qRed(c)));
        b.append(char(0));
    }
}

}   // namespace

bool WriteBaselineJpeg(const QImage& image, const QString& path, int quality)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* mem = nullptr;
    unsigned long memSize = 0;
    // With a null buffer the library allocates one itself. The pointer and size are final only
    // after jpeg_finish_compress, and the caller must free the memory.
    jpeg_mem_dest(&cinfo, &mem, &memSize);
    cinfo.image_width = JDIMENSION(rgb.width());
    cinfo.image_height = JDIMENSION(rgb.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Needs in_color_space to be set already, and resets quality and density, so those have to
    // follow it.
    jpeg_set_defaults(&cinfo);   // YCbCr, JFIF header, sequential Huffman: baseline
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.density_unit = 1;
    cinfo.X_density = 96;
    cinfo.Y_density = 96;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // QByteArray copies the data, so the library's buffer can be freed next.
    const QByteArray bytes(reinterpret_cast<const char*>(mem), qsizetype(memSize));
    std::free(mem);
    return Save(bytes, path);
}

bool WriteBmp8(const QImage& indexed, const QString& path)
{
    if (indexed.format() != QImage::Format_Indexed8 || indexed.colorCount() > 256)
        return false;
    const int w = indexed.width(), h = indexed.height();
    // Rows are padded to a multiple of 4 bytes: a width of 5 takes 8.
    const int stride = (w + 3) & ~3;
    const unsigned pixels = unsigned(stride * h);
    // File header, info header and 256 palette entries: 1078 bytes before the first pixel.
    const unsigned offset = 14 + 40 + 256 * 4;
    QByteArray b;
    b.append("BM");
    Put32(b, offset + pixels);
    Put32(b, 0);
    Put32(b, offset);
    PutInfoHeader(b, w, h, 8, 256, pixels);
    PutPalette(b, indexed.colorTable(), 256);
    for (int y = h - 1; y >= 0; --y) {
        const uchar* line = indexed.constScanLine(y);
        b.append(reinterpret_cast<const char*>(line), w);
        b.append(QByteArray(stride - w, '\0'));
    }
    return Save(b, path);
}

bool WriteIco4(const QVector<QImage>& images, const QString& path)
{
    // The images are encoded first because the directory in front of them lists their sizes and
    // offsets.
    QVector<QByteArray> dibs;
    for (const QImage& img : images) {
        if (img.format() != QImage::Format_Indexed8 || img.colorCount() > 16 || img.width() > 255)
            return false;
        const int w = img.width(), h = img.height();
        // Both strides round up to 32 bits: a width of 48 gives 24 bytes of colour and 8 of mask.
        const int xorStride = ((w * 4 + 31) / 32) * 4;
        const int andStride = ((w + 31) / 32) * 4;
        QByteArray d;
        // The height counts the colour image and the mask together.
        PutInfoHeader(d, w, 2 * h, 4, 16, unsigned((xorStride + andStride) * h));
        QVector<QRgb> table = img.colorTable();
        for (QRgb& c : table)
            c = qRgb(qRed(c), qGreen(c), qBlue(c));
        PutPalette(d, table, 16);
        const QVector<QRgb> original = img.colorTable();
        for (int y = h - 1; y >= 0; --y) {
            QByteArray row(xorStride, '\0');
            for (int x = 0; x < w; ++x) {
                int idx = img.pixelIndex(x, y);
                if (qAlpha(original[idx]) == 0)
                    idx = 0;   // masked pixels are black in the colour image
                // The even pixel takes the high half of the byte: indexes 5 and 3 are stored as
                // 0x53.
                row[x / 2] = char(uchar(row[x / 2]) | (x % 2 == 0 ? idx << 4 : idx));
            }
            d.append(row);
        }
        for (int y = h - 1; y >= 0; --y) {
            // A set bit marks a transparent pixel, highest bit first: x = 10 sets 0x20 in byte 1.
            QByteArray row(andStride, '\0');
            for (int x = 0; x < w; ++x)
                if (qAlpha(original[img.pixelIndex(x, y)]) == 0)
                    row[x / 8] = char(uchar(row[x / 8]) | (0x80 >> (x % 8)));
            d.append(row);
        }
        dibs.append(d);
    }
    QByteArray b;
    Put16(b, 0);
    Put16(b, 1);   // icon
    Put16(b, unsigned(images.size()));
    // Data starts behind the directory: at 38 for two images.
    unsigned offset = 6 + 16 * unsigned(images.size());
    for (int i = 0; i < images.size(); ++i) {
        b.append(char(images[i].width()));
        b.append(char(images[i].height()));
        b.append(char(16));   // colours
        b.append(char(0));
        Put16(b, 1);
        Put16(b, 4);
        Put32(b, unsigned(dibs[i].size()));
        Put32(b, offset);
        offset += unsigned(dibs[i].size());
    }
    for (const QByteArray& d : dibs)
        b.append(d);
    return Save(b, path);
}
