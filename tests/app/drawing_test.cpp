// The owner-drawn items of the frame list and the information list, painted into bitmaps the way
// the lists paint them on screen, checked pixel by pixel.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "main_window/main_window.h"
#include "tests/app/app_test_support.h"

namespace {

// Whatever the handlers leave unpainted keeps this colour.
constexpr TColor untouched = 0x00FF00;
// The colour of the test pictures; no other part of an item uses it.
constexpr TColor pictureColour = 0x2A5C9E;

// A 24-bit bitmap keeps the colour exactly, so the tests can compare pixels for equality without a
// tolerance.
std::unique_ptr<TBitmap> Solid(int w, int h, TColor c)
{
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(pf24bit);
    b->SetWidth(w);
    b->SetHeight(h);
    b->Canvas()->Brush()->SetColor(c);
    b->Canvas()->FillRect(Rect(0, 0, w, h));
    return b;
}

TColor At(TBitmap* b, int x, int y) { return ColorToRGB(b->Canvas()->Pixel(x, y)); }

// Left and top belong to the rectangle, right and bottom do not: Bounds(3, 13, 90, 67) covers
// columns 3 to 92 and rows 13 to 79.
bool Inside(const TRect& r, int x, int y) { return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom; }

// The text as the list's font draws it at (x, y) over `ground`, in a bitmap of the given size.
std::unique_ptr<TBitmap> TextAt(TListBox* list, int w, int h, TColor ground, TColor ink, TFontStyles style,
                                int x, int y, const std::string& text, TRect& cell)
{
    // Draws the reference with the list's own font on the same kind of canvas, so the letters need
    // not be known in advance and the tests hold for whatever font the list has.
    auto b = Solid(w, h, ground);
    TCanvas* c = b->Canvas();
    c->SetFont(list->Font());
    // Colour and style are set after the font, since setting the font last would replace them.
    c->Font()->SetColor(ink);
    c->Font()->SetStyle(style);
    c->Brush()->SetColor(ground);
    c->TextOut(x, y, text);
    // The rectangle the text takes up is handed back through `cell`, so callers know which pixels
    // to take from the reference.
    cell = Bounds(x, y, c->TextWidth(text), c->TextHeight(text));
    return b;
}

class Drawing : public ::testing::Test {
protected:
    // The lists belong to the main window, which outlives the test, while the pictures given to
    // their items belong to the test. Clearing them gives the next test empty lists.
    void TearDown() override
    {
        frm_main->lbAVI->Clear();
        frm_main->lbInfo->Clear();
    }
};

// ---- frame list -----------------------------------------------------------------------------

struct ThumbCase {
    // Size of the source picture; `drawn` is where its thumbnail must appear.
    int width, height;
    TRect drawn;   // relative to the item's top-left corner
};

// Every pixel of a frame list item at `item` in `target`, and around it.
void ExpectFrameItem(TBitmap* target, const TRect& item, const TRect& picture, bool selected,
                     const std::string& caption)
{
    TListBox* list = frm_main->lbAVI;
    const int L = item.Left, T = item.Top, R = item.Right, B = item.Bottom;
    // A selected item differs in ground and ink alone; the positions, the frame and the picture
    // are the same in both states.
    const TColor ground = ColorToRGB(selected ? clHighlight : list->Color());
    const TColor ink = selected ? clHighlightText : list->Font()->Color();
    const TColor light = ColorToRGB(clBtnHighlight), shadow = ColorToRGB(clBtnShadow);
    const TRect captionArea = Rect(L + 95, T + 2, R - 2, B - 2);

    TRect cell;
    auto text = TextAt(list, target->Width(), target->Height(), ground, ink, list->Font()->Style(), L + 99,
                       T + 41, caption, cell);
    // The caption is expected from row 41, which fits this text height only. With another font the
    // test stops here instead of reporting hundreds of wrong pixels.
    ASSERT_EQ(cell.Height(), 13) << "the item positions below are those of a 13-pixel font";

    int wrong = 0;
    for (int y = 0; y < target->Height(); ++y) {
        for (int x = 0; x < target->Width(); ++x) {
            // The order of the branches says what lies on top. Shadow is tested before light, so
            // the top right and bottom left corners are shadow. The caption's cell comes before
            // the caption area around it, and what no branch claims must be untouched.
            TColor want;
            const char* part;
            if (!Inside(item, x, y)) {
                want = untouched, part = "outside";
            } else if (x == R - 1 || y == B - 1) {
                want = shadow, part = "frame, right or bottom";
            } else if (x == L || y == T) {
                want = light, part = "frame, left or top";
            } else if (Inside(picture, x, y)) {
                want = ColorToRGB(pictureColour), part = "picture";
            } else if (Inside(cell, x, y)) {
                want = At(text.get(), x, y), part = "caption";
            } else if (Inside(captionArea, x, y)) {
                want = ground, part = "caption area";
            } else {
                want = untouched, part = "margin";
            }
            const TColor got = At(target, x, y);
            // The counter goes up at each wrong pixel, but just the first five are described; the
            // check at the end still gives the full number.
            if (got != want && wrong++ < 5)
                ADD_FAILURE() << part << " at (" << x - L << ", " << y - T << ") of the item: " << std::hex
                              << got << " instead of " << want;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(Drawing, FrameItemThumbnailsAndCaption)
{
    // Pictures with a side above 90 are scaled to fit 90 x 90, fractions dropped, and start at
    // column 3; smaller ones keep their size and start at column 2. The row is half of what is
    // left of 94: 176 x 144 becomes 90 x 73 at row (94 - 73) / 2 = 10.
    const ThumbCase cases[] = {
        {320, 240, Bounds(3, 13, 90, 67)}, {160, 120, Bounds(3, 13, 90, 67)},
        {350, 262, Bounds(3, 13, 90, 67)}, {176, 144, Bounds(3, 10, 90, 73)},
        {240, 320, Bounds(3, 2, 67, 90)},  {350, 350, Bounds(3, 2, 90, 90)},
        {91, 91, Bounds(3, 2, 90, 90)},    {90, 90, Bounds(2, 2, 90, 90)},
        {80, 60, Bounds(2, 17, 80, 60)},   {1, 1, Bounds(2, 46, 1, 1)},
    };
    TListBox* list = frm_main->lbAVI;
    // The rows in the table are worked out from a height of 94, and the expected ground from this
    // colour.
    ASSERT_EQ(list->ItemHeight(), 94);
    ASSERT_EQ(list->Color(), clBtnFace);
    for (const ThumbCase& c : cases) {
        for (bool selected : {false, true}) {
            SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) +
                         (selected ? " selected" : ""));
            auto picture = Solid(c.width, c.height, pictureColour);
            list->Clear();
            list->Items()->AddObject("Frame 0", picture.get());
            // Item 1 is the one painted. Its caption differs from that of item 0 and from its own
            // index, so a handler that took the wrong item or made up the text would be caught.
            list->Items()->AddObject("Frame 17", picture.get());
            // The item stands away from the bitmap's corner, so positions count from the item.
            auto target = Solid(236, 110, untouched);
            // Leaves 6 columns and at least 7 rows free around the item inside the 236 x 110
            // bitmap, where painting outside the item would show.
            const TRect item = Bounds(6, 9, 224, 94);
            list->PaintItemTo(target.get(), 1, item, selected, false);
            // Moves the thumbnail's place from the item's corner to the bitmap's: column 3 of the
            // item is column 9 here.
            const TRect drawn = Bounds(item.Left + c.drawn.Left, item.Top + c.drawn.Top, c.drawn.Width(),
                                       c.drawn.Height());
            ExpectFrameItem(target.get(), item, drawn, selected, "Frame 17");
        }
    }
}

// The scaled thumbnail is the whole picture, not a part of it: the four quarters of a picture
// keep their places and sizes.
TEST_F(Drawing, ThumbnailShowsTheWholePicture)
{
    // Red covers the whole picture at first and remains in the top left quarter after the other
    // three are painted over.
    auto picture = Solid(250, 200, clRed);
    TCanvas* c = picture->Canvas();
    c->Brush()->SetColor(clBlue);
    c->FillRect(Rect(125, 0, 250, 100));
    c->Brush()->SetColor(clYellow);
    c->FillRect(Rect(0, 100, 125, 200));
    c->Brush()->SetColor(clWhite);
    c->FillRect(Rect(125, 100, 250, 200));
    TListBox* list = frm_main->lbAVI;
    list->Items()->AddObject("Frame 0", picture.get());
    auto target = Solid(228, 94, untouched);
    list->PaintItemTo(target.get(), 0, Rect(0, 0, 228, 94), false, false);
    // 90 x 72 at (3, 11): quarters of 45 x 36.
    struct { int x, y; TColor c; } probes[] = {
        {3, 11, clRed},      {47, 46, clRed},      {48, 11, clBlue},  {92, 46, clBlue},
        {3, 47, clYellow},   {47, 82, clYellow},   {48, 47, clWhite}, {92, 82, clWhite},
        {2, 11, untouched},  {93, 82, untouched},  {3, 10, untouched}, {3, 83, untouched},
    };
    // Each quarter is probed at its top left and bottom right pixel, so a border shifted by one
    // shows. The last four probes lie just outside the thumbnail and must be unpainted.
    for (const auto& p : probes)
        EXPECT_EQ(At(target.get(), p.x, p.y), p.c) << p.x << "," << p.y;
}

// The caption's cell covers the full text height from the item's row 41: a caption too long for
// the item shows its cell where nothing else is drawn.
TEST_F(Drawing, CaptionCellHeight)
{
    TListBox* list = frm_main->lbAVI;
    auto picture = Solid(40, 30, pictureColour);
    list->Items()->AddObject("Frame 0 mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm", picture.get());
    auto target = Solid(300, 94, untouched);
    // The item ends at column 200 but the bitmap goes on to 300, so the long caption runs out into
    // an area where no frame or ground is painted.
    const TRect item = Rect(0, 0, 200, 94);
    list->PaintItemTo(target.get(), 0, item, false, false);
    // Rows 40 and 54 must be untouched and row 41 painted, which fixes the top of the cell at 41
    // and its height at 13 rows.
    for (int x = 202; x < 300; ++x) {
        EXPECT_EQ(At(target.get(), x, 40), untouched) << x;
        EXPECT_EQ(At(target.get(), x, 54), untouched) << x;
        // Above the letters' x-height the cell shows only its ground.
        EXPECT_EQ(At(target.get(), x, 41), ColorToRGB(list->Color())) << x;
    }
    // Counts pixels that are neither untouched nor ground. Without at least one, the text might
    // not have reached these columns.
    int inked = 0;
    for (int y = 41; y < 54; ++y)
        for (int x = 202; x < 300; ++x)
            if (At(target.get(), x, y) == untouched)
                ADD_FAILURE() << "outside the cell at " << x << "," << y;
            else if (At(target.get(), x, y) != ColorToRGB(list->Color()))
                ++inked;
    EXPECT_GT(inked, 0);
}

// ---- information list -----------------------------------------------------------------------

void ExpectInfoItem(TBitmap* target, const TRect& item, bool heading, bool selected, const std::string& text)
{
    TListBox* list = frm_main->lbInfo;
    const TColor ground = ColorToRGB(selected ? clHighlight : list->Color());
    const TColor ink = selected ? clHighlightText : list->Font()->Color();
    // A heading is bold and underlined and starts at column 1; other lines are plain and start at
    // column 20, to the right of the bullet.
    const TFontStyles style = heading ? TFontStyles{fsBold, fsUnderline} : TFontStyles{};
    TRect cell;
    auto ref = TextAt(list, target->Width(), target->Height(), ground, ink, style,
                      item.Left + (heading ? 1 : 20), item.Top + 4, text, cell);
    ASSERT_EQ(cell.Height(), 13);
    // The bullet takes columns 1 to 17 and rows 1 to 17 of the 19-pixel item, so it ends before
    // the text begins and the two cannot overlap.
    const TRect bullet = Bounds(item.Left + 1, item.Top + 1, 17, 17);

    int wrong = 0;
    for (int y = 0; y < target->Height(); ++y) {
        for (int x = 0; x < target->Width(); ++x) {
            TColor want;
            const char* part;
            if (!Inside(item, x, y)) {
                want = untouched, part = "outside";
            } else if (!heading && Inside(bullet, x, y)) {
                want = At(bmp_arrow, x - bullet.Left, y - bullet.Top);
                // Magenta marks the transparent part of the bullet, where the item's ground has to
                // show, be it the normal or the highlight colour.
                if (want == 0xFF00FF)
                    want = ground;
                part = "bullet";
            } else if (Inside(cell, x, y)) {
                want = At(ref.get(), x, y), part = "text";
            } else {
                want = ground, part = "background";
            }
            const TColor got = At(target, x, y);
            if (got != want && wrong++ < 5)
                ADD_FAILURE() << part << " at (" << x - item.Left << ", " << y - item.Top << ") of the item: "
                              << std::hex << got << " instead of " << want;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(Drawing, InformationLines)
{
    ASSERT_NE(bmp_arrow, nullptr);
    ASSERT_EQ(bmp_arrow->Width(), 17);
    ASSERT_EQ(bmp_arrow->Height(), 17);
    // Counts the transparent pixels, each comparison adding 0 or 1. Both kinds must be present, or
    // the bullet check would not tell transparent drawing from a plain copy.
    int magenta = 0;
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 17; ++x)
            magenta += At(bmp_arrow, x, y) == 0xFF00FF;
    ASSERT_GT(magenta, 0) << "the bullet has no transparent ground";
    ASSERT_LT(magenta, 17 * 17) << "the bullet is empty";

    TListBox* list = frm_main->lbInfo;
    ASSERT_EQ(list->ItemHeight(), 19);
    ASSERT_EQ(list->Color(), clWindow);
    const std::vector<std::string> lines = {"AVI file info:", "Frames Count: 100", "Single Frame Width: 320"};
    for (const std::string& line : lines)
        list->Items()->Add(line);
    struct Case {
        int index;
        bool selected;
    } cases[] = {{0, false}, {1, false}, {2, false}, {0, true}, {1, true}, {0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("line " + std::to_string(c.index) + (c.selected ? " selected" : ""));
        auto target = Solid(350, 25, untouched);
        // The bitmap is larger than the item on each side, so painting past its edges is found
        // here as well.
        const TRect item = Bounds(4, 3, 334, 19);
        list->PaintItemTo(target.get(), c.index, item, c.selected, false);
        ExpectInfoItem(target.get(), item, c.index == 0, c.selected, lines[c.index]);
    }
}

} // namespace
