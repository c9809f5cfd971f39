/*
 * Checks the resources built into the program, both as the Windows-style calls deliver them and as
 * files in their own formats. ResourceBytes turns a name and a kind into a byte copy, and the
 * content tests pass that copy to Qt's decoders, to ParseJpeg or to direct reads at fixed offsets.
 * Parameterised suites run one body over a table of resources, while single tests cover lookup
 * errors, null handles and the lifetime of loaded copies. The expected sizes, colours and version
 * texts are fixed here, so replacing a resource means changing its test as well.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>
#include <string>
#include <vector>

#include "winapi/bitmap_handle.h"
#include "winapi/windows.h"

namespace {

// The bytes of a resource through the Windows calls, copied out before FreeResource.
QByteArray ResourceBytes(LPCSTR name, LPCSTR type)
{
    // A resource that can't be found or loaded gives an empty array, not a failure; callers notice
    // it when their own checks on the content fail.
    HRSRC info = FindResource(HInstance, name, type);
    if (info == nullptr)
        return {};
    HGLOBAL h = LoadResource(HInstance, info);
    if (h == nullptr)
        return {};
    const void* p = LockResource(h);
    // The size is asked of the find result, not of the loaded handle; the two are different
    // handles and can't be swapped.
    QByteArray copy(static_cast<const char*>(p), qsizetype(SizeofResource(HInstance, info)));
    FreeResource(h);
    return copy;
}

// The fields can be relied on only while error is empty. When the walk stops early, they keep
// whatever was read up to that point.
struct JpegFacts {
    bool jfif = false;
    bool baselineFrame = false;   // SOF0 and no other frame type
    int width = 0, height = 0, components = 0, precision = 0;
    std::string error;
};

// Walks the markers up to the first scan, checking every length against the data.
JpegFacts ParseJpeg(const QByteArray& b)
{
    JpegFacts f;
    // The cast matters: plain char may be signed, and then a 0xFF byte would read as -1 and never
    // equal 0xFF.
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(b[i]); };
    if (b.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8) {
        f.error = "no SOI";
        return f;
    }
    qsizetype i = 2;
    int frames = 0;
    while (true) {
        // A marker and its length take four bytes, which must be present before they are read.
        // Each round moves on by at least four bytes, since len is 2 or more, so the loop ends on
        // any input.
        if (i + 4 > b.size()) {
            f.error = "truncated before the scan";
            return f;
        }
        if (byte(i) != 0xFF) {
            f.error = "marker expected at " + std::to_string(i);
            return f;
        }
        const int m = byte(i + 1);
        // The length is stored high byte first and counts its own two bytes but not the marker, so
        // the next marker is at i + 2 + len. A length below 2 is impossible, and one reaching past
        // the data is refused before the content is touched.
        const qsizetype len = (byte(i + 2) << 8) | byte(i + 3);
        if (len < 2 || i + 2 + len > b.size()) {
            f.error = "segment length out of range";
            return f;
        }
        const qsizetype seg = i + 4;
        // The identifier includes its closing zero, making five bytes; with the two length bytes
        // that needs len to be at least 7.
        if (m == 0xE0 && len >= 7 && std::memcmp(b.constData() + seg, "JFIF\0", 5) == 0)
            f.jfif = true;
        // Markers C0 to CF announce frames, except C4 (Huffman tables), C8 (reserved) and CC
        // (arithmetic coding conditioning).
        if ((m >= 0xC0 && m <= 0xCF) && m != 0xC4 && m != 0xC8 && m != 0xCC) {
            ++frames;
            // Six bytes are read below, precision through component count, and the length field
            // adds two, hence 8.
            if (len < 8) {
                f.error = "short frame header";
                return f;
            }
            f.baselineFrame = m == 0xC0;
            f.precision = byte(seg);
            f.height = (byte(seg + 1) << 8) | byte(seg + 2);
            f.width = (byte(seg + 3) << 8) | byte(seg + 4);
            f.components = byte(seg + 5);
        }
        // Coded data without segment lengths follows the scan header, so the walk can't go
        // further. The header itself has already passed the length check.
        if (m == 0xDA)
            break;
        i += 2 + len;
    }
    // With no frame or several, the flag would reflect nothing or just the last one, so it is
    // cleared.
    if (frames != 1)
        f.baselineFrame = false;
    return f;
}

}   // namespace

// Ties the name and kind used in the Windows calls to the Qt resource path that holds the same
// bytes.
struct NamedResource {
    const char* name;
    LPCSTR type;
    const char* path;
};

class EveryResource : public testing::TestWithParam<NamedResource> {};

// Reads each resource twice, through the Windows calls and straight from its Qt path, and requires
// equal size and bytes. The size check against zero keeps two empty results from passing as a
// match.
TEST_P(EveryResource, IsFoundByNameWithItsKind)
{
    const NamedResource r = GetParam();
    HRSRC info = FindResource(HInstance, r.name, r.type);
    ASSERT_NE(info, nullptr) << r.name;
    QFile f(QString::fromLatin1(r.path));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << r.path;
    const QByteArray expected = f.readAll();
    EXPECT_GT(expected.size(), 0);
    EXPECT_EQ(SizeofResource(HInstance, info), DWORD(expected.size()));
    EXPECT_EQ(ResourceBytes(r.name, r.type), expected);
    // The same name under another kind is not the same resource.
    LPCSTR other = r.type == RT_RCDATA ? RT_BITMAP : RT_RCDATA;
    EXPECT_EQ(FindResource(HInstance, r.name, other), nullptr) << r.name;
}

// The resource names double as test name suffixes, so each must be unique and consist of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Resources, EveryResource,
    testing::Values(NamedResource{"CLOCK", RT_RCDATA, ":/res/RCDATA/CLOCK"},
                    NamedResource{"QUORVEL", RT_RCDATA, ":/res/RCDATA/QUORVEL"},
                    NamedResource{"TFRM_START", RT_RCDATA, ":/res/RCDATA/TFRM_START"},
                    NamedResource{"TFRM_MAIN", RT_RCDATA, ":/res/RCDATA/TFRM_MAIN"},
                    NamedResource{"TFRM_ABOUT", RT_RCDATA, ":/res/RCDATA/TFRM_ABOUT"},
                    NamedResource{"TFRM_PREV", RT_RCDATA, ":/res/RCDATA/TFRM_PREV"},
                    NamedResource{"BMP_ARROW", RT_BITMAP, ":/res/BITMAP/BMP_ARROW"},
                    NamedResource{"MAINICON", RT_GROUP_ICON, ":/res/ICON/MAINICON"},
                    NamedResource{"IL_MAIN", "IMAGELIST", ":/res/IMAGELIST/IL_MAIN"},
                    NamedResource{"IL_PREV", "IMAGELIST", ":/res/IMAGELIST/IL_PREV"}),
    [](const testing::TestParamInfo<NamedResource>& i) { return std::string(i.param.name); });

// Equal handles show that another spelling leads to the same entry, for text kinds as well as
// names. The last line adds that a predefined kind can also be given as its text name.
TEST(Resources, NamesAndTypesIgnoreCase)
{
    EXPECT_EQ(FindResource(HInstance, "clock", RT_RCDATA), FindResource(HInstance, "CLOCK", RT_RCDATA));
    EXPECT_EQ(FindResource(HInstance, "Il_Main", "imagelist"),
              FindResource(HInstance, "IL_MAIN", "IMAGELIST"));
    EXPECT_NE(FindResource(HInstance, "CLOCK", "RCDATA"), nullptr);
}

TEST(Resources, LayoutsAreText)
{
    for (const char* name : {"TFRM_START", "TFRM_MAIN", "TFRM_ABOUT", "TFRM_PREV"}) {
        const QByteArray text = ResourceBytes(name, RT_RCDATA);
        EXPECT_TRUE(text.startsWith("object ")) << name;
        // Trimmed first, so a line break after the final end is allowed.
        EXPECT_TRUE(text.trimmed().endsWith("end")) << name;
    }
}

TEST(Resources, MissingNamesGiveNull)
{
    struct Case {
        LPCSTR name;
        LPCSTR type;
        DWORD error;
    };
    // The kind is looked up before the name: a known kind without the name reports the name error,
    // as with CLOCK under RT_BITMAP, while an unknown or null kind reports the type error even for
    // an existing name.
    const Case cases[] = {
        {"NOSUCH", RT_RCDATA, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"", RT_RCDATA, ERROR_RESOURCE_NAME_NOT_FOUND},
        {nullptr, RT_RCDATA, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"CLOCK", "NOTYPE", ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"CLOCK", RT_BITMAP, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"CLOCK", MAKEINTRESOURCE(3), ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"CLOCK", nullptr, ERROR_RESOURCE_TYPE_NOT_FOUND},
        // Names are one path element: no way into another folder or the folder itself.
        {"../BITMAP/BMP_ARROW", RT_RCDATA, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"..", RT_RCDATA, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"CLOCK", "RCDATA/..", ERROR_RESOURCE_TYPE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindResource(HInstance, c.name, c.type), nullptr) << (c.name ? c.name : "(null)");
        // Read straight after the lookup, because a later call could replace the stored error.
        EXPECT_EQ(GetLastError(), c.error) << (c.name ? c.name : "(null)");
    }
    EXPECT_EQ(LoadBitmap(HInstance, "NOSUCH"), nullptr);
    EXPECT_EQ(LoadBitmap(HInstance, "CLOCK"), nullptr);   // raw data, not a bitmap
}

// Null passed to any of these calls has to come back as null, zero or a null image, so a failed
// lookup can travel down the chain without a crash.
TEST(Resources, NullHandlesAreHarmless)
{
    EXPECT_EQ(LoadResource(HInstance, nullptr), nullptr);
    EXPECT_EQ(LockResource(nullptr), nullptr);
    EXPECT_EQ(SizeofResource(HInstance, nullptr), DWORD(0));
    EXPECT_EQ(FreeResource(nullptr), 0);
    EXPECT_EQ(DeleteObject(nullptr), 0);
    EXPECT_TRUE(BitmapHandleImage(nullptr).isNull());
}

TEST(Resources, EachLoadIsItsOwnCopy)
{
    HRSRC info = FindResource(HInstance, "CLOCK", RT_RCDATA);
    ASSERT_NE(info, nullptr);
    HGLOBAL a = LoadResource(HInstance, info);
    HGLOBAL b = LoadResource(HInstance, info);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Different addresses with equal content prove two separate copies; sharing one block would
    // let the release of a take the data of b with it.
    EXPECT_NE(LockResource(a), LockResource(b));
    EXPECT_EQ(std::memcmp(LockResource(a), LockResource(b), SizeofResource(HInstance, info)), 0);
    FreeResource(a);
    // b outlives a.
    EXPECT_EQ(static_cast<const unsigned char*>(LockResource(b))[0], 0xFF);
    FreeResource(b);
}

struct JpegCase {
    const char* name;
    int width, height;
};

class JpegPicture : public testing::TestWithParam<JpegCase> {};

// The error is asserted first, since the other facts mean something only after a complete walk.
// Decoding with Qt then goes beyond the headers, and allGray rules out a picture that has three
// components but no colour.
TEST_P(JpegPicture, IsBaselineThreeComponentJfifOfItsSize)
{
    const JpegCase c = GetParam();
    const QByteArray bytes = ResourceBytes(c.name, RT_RCDATA);
    const JpegFacts f = ParseJpeg(bytes);
    ASSERT_TRUE(f.error.empty()) << f.error;
    EXPECT_TRUE(f.jfif);
    EXPECT_TRUE(f.baselineFrame);
    EXPECT_EQ(f.precision, 8);
    EXPECT_EQ(f.components, 3);
    EXPECT_EQ(f.width, c.width);
    EXPECT_EQ(f.height, c.height);
    const QImage img = QImage::fromData(bytes, "JPEG");
    ASSERT_FALSE(img.isNull());
    EXPECT_FALSE(img.allGray());
}

INSTANTIATE_TEST_SUITE_P(Pictures, JpegPicture,
                         testing::Values(JpegCase{"CLOCK", 148, 148}, JpegCase{"QUORVEL", 336, 264}),
                         [](const testing::TestParamInfo<JpegCase>& i) { return std::string(i.param.name); });

TEST(JpegMarkers, ParserTellsProgressiveAndBrokenFiles)
{
    // A progressive frame header (SOF2) is not baseline; a length past the end is an error.
    const QByteArray progressive("\xFF\xD8\xFF\xC2\x00\x0B\x08\x00\x10\x00\x10\x01\x01\x11\x00\xFF\xDA\x00\x02", 19);
    // The frame header at 2 has length 11, so the next marker is expected at 2 + 2 + 11 = 15,
    // where the scan header ends exactly at byte 19. The explicit sizes are needed because the
    // literals contain zero bytes, which would otherwise end them early.
    const JpegFacts p = ParseJpeg(progressive);
    EXPECT_TRUE(p.error.empty()) << p.error;
    EXPECT_FALSE(p.baselineFrame);
    // The claimed length 0x7F00 is 32512, far beyond the ten bytes present.
    const QByteArray broken("\xFF\xD8\xFF\xE0\x7F\x00JFIF", 10);
    EXPECT_FALSE(ParseJpeg(broken).error.empty());
}

TEST(Picture, ClockHasItsBlackGround)
{
    const QImage img = QImage::fromData(ResourceBytes("CLOCK", RT_RCDATA), "JPEG");
    ASSERT_EQ(img.size(), QSize(148, 148));
    // Sampled one pixel in from each corner; the limit of 24 instead of 0 allows for the noise of
    // lossy coding.
    for (QPoint corner : {QPoint(1, 1), QPoint(146, 1), QPoint(1, 146), QPoint(146, 146)})
        EXPECT_LT(qGray(img.pixel(corner)), 24) << corner.x() << "," << corner.y();
}

TEST(Picture, MakerPictureIsDarkUnderTheTexts)
{
    const QImage img = QImage::fromData(ResourceBytes("QUORVEL", RT_RCDATA), "JPEG");
    ASSERT_EQ(img.size(), QSize(336, 264));
    // The label boxes of the about window over the picture, at 120 and at 96 pixels per inch.
    long long sum = 0, count = 0, bright = 0;
    // Each box is left, top, width, height. QRect's right() and bottom() are the last pixels
    // inside, so the loops include them. The boxes overlap, and a shared pixel counts once for
    // each box it lies in.
    for (const QRect& r : {QRect(148, 13, 170, 48), QRect(164, 67, 140, 48), QRect(119, 9, 138, 39),
                           QRect(132, 53, 114, 39)})
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const int g = qGray(img.pixel(x, y));
                sum += g;
                ++count;
                bright += g > 100;
            }
    EXPECT_LT(sum / count, 40);
    // Multiplying avoids a division that would round down: the boxes hold 24708 pixels, so at most
    // 247 may be brighter than 100.
    EXPECT_LT(bright * 100, count);   // under 1 % of the pixels may be light
}

TEST(Bitmap, ArrowIsAnEightBitPalettedBitmapOnMagenta)
{
    const QByteArray bytes = ResourceBytes("BMP_ARROW", RT_BITMAP);
    // The file header of 14 bytes and the info header of 40 make 54; all the offsets read below
    // lie inside them.
    ASSERT_GE(bytes.size(), 54);
    // Values are stored low byte first. The bytes are made unsigned before they are joined, or one
    // of 0x80 and above would spread its sign over the higher bits.
    const auto u16 = [&](int o) { return int(uchar(bytes[o])) | int(uchar(bytes[o + 1])) << 8; };
    const auto u32 = [&](int o) { return u16(o) | u16(o + 2) << 16; };
    EXPECT_EQ(bytes.left(2), QByteArray("BM"));
    EXPECT_EQ(u32(14), 40);          // BITMAPINFOHEADER
    EXPECT_EQ(u32(18), 17);          // width
    EXPECT_EQ(u32(22), 17);          // height
    EXPECT_EQ(u16(28), 8);           // bits per pixel
    EXPECT_EQ(u32(30), 0);           // uncompressed
    // A stored colour count of 0 stands for the full table, 256 entries at 8 bits. At four bytes
    // each, the pixels must start at 14 + 40 + 1024 = 1078.
    const int colours = u32(46) == 0 ? 256 : u32(46);
    EXPECT_EQ(colours, 256);
    EXPECT_EQ(u32(10), 14 + 40 + 4 * colours);

    HBITMAP h = LoadBitmap(HInstance, "BMP_ARROW");
    ASSERT_NE(h, nullptr);
    const QImage img = BitmapImage(h);
    ASSERT_EQ(img.size(), QSize(17, 17));
    EXPECT_EQ(img.format(), QImage::Format_Indexed8);
    EXPECT_EQ(img.colorCount(), 256);
    const QRgb magenta = qRgb(255, 0, 255);
    // The corners are known to be ground, so below any pixel that isn't exactly magenta counts as
    // part of the arrow.
    for (QPoint corner : {QPoint(0, 0), QPoint(16, 0), QPoint(0, 16), QPoint(16, 16)})
        EXPECT_EQ(img.pixel(corner), magenta);
    int arrow = 0, lightBlue = 0;
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 17; ++x) {
            const QRgb c = img.pixel(x, y);
            if (c != magenta)
                ++arrow;
            if (qBlue(c) > 200 && qRed(c) < qBlue(c) && qGreen(c) > 120 && c != magenta)
                ++lightBlue;
        }
    EXPECT_GT(arrow, 40);
    EXPECT_GT(lightBlue, 20);
    // The handle keeps its pixels until it is deleted.
    EXPECT_EQ(BitmapHandleImage(h).pixel(0, 0), magenta);
    EXPECT_EQ(DeleteObject(h), 1);
}

TEST(Icon, MainIconHoldsSixteenThirtyTwoAndFortyEight)
{
    const QByteArray bytes = ResourceBytes("MAINICON", RT_GROUP_ICON);
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer, "ICO");
    std::vector<int> sizes;
    // The sizes are gathered in stored order, so the comparison after the loop fixes the number
    // and order of the images as well as their sizes.
    for (int i = 0; i < reader.imageCount(); ++i) {
        ASSERT_TRUE(reader.jumpToImage(i));
        const QImage img = reader.read();
        ASSERT_FALSE(img.isNull()) << i;
        EXPECT_EQ(img.width(), img.height());
        EXPECT_TRUE(img.hasAlphaChannel());
        sizes.push_back(img.width());
    }
    EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48}));
    // The directory says 16 colours, 4 bits per pixel, for every image.
    ASSERT_GE(bytes.size(), 6 + 3 * 16);
    for (int i = 0; i < 3; ++i) {
        const char* e = bytes.constData() + 6 + 16 * i;
        EXPECT_EQ(uchar(e[2]), 16);
        EXPECT_EQ(uchar(e[6]) | uchar(e[7]) << 8, 4);
    }
    // Read by path, as the windows read it, the toolkit sees every size.
    const QList<QSize> available = QIcon(QStringLiteral(":/res/ICON/MAINICON")).availableSizes();
    for (int s : {16, 32, 48})
        EXPECT_TRUE(available.contains(QSize(s, s))) << s;
}

// The size is the side of one square image, not of the whole strip.
struct StripCase {
    const char* name;
    int size;
};

class ImageStrip : public testing::TestWithParam<StripCase> {};

TEST_P(ImageStrip, HoldsFiveImagesWithAlphaMasks)
{
    const StripCase c = GetParam();
    const QImage img = QImage::fromData(ResourceBytes(c.name, "IMAGELIST"), "PNG");
    // Five images lie side by side, so a strip of size 24 is 120 x 24, and image 2 takes the
    // columns 48 to 71.
    ASSERT_EQ(img.size(), QSize(5 * c.size, c.size));
    ASSERT_TRUE(img.hasAlphaChannel());
    const QImage argb = img.convertToFormat(QImage::Format_ARGB32);
    for (int i = 0; i < 5; ++i) {
        int clear = 0, solid = 0;
        for (int y = 0; y < c.size; ++y)
            for (int x = i * c.size; x < (i + 1) * c.size; ++x) {
                const int a = qAlpha(argb.pixel(x, y));
                // Pixels that are partly transparent count in neither total, so soft edges don't
                // help to reach the limits. For size 24 an image needs more than 72 solid and more
                // than 24 clear pixels.
                clear += a == 0;
                solid += a == 255;
            }
        // Every image draws something and leaves its ground transparent.
        EXPECT_GT(solid, c.size * c.size / 8) << i;
        EXPECT_GT(clear, c.size) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(ToolBars, ImageStrip,
                         testing::Values(StripCase{"IL_MAIN", 24}, StripCase{"IL_PREV", 16}),
                         [](const testing::TestParamInfo<StripCase>& i) { return std::string(i.param.name); });

TEST(Version, RecordCarriesTheProgramsVersions)
{
    // The version record has the number 1 in place of a text name, and its content is read as
    // JSON.
    const QByteArray bytes = ResourceBytes(MAKEINTRESOURCE(1), RT_VERSION);
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    ASSERT_EQ(err.error, QJsonParseError::NoError) << err.errorString().toStdString();
    const QJsonObject fixed = doc.object().value("fixed").toObject();
    EXPECT_EQ(fixed.value("FileVersion").toString(), "1.1.2.1");
    EXPECT_EQ(fixed.value("ProductVersion").toString(), "1.0.0.1");
    const QJsonObject strings = doc.object().value("strings").toObject();
    EXPECT_EQ(strings.value("language").toString(), "0409");
    EXPECT_EQ(strings.value("codepage").toInt(), 1252);
    const QJsonObject v = strings.value("values").toObject();
    EXPECT_EQ(v.value("FileVersion").toString(), "1.1.0.0");
    EXPECT_EQ(v.value("ProductVersion").toString(), "1.0.1.1");
    EXPECT_EQ(v.value("InternalName").toString(), "Framorix");
    EXPECT_EQ(v.value("Comments").toString(), "Example how to read all frames fromAVI file");
    // These texts need only be present: a missing key gives an empty string and fails just like an
    // empty value.
    for (const char* key : {"FileDescription", "CompanyName", "LegalCopyright", "ProductName", "OriginalFilename"})
        EXPECT_FALSE(v.value(key).toString().isEmpty()) << key;
}
