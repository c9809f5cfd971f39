// Colours and their names; system colours come from the application palette.
#include "vcl/colors.h"

#include <cctype>
#include <cstring>

#include <QGuiApplication>
#include <QPalette>

#include "vcl/canvas_backend.h"
#include "vcl/graphics_p.h"

namespace {

// A system colour has 0xFF in its top byte and an index in its lowest: 0xFF00000F is entry 15, the
// button face. Other values pass through ColorToRGB unchanged.
bool IsSystemColor(TColor c)
{
    return (static_cast<std::uint32_t>(c) & 0xFF000000u) == 0xFF000000u;
}

TColor FromRgb(int r, int g, int b) { return RGB(r, g, b); }

} // namespace

// Alpha is dropped, so a transparent QColor comes back as an ordinary opaque colour.
TColor FromQColor(const QColor& c) { return FromRgb(c.red(), c.green(), c.blue()); }

namespace {

// The classic desktop colours, used when no application object exists to ask.
TColor ClassicSystemColor(int index)
{
    // Indexed like the cases of PaletteSystemColor, so the two must be kept in step. Red is in the
    // lowest byte: entry 24, 0xE1FFFF, is red 255, green 255 and blue 225, a pale yellow.
    static const TColor table[] = {
        0xC8C8C8, 0x808000, 0x800000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x000000, 0x000000, // 0..7
        0x000000, 0xFFFFFF, 0xC0C0C0, 0xC0C0C0, 0x808080, 0x800000, 0xFFFFFF, 0xC0C0C0, // 8..15
        0x808080, 0x808080, 0x000000, 0xC0C0C0, 0xFFFFFF, 0x000000, 0xDFDFDF, 0x000000, // 16..23
        0xE1FFFF,                                                                       // 24
    };
    // An index past entry 24 gives black, as the default case of PaletteSystemColor does.
    if (index < 0 || index >= static_cast<int>(sizeof table / sizeof table[0]))
        return clBlack;
    return table[index];
}

TColor PaletteSystemColor(const QPalette& pal, int index)
{
    // Reads the Active group, so a system colour does not change when a window loses focus; the
    // two greyed texts, 17 and 19, ask for the Disabled group instead.
    auto a = [&](QPalette::ColorRole role) { return FromQColor(pal.color(QPalette::Active, role)); };
    switch (index) {
    case 0: return a(QPalette::Button);                         // scroll bar
    case 1: return a(QPalette::Dark);                           // desktop
    case 2: return a(QPalette::Highlight);                      // active caption
    case 3: return a(QPalette::Mid);                            // inactive caption
    case 4: return a(QPalette::Window);                         // menu
    case 5: return a(QPalette::Base);                           // window
    case 6: return a(QPalette::WindowText);                     // window frame
    case 7: return a(QPalette::WindowText);                     // menu text
    case 8: return a(QPalette::Text);                           // window text
    case 9: return a(QPalette::HighlightedText);                // caption text
    case 10:
    case 11: return a(QPalette::Button);                        // borders
    case 12: return a(QPalette::Dark);                          // application work space
    case 13: return a(QPalette::Highlight);
    case 14: return a(QPalette::HighlightedText);
    case 15: return a(QPalette::Button);                        // button face
    case 16: return a(QPalette::Dark);                          // button shadow
    case 17: return FromQColor(pal.color(QPalette::Disabled, QPalette::Text));
    case 18: return a(QPalette::ButtonText);
    case 19: return FromQColor(pal.color(QPalette::Disabled, QPalette::WindowText));
    case 20: return a(QPalette::Light);                         // button highlight
    case 21: return a(QPalette::Shadow);                        // 3-D dark shadow
    case 22: return a(QPalette::Midlight);                      // 3-D light
    case 23: return a(QPalette::ToolTipText);
    case 24: return a(QPalette::ToolTipBase);
    default: return clBlack;
    }
}

struct ColorName {
    const char* name;
    TColor value;
};

// Searched from the top in both directions, so where two names share a value the first one is
// written. The older spellings must stay last: clLtGray is read as clSilver, and clSilver is the
// name that comes back.
const ColorName kColorNames[] = {
    {"clBlack", clBlack}, {"clMaroon", clMaroon}, {"clGreen", clGreen}, {"clOlive", clOlive},
    {"clNavy", clNavy}, {"clPurple", clPurple}, {"clTeal", clTeal}, {"clGray", clGray},
    {"clSilver", clSilver}, {"clRed", clRed}, {"clLime", clLime}, {"clYellow", clYellow},
    {"clBlue", clBlue}, {"clFuchsia", clFuchsia}, {"clAqua", clAqua}, {"clWhite", clWhite},
    {"clNone", clNone}, {"clDefault", clDefault},
    {"clScrollBar", clScrollBar}, {"clBackground", clBackground},
    {"clActiveCaption", clActiveCaption}, {"clInactiveCaption", clInactiveCaption},
    {"clMenu", clMenu}, {"clWindow", clWindow}, {"clWindowFrame", clWindowFrame},
    {"clMenuText", clMenuText}, {"clWindowText", clWindowText}, {"clCaptionText", clCaptionText},
    {"clActiveBorder", clActiveBorder}, {"clInactiveBorder", clInactiveBorder},
    {"clAppWorkSpace", clAppWorkSpace}, {"clHighlight", clHighlight},
    {"clHighlightText", clHighlightText}, {"clBtnFace", clBtnFace}, {"clBtnShadow", clBtnShadow},
    {"clGrayText", clGrayText}, {"clBtnText", clBtnText},
    {"clInactiveCaptionText", clInactiveCaptionText}, {"clBtnHighlight", clBtnHighlight},
    {"cl3DDkShadow", cl3DDkShadow}, {"cl3DLight", cl3DLight}, {"clInfoText", clInfoText},
    {"clInfoBk", clInfoBk},
    // Older spellings, accepted when reading.
    {"clLtGray", clSilver}, {"clDkGray", clGray},
};

bool SameTextAscii(const std::string& a, const char* b)
{
    const std::size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        // tolower is undefined for most negative values, which a plain char above 127 can be,
        // hence the unsigned casts.
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (std::tolower(x) != std::tolower(y))
            return false;
    }
    return true;
}

} // namespace

TColor ColorToRGB(TColor c)
{
    if (!IsSystemColor(c))
        return c;
    const int index = c & 0xFF;
    // QGuiApplication::palette() needs a GUI application; with none, or with only a
    // QCoreApplication, the fixed table answers.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return ClassicSystemColor(index);
    return PaletteSystemColor(QGuiApplication::palette(), index);
}

bool IdentToColor(const std::string& ident, TColor& color)
{
    // On an unknown name color is left as it was, so callers must look at the result.
    for (const ColorName& n : kColorNames) {
        if (SameTextAscii(ident, n.name)) {
            color = n.value;
            return true;
        }
    }
    return false;
}

// Matches the value as stored, without resolving it: a system colour gets its own name, not that
// of the plain colour it currently shows as. A value with no name gives false and leaves ident
// alone.
bool ColorToIdent(TColor color, std::string& ident)
{
    for (const ColorName& n : kColorNames) {
        if (n.value == color) {
            ident = n.name;
            return true;
        }
    }
    return false;
}

QColor ColorToQColor(TColor c)
{
    // ColorToRGB yields only three channels, so clNone has to be caught before it.
    if (c == clNone)
        return QColor(Qt::transparent);
    const TColor rgb = ColorToRGB(c);
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

TColor QColorToColor(const QColor& c) { return FromQColor(c); }
