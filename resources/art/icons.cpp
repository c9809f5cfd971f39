// The bullet arrow of the information list and the application icon.
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "art.h"

namespace {

enum ArrowPixel : uchar { kGround, kOutline, kBody, kLight, kShadow };

bool InArrow(int x, int y)
{
    const bool down = x >= 3 && x <= 5 && y >= 2 && y <= 10;
    const bool across = x >= 3 && x <= 10 && y >= 8 && y <= 10;
    const bool head = x >= 10 && x <= 14 && std::abs(y - 9) <= 14 - x;
    return down || across || head;
}

}   // namespace

QImage DrawArrow()
{
    constexpr int n = 17;
    uchar px[n][n] = {};
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (InArrow(x, y))
                px[y][x] = kBody;
    // A one-pixel outline around the body, eight-connected.
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            if (px[y][x] != kGround)
                continue;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (InArrow(x + dx, y + dy))
                        px[y][x] = kOutline;
        }
    // Light edge along the top and left inside the outline.
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (px[y][x] == kBody && (px[y - 1][x] == kOutline || px[y][x - 1] == kOutline))
                px[y][x] = kLight;
    // Shadow one pixel down and right of the drawn arrow.
    for (int y = n - 1; y >= 1; --y)
        for (int x = n - 1; x >= 1; --x)
            if (px[y][x] == kGround && px[y - 1][x - 1] != kGround && px[y - 1][x - 1] != kShadow)
                px[y][x] = kShadow;

    QImage img(n, n, QImage::Format_Indexed8);
    // A full palette: the arrow's colours first, then a colour cube and a grey ramp.
    QVector<QRgb> table = {qRgb(255, 0, 255), qRgb(0, 0, 128), qRgb(102, 178, 255),
                           qRgb(204, 232, 255), qRgb(128, 128, 128)};
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                table.append(qRgb(r * 51, g * 51, b * 51));
    while (table.size() < 256) {
        const int v = (table.size() - 221) * 255 / 34;
        table.append(qRgb(v, v, v));
    }
    img.setColorTable(table);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            img.setPixel(x, y, px[y][x]);
    return img;
}

QVector<QRgb> IconPalette()
{
    // The classic 16 colours.
    return {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
            qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
            qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
            qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
}

namespace {

const QColor kBlack(0, 0, 0), kMaroon(128, 0, 0), kOlive(128, 128, 0), kSilver(192, 192, 192),
    kGray(128, 128, 128), kRed(255, 0, 0), kYellow(255, 255, 0), kWhite(255, 255, 255);

// "400" in pixel digits: 3 x 5 for small icons, 4 x 7 for the others.
struct DigitFont {
    int w, h;
    const char* four;
    const char* zero;
};
const DigitFont kSmallDigits{3, 5, "101101111001001", "111101101101111"};
const DigitFont kLargeDigits{4, 7, "0010011010101010111100100010", "0110100110011001100110010110"};

void DrawSpeed(QPainter& p, QPointF centre, const DigitFont& f, double cell)
{
    const double width = (3 * f.w + 2) * cell, height = f.h * cell;
    const double x0 = std::round(centre.x() - width / 2), y0 = std::round(centre.y() - height / 2);
    const char* const glyphs[] = {f.four, f.zero, f.zero};
    for (int d = 0; d < 3; ++d)
        for (int r = 0; r < f.h; ++r)
            for (int c = 0; c < f.w; ++c)
                if (glyphs[d][r * f.w + c] == '1')
                    p.fillRect(QRectF(x0 + (d * (f.w + 1) + c) * cell, y0 + r * cell, cell, cell), kWhite);
}

// The 16-pixel icon, pixel by pixel: K black, S silver, G grey, Y yellow, O olive, R red,
// M maroon, W white.
const char* const kIcon16[16] = {
    "...KGGK.........",
    ".KKSSSSKK.......",
    ".KSSSSSSK.......",
    ".KYYYYYOKKKKKK..",
    ".KYYYYYOKMSMSMK.",
    ".KRRRRRMKMMMMMMK",
    ".KRWWWRMKKKKMMMK",
    ".KRRRRRMK...KMMK",
    ".KYYYYYOK...KSMK",
    ".KYYYYYOK...KMMK",
    ".KYYYYYOK...KMSK",
    ".KYYYYYOK...KMMK",
    ".KSSSSSSK...KMSK",
    ".KKSSSSKK...KMMK",
    "..KKKKKK....KMMK",
    "............KKKK",
};

QImage Icon16()
{
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            QColor c;
            switch (kIcon16[y][x]) {
            case 'K': c = kBlack; break;
            case 'S': c = kSilver; break;
            case 'G': c = kGray; break;
            case 'Y': c = kYellow; break;
            case 'O': c = kOlive; break;
            case 'R': c = kRed; break;
            case 'M': c = kMaroon; break;
            case 'W': c = kWhite; break;
            default: continue;
            }
            img.setPixelColor(x, y, c);
        }
    return img;
}

// The canister on a 48-unit grid: an upright cassette, yellow with a red band carrying "400",
// dark caps, and a strip of film running out of its slot to the right and down.
void PaintCanister(QPainter& p)
{
    // Film strip, behind the cassette: leaves the slot, runs right, bends down.
    QPainterPath strip;
    strip.moveTo(26, 14);
    strip.lineTo(36, 14);
    strip.cubicTo(44, 14, 46, 20, 46, 28);
    strip.lineTo(46, 46);
    strip.lineTo(34, 46);
    strip.lineTo(34, 30);
    strip.cubicTo(34, 27, 33, 26, 30, 26);
    strip.lineTo(26, 26);
    strip.closeSubpath();
    p.setPen(QPen(kBlack, 1.0));
    p.setBrush(kMaroon);
    p.drawPath(strip);
    {
        // Frames and sprocket holes.
        p.setPen(Qt::NoPen);
        p.setBrush(kOlive);
        p.drawRect(QRectF(36.5, 17, 6, 6));
        p.drawRect(QRectF(37, 31, 6, 6));
        p.drawRect(QRectF(37, 39, 6, 5));
        p.setBrush(kSilver);
        for (double x = 29.5; x < 36; x += 3.5)
            p.drawRect(QRectF(x, 15, 1.6, 1.6)), p.drawRect(QRectF(x, 23.5, 1.6, 1.6));
        for (double y = 31; y < 45; y += 3.5)
            p.drawRect(QRectF(35, y, 1.6, 1.6)), p.drawRect(QRectF(43.5, y, 1.6, 1.6));
    }

    // Top spool knob and bottom cap.
    p.setPen(QPen(kBlack, 1.0));
    p.setBrush(kGray);
    p.drawRect(QRectF(10, 2, 10, 4));
    p.setBrush(kSilver);
    p.drawRect(QRectF(2, 5, 26, 4));
    p.drawRect(QRectF(2, 41, 26, 4));
    // Body: yellow with a darker right side for roundness.
    p.setBrush(kYellow);
    p.drawRect(QRectF(3, 9, 24, 32));
    p.setPen(Qt::NoPen);
    p.setBrush(kOlive);
    p.drawRect(QRectF(22.5, 9.5, 4, 31));
    // The slot the film leaves by.
    p.setBrush(kBlack);
    p.drawRect(QRectF(26, 14, 2, 12));
    // Red band with the speed number.
    p.setPen(QPen(kBlack, 1.0));
    p.setBrush(kRed);
    p.drawRect(QRectF(3, 19, 24, 12));
    p.setPen(Qt::NoPen);
    p.setBrush(kMaroon);
    p.drawRect(QRectF(22.5, 19.5, 4, 11));
}

QImage Quantise(const QImage& argb)
{
    const QVector<QRgb> palette = IconPalette();
    QImage out(argb.size(), QImage::Format_Indexed8);
    // Magenta is not drawn anywhere; its entry marks the masked pixels.
    constexpr int kMasked = 13;
    QVector<QRgb> table = palette;
    table[kMasked] = qRgba(255, 0, 255, 0);
    out.setColorTable(table);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb c = argb.pixel(x, y);
            int best = kMasked;
            if (qAlpha(c) >= 128) {
                int bestD = 1 << 30;
                for (int i = 0; i < table.size(); ++i) {
                    if (i == kMasked)
                        continue;
                    const int dr = qRed(c) - qRed(table[i]), dg = qGreen(c) - qGreen(table[i]),
                              db = qBlue(c) - qBlue(table[i]);
                    const int d = dr * dr + dg * dg + db * db;
                    if (d < bestD)
                        bestD = d, best = i;
                }
            }
            out.setPixel(x, y, best);
        }
    return out;
}

}   // namespace

QImage DrawCanister(int size, bool sixteenColours)
{
    if (size == 16)
        return sixteenColours ? Quantise(Icon16()) : Icon16();
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, !sixteenColours);
        p.save();
        p.scale(size / 48.0, size / 48.0);
        PaintCanister(p);
        p.restore();
        // The number in whole pixels, centred on the band's red face.
        const QPointF centre(13.0 * size / 48.0, 25.0 * size / 48.0);
        if (size <= 32)
            DrawSpeed(p, centre, kSmallDigits, 1);
        else
            DrawSpeed(p, centre, kLargeDigits, size <= 48 ? 1.0 : std::floor(size / 48.0 * 0.9 * 4) / 4);
    }
    if (!sixteenColours)
        return img;
    return Quantise(img);
}
