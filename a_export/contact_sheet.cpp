/*
 * Measures and draws a contact sheet: a bold title, the fact lines, then a grid of pictures, each
 * with its frame number and time below. ContactSheetLayout works out all sizes first, and the
 * drawing functions place things by that layout alone, so it must be made for the same number of
 * facts and tiles as are drawn.
 */
#include "a_export/contact_sheet.h"

#include <algorithm>
#include <cmath>

#include "a_export/frame_files.h"
#include "vcl/graphics.h"
#include "vcl/sysutils.h"

namespace {

// Negative heights follow the Windows convention of character height without internal leading; a
// line is taller, so LineHeight measures it.
constexpr int kTitleHeight = -16;
constexpr int kTextHeight = -11;   // the program's windows' font
constexpr int kLabelGap = 2;

void SetFont(TCanvas* c, int height, bool bold)
{
    c->Font()->SetName("MS Sans Serif");
    c->Font()->SetHeight(height);
    c->Font()->SetColor(clBlack);
    c->Font()->SetStyle(bold ? TFontStyles{fsBold} : TFontStyles{});
}

int LineHeight(int height, bool bold)
{
    // Text can be measured only on a canvas, and the sheet has no size yet.
    TBitmap scratch;
    scratch.SetSize(1, 1);
    SetFont(scratch.Canvas(), height, bold);
    return scratch.Canvas()->TextHeight("Fg");
}

} // namespace

int ContactSheetWidth(int tile_width, int columns)
{
    return columns * tile_width + (columns + 1) * sheet_margin;
}

TSheetLayout ContactSheetLayout(int width, int columns, int video_width, int video_height, int tiles, int fact_lines)
{
    TSheetLayout l;
    l.width = width;
    l.columns = std::max(1, columns);
    l.tile_width = std::max(1, (width - (l.columns + 1) * sheet_margin) / l.columns);
    const double aspect = video_width > 0 && video_height > 0 ? static_cast<double>(video_height) / video_width : 0.75;
    l.tile_height = std::max(1, static_cast<int>(std::lround(l.tile_width * aspect)));
    // Rounds up: 17 tiles in 4 columns take 5 rows, and no tiles take 0, leaving the header alone.
    l.rows = (std::max(0, tiles) + l.columns - 1) / l.columns;
    const int text = LineHeight(kTextHeight, false);
    l.header_height = sheet_margin + LineHeight(kTitleHeight, true) + kLabelGap + std::max(0, fact_lines) * text + sheet_margin;
    // Each cell ends with its own margin, which also serves as the sheet's bottom edge.
    l.cell_height = l.tile_height + kLabelGap + text + sheet_margin;
    l.height = l.header_height + l.rows * l.cell_height;
    return l;
}

void DrawContactSheet(TBitmap* sheet, const TSheetLayout& l, const std::string& title, const std::vector<std::string>& facts,
                      const std::vector<TSheetTile>& tiles)
{
    sheet->SetPixelFormat(pf24bit);
    sheet->SetSize(l.width, l.height);
    TCanvas* c = sheet->Canvas();
    c->Brush()->SetColor(clWhite);
    c->FillRect(Rect(0, 0, l.width, l.height));

    int y = sheet_margin;
    SetFont(c, kTitleHeight, true);
    c->TextOut(sheet_margin, y, title);
    y += c->TextHeight(title) + kLabelGap;
    SetFont(c, kTextHeight, false);
    for (const std::string& line : facts) {
        c->TextOut(sheet_margin, y, line);
        y += c->TextHeight(line);
    }

    for (std::size_t i = 0; i < tiles.size(); ++i)
        DrawSheetTile(sheet, l, static_cast<int>(i), tiles[i]);
}

// Sides and area are both tested: 10000 x 7000 has sides within the limit but 70,000,000 pixels,
// more than the 67,108,864 allowed.
bool ContactSheetFits(const TSheetLayout& l)
{
    // A bitmap's limits.
    return l.width <= 32767 && l.height <= 32767 && static_cast<long long>(l.width) * l.height <= 64LL * 1024 * 1024;
}

void DrawSheetTile(TBitmap* sheet, const TSheetLayout& l, int index, const TSheetTile& tile)
{
    TCanvas* c = sheet->Canvas();
    // Font and brush are set for each tile, so it does not depend on what was drawn before.
    SetFont(c, kTextHeight, false);
    c->Brush()->SetColor(clWhite);
    // Fills row by row: index 5 in 4 columns is column 1, row 1.
    const int col = index % l.columns;
    const int row = index / l.columns;
    const int x = sheet_margin + col * (l.tile_width + sheet_margin);
    const int top = l.header_height + row * l.cell_height;
    TBitmap* picture = tile.picture;
    // A picture of the tile's size is drawn unscaled, another is stretched to it. A null or empty
    // one leaves the place blank but still gets its label.
    if (picture != nullptr && picture->Width() == l.tile_width && picture->Height() == l.tile_height)
        c->Draw(x, top, picture);
    else if (picture != nullptr && !picture->Empty())
        c->StretchDraw(Bounds(x, top, l.tile_width, l.tile_height), picture);
    const std::string frame = "Frame " + IntToStr(tile.frame);
    const std::string time = FrameTimeText(tile.time_ms);
    const int ty = top + l.tile_height + kLabelGap;
    c->TextOut(x, ty, frame);
    c->TextOut(x + l.tile_width - c->TextWidth(time), ty, time);
}
