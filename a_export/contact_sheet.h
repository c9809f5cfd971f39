// Contact sheets: a file's name and facts over a grid of labelled frames, as one picture. The
// command line and the frame list's menu draw them with the same renderer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TBitmap;

constexpr int sheet_tile_limit = 1000;
constexpr int sheet_margin = 8;

struct TSheetTile {
    TBitmap* picture = nullptr;   // drawn into its tile, scaled where its size differs
    std::int32_t frame = 0;
    std::int64_t time_ms = -1;
};

// Where everything goes on a sheet `width` pixels wide, for frames of video_width x
// video_height in `columns` columns.
struct TSheetLayout {
    int width = 0, height = 0;
    int columns = 1, rows = 0;
    int tile_width = 0, tile_height = 0;   // the frame's picture in each tile
    int header_height = 0, cell_height = 0;
};
TSheetLayout ContactSheetLayout(int width, int columns, int video_width, int video_height, int tiles,
                                int fact_lines);
// The sheet width at which tiles are tile_width wide.
int ContactSheetWidth(int tile_width, int columns);

// Whether a picture can be as large as the sheet.
bool ContactSheetFits(const TSheetLayout& layout);

// Draws the sheet into `sheet` (sized by the layout): the title and facts, and the tiles given.
// Raises EOutOfResources where the picture would be too large.
void DrawContactSheet(TBitmap* sheet, const TSheetLayout& layout, const std::string& title,
                      const std::vector<std::string>& facts, const std::vector<TSheetTile>& tiles);
// Draws tile `index` of a sheet drawn before.
void DrawSheetTile(TBitmap* sheet, const TSheetLayout& layout, int index, const TSheetTile& tile);
