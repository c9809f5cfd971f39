// Fonts, pens and brushes, and the faces and line heights fonts get from the toolkit.
#include "vcl/graphicsobjects.h"

#include <algorithm>

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>

#include "vcl/canvas_backend.h"
#include "vcl/graphics_p.h"

void TPen::Assign(TPersistent* Source)
{
    if (auto* p = dynamic_cast<TPen*>(Source)) {
        color_ = p->color_;
        width_ = p->width_;
        style_ = p->style_;
        mode_ = p->mode_;
        Changed();
        return;
    }
    TPersistent::Assign(Source);
}

void TPen::SetColor(TColor c) { color_ = c; Changed(); }
void TPen::SetWidth(int w) { width_ = std::max(1, w); Changed(); }
void TPen::SetStyle(TPenStyle s) { style_ = s; Changed(); }
void TPen::SetMode(TPenMode m) { mode_ = m; Changed(); }

void TBrush::Assign(TPersistent* Source)
{
    if (auto* b = dynamic_cast<TBrush*>(Source)) {
        color_ = b->color_;
        style_ = b->style_;
        Changed();
        return;
    }
    TPersistent::Assign(Source);
}

void TBrush::SetColor(TColor c)
{
    color_ = c;
    if (style_ == bsClear && c != clNone)
        style_ = bsSolid;
    Changed();
}

void TBrush::SetStyle(TBrushStyle s) { style_ = s; Changed(); }

namespace {
// Rounds a * b / c half away from zero.
int MulDivRound(int a, int b, int c)
{
    if (c == 0)
        return 0;
    const long long n = static_cast<long long>(a) * b;
    const long long q = (std::llabs(n) * 2 + std::llabs(c)) / (2 * std::llabs(static_cast<long long>(c)));
    return static_cast<int>(((n < 0) != (c < 0)) ? -q : q);
}
} // namespace

TFont::TFont() = default;

void TFont::Assign(TPersistent* Source)
{
    if (auto* f = dynamic_cast<TFont*>(Source)) {
        name_ = f->name_;
        height_ = f->height_;
        if (f->pixels_per_inch_ != pixels_per_inch_)
            height_ = -MulDivRound(f->Size(), pixels_per_inch_, 72);
        color_ = f->color_;
        style_ = f->style_;
        charset_ = f->charset_;
        Changed();
        return;
    }
    TPersistent::Assign(Source);
}

void TFont::SetName(const TFontName& n) { name_ = n; Changed(); }
void TFont::SetHeight(int h) { height_ = h; Changed(); }
int TFont::Size() const { return -MulDivRound(height_, 72, pixels_per_inch_); }
void TFont::SetSize(int points) { height_ = -MulDivRound(points, pixels_per_inch_, 72); Changed(); }
void TFont::SetColor(TColor c) { color_ = c; Changed(); }
void TFont::SetStyle(TFontStyles s) { style_ = s; Changed(); }
void TFont::SetCharset(TFontCharset c) { charset_ = c; Changed(); }
void TFont::SetPixelsPerInch(int ppi) { if (ppi > 0) pixels_per_inch_ = ppi; }

namespace {

// Layouts made on the designed platform name its sans-serif faces; Liberation Sans has their
// widths, DejaVu Sans stands behind it where it is missing.
bool IsWindowsSansName(const std::string& name)
{
    static const char* const names[] = {"ms sans serif", "microsoft sans serif", "ms shell dlg", "ms shell dlg 2",
                                        "arial", "helvetica", "tahoma", "segoe ui", "verdana", "ms reference sans serif"};
    std::string n;
    for (char c : name)
        n += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* w : names)
        if (n == w)
            return true;
    return false;
}

const QString kMetricSans = QStringLiteral("Liberation Sans");

QStringList FamiliesFor(const std::string& name)
{
    // Unknown names are common in layouts made for another desktop; remember the answers.
    static std::map<std::string, QStringList> known;
    auto it = known.find(name);
    if (it != known.end())
        return it->second;
    QStringList families;
    const QString family = QString::fromStdString(name);
    if (IsWindowsSansName(name)) {
        for (const QString& f : {kMetricSans, QStringLiteral("DejaVu Sans")})
            if (QFontDatabase::hasFamily(f))
                families << f;
    } else if (!family.isEmpty() && QFontDatabase::hasFamily(family)) {
        families << family;
    }
    if (families.isEmpty()) {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
            families << QGuiApplication::font().family();
        else
            families << QStringLiteral("Sans Serif");
    }
    known.emplace(name, families);
    return families;
}

} // namespace

bool IsRasterSansName(const std::string& name)
{
    std::string n;
    for (char c : name)
        n += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return n == "ms sans serif";
}

// The line of a face at its pixel size. Liberation Sans gets the designed platform's cells:
// ascent and descent each rounded up (11 pixels make 13, 14 make 16), and for the designed
// bitmap face its fixed cells, the largest whose character fits the size asked for (so 12
// pixels still make 13, 15 make 16 and 24 make 29, as the layouts were drawn with).
FontLine LineOf(const QFont& f, bool raster)
{
    const QFontMetrics fm(f);
    if (QFontInfo(f).family() != kMetricSans)
        return FontLine{fm.ascent(), fm.height()};
    const QFontMetricsF mf(f);
    const int ascent = static_cast<int>(std::ceil(mf.ascent() - 1.0 / 64));
    const int descent = static_cast<int>(std::ceil(mf.descent() - 1.0 / 64));
    if (raster) {
        struct Cell {
            int character, height;
        };
        static constexpr Cell cells[] = {{11, 13}, {13, 16}, {16, 20}, {19, 24}, {24, 29}, {32, 37}};
        const int px = f.pixelSize();
        const Cell* pick = nullptr;
        for (const Cell& c : cells)
            if (c.character <= px)
                pick = &c;
        if (pick != nullptr && px < 40)
            return FontLine{std::min(ascent, pick->height - 1), pick->height};
    }
    return FontLine{ascent, ascent + descent};
}

FontLine FontLineMetrics(const TFont* f)
{
    return LineOf(FontToQFont(f), IsRasterSansName(f->Name()));
}

QFont FontToQFont(const TFont* f)
{
    QFont q;
    q.setFamilies(FamiliesFor(f->Name()));
    const TFontStyles st = f->Style();
    q.setBold(st.Contains(fsBold));
    q.setItalic(st.Contains(fsItalic));
    q.setUnderline(st.Contains(fsUnderline));
    q.setStrikeOut(st.Contains(fsStrikeOut));
    const int h = f->Height();
    const bool raster = IsRasterSansName(f->Name());
    if (h < 0) {
        q.setPixelSize(-h);
    } else if (h > 0) {
        // A cell height: the largest character size whose line still fits into it.
        int px = h;
        for (; px > 1; --px) {
            q.setPixelSize(px);
            if (LineOf(q, raster).height <= h)
                break;
        }
        q.setPixelSize(px);
    } else {
        q.setPixelSize(11);
    }
    return q;
}
