// The grid overlay, painted for real by its parent window over a coloured background.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <memory>
#include <set>
#include <sstream>

#include "layer/layer.h"
#include "tests/app/app_test_support.h"
#include "vcl/canvas_backend.h"
#include "vcl/extctrls.h"
#include "vcl/forms.h"

namespace {

// Paints a TGridLayer through its parent form and compares the picture, pixel by pixel, with what
// a test expects. The fixture gives the host a fixed ground colour and lays the overlay at (4, 4);
// a pixel test sets properties, then hands ExpectShown a function from overlay coordinates to
// colour. Lines, dots, crosses, outline and paint handler are checked that way. A derived fixture
// shows the host and counts calls of the paint handler instead, to tell which property writes lead
// to a repaint.
constexpr TColor kGround = 0x00407020;   // the host window's colour
constexpr TColor kLine = 0x000000E0;     // a red that is not any default colour
constexpr int kAt = 4;                   // where the overlay lies on the host

std::string Hex(TColor c)
{
    // The mask drops the top byte. Leading zeros are not padded, so 0x0000C000 reads "c000" in a
    // failure message.
    std::ostringstream s;
    s << std::hex << (c & 0xFFFFFF);
    return s.str();
}

class GridLayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = NewForm<TForm>(Application);
        host->SetColor(kGround);
        host->SetBounds(40, 40, 200, 160);
        // A client area of 60 x 60 covers the 50 x 50 pixels that ExpectShown reads, and the
        // largest overlay, which ends at 4 + 30 = 34.
        host->SetClientWidth(60);
        host->SetClientHeight(60);
        // The host is passed as the owner and TearDown deletes only the host, so a test must not
        // delete the layer itself.
        layer = new TGridLayer(host);
        layer->SetParent(host);
        layer->SetBounds(kAt, kAt, 30, 30);
        // The initial grid colour is black, the same as the outline's; red lets a picture tell the
        // two apart.
        layer->SetGridColor(kLine);
    }
    void TearDown() override
    {
        delete host;
        // Read after the delete, so that errors reported while the form is destroyed count as
        // well.
        EXPECT_TRUE(TakeErrors().empty());
    }

    // What the host shows, as its widget paints itself with the overlay on it.
    QImage Shot() const { return host->ClientWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    static TColor At(const QImage& img, int x, int y) { return QColorToColor(QColor(img.pixel(x, y))); }

    // Every pixel of the host's first 50 × 50: `inside(x, y)` (overlay coordinates) names the
    // colour expected over the overlay, the host's colour everywhere else.
    void ExpectShown(const std::function<TColor(int, int)>& inside, const std::string& what)
    {
        const QImage img = Shot();
        int bad = 0;
        for (int y = 0; y < 50; ++y) {
            for (int x = 0; x < 50; ++x) {
                // Host pixel 4 becomes overlay pixel 0, while pixel 3 becomes -1 and must show the
                // ground. `inside` is therefore never asked about a point outside the overlay's
                // current size.
                const int lx = x - kAt, ly = y - kAt;
                const bool over = lx >= 0 && ly >= 0 && lx < layer->Width() && ly < layer->Height();
                const TColor want = over ? inside(lx, ly) : kGround;
                // `bad++` runs for each wrong pixel but for no right one: seven wrong pixels give
                // five messages and a total of 7, which keeps the log short when a whole picture
                // is off.
                if (At(img, x, y) != want && bad++ < 5)
                    ADD_FAILURE() << what << ": at " << lx << "," << ly << " of the overlay shows "
                                  << Hex(At(img, x, y)) << ", expected " << Hex(want);
            }
        }
        EXPECT_EQ(bad, 0) << what;
    }

    TForm* host = nullptr;
    TGridLayer* layer = nullptr;
};

TEST_F(GridLayerTest, StartsWithItsInitialProperties)
{
    TGridLayer fresh(nullptr);
    // These two compare pointers: the layer's pen and brush are the very objects its canvas draws
    // with, not copies.
    EXPECT_EQ(fresh.Pen(), fresh.Canvas()->Pen());
    EXPECT_EQ(fresh.Brush(), fresh.Canvas()->Brush());
    EXPECT_EQ(fresh.Pen()->Color(), clBlack);
    EXPECT_EQ(fresh.Pen()->Style(), psSolid);
    EXPECT_EQ(fresh.Pen()->Mode(), pmCopy);
    EXPECT_EQ(fresh.Pen()->Width(), 1);
    EXPECT_EQ(fresh.Brush()->Color(), clBlack);
    EXPECT_EQ(fresh.Brush()->Style(), bsSolid);
    EXPECT_EQ(fresh.BorderStyle(), bsNone);
    EXPECT_FALSE(fresh.Grid());
    EXPECT_EQ(fresh.GridStep(), 70);
    EXPECT_EQ(fresh.GridStyle(), gsCross);
    EXPECT_EQ(fresh.GridColor(), clBlack);
    EXPECT_EQ(fresh.GridLineStyle(), psSolid);
    EXPECT_FALSE(fresh.OnPaint());
    EXPECT_EQ(fresh.Parent(), nullptr);
    EXPECT_TRUE(fresh.Visible());
}

TEST_F(GridLayerTest, NothingShownWhileGridAndOutlineAreOff)
{
    ExpectShown([](int, int) { return kGround; }, "initial overlay");
}

struct LineCase {
    int step, width, height;
    std::set<int> xs, ys;   // columns and rows that carry a line
};

TEST_F(GridLayerTest, LineGridLiesStrictlyInsideTheControl)
{
    // A line lies at each multiple of the step greater than 0 and less than the side. Step 7 on 30
    // x 20 gives columns 7, 14, 21, 28 and rows 7, 14, as 21 is already past the height. Step 30
    // on 30 gives none, because 30 is the first pixel outside.
    const LineCase cases[] = {
        {3, 30, 30, {3, 6, 9, 12, 15, 18, 21, 24, 27}, {3, 6, 9, 12, 15, 18, 21, 24, 27}},
        {30, 30, 30, {}, {}},
        {31, 30, 30, {}, {}},
        {7, 30, 20, {7, 14, 21, 28}, {7, 14}},
        {25, 30, 20, {25}, {}},   // the step reaches the height only
        {1, 3, 2, {1, 2}, {1}},
    };
    for (const LineCase& c : cases) {
        // The cases share one layer whose grid stays on after the first, so each sets size, style
        // and step anew before the picture is taken.
        layer->SetBounds(kAt, kAt, c.width, c.height);
        layer->SetGridStyle(gsLine);
        layer->SetGridStep(c.step);
        layer->SetGrid(true);
        ExpectShown([&](int x, int y) { return c.xs.count(x) || c.ys.count(y) ? kLine : kGround; },
                    "step " + std::to_string(c.step) + " on " + std::to_string(c.width) + "x" + std::to_string(c.height));
    }
}

TEST_F(GridLayerTest, DotGridSetsTheVisibleGridPoints)
{
    // Unlike lines, dots start at 0: step 5 on 10 x 10 leaves exactly four pixels, (0, 0), (5, 0),
    // (0, 5) and (5, 5).
    layer->SetBounds(kAt, kAt, 10, 10);
    layer->SetGridStyle(gsDot);
    layer->SetGridStep(5);
    layer->SetGrid(true);
    // Points at 10 lie just outside and are clipped away.
    ExpectShown([](int x, int y) { return (x == 0 || x == 5) && (y == 0 || y == 5) ? kLine : kGround; }, "dots");
}

TEST_F(GridLayerTest, CrossArmsRunThreeBackAndTwoOnAndAreClipped)
{
    // A grid point p covers p - 3 to p + 2 along its row and column. With step 6 on 12, point 0
    // gives 0..2, point 6 gives 3..8 and point 12 gives 9..11 after clipping, so the arms join
    // into full lines. Row and column 12 lie outside, hence only 0 and 6 in `lines`.
    struct Case {
        int step, size;
        std::set<int> arm;    // positions along a row or column through a grid point
        std::set<int> lines;  // rows and columns through grid points
    } cases[] = {
        // Only the cross at (0, 0) is inside: its right and lower arms.
        {70, 10, {0, 1, 2}, {0}},
        // The crosses at 0 and 8: 0..2 and 5..10; the one at 16 is never visited.
        {8, 12, {0, 1, 2, 5, 6, 7, 8, 9, 10}, {0, 8}},
        // Points on the right and bottom edge (12) are visited: their arms reach 9..11.
        {6, 12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {0, 6}},
    };
    for (const Case& c : cases) {
        layer->SetBounds(kAt, kAt, c.size, c.size);
        layer->SetGridStyle(gsCross);
        layer->SetGridStep(c.step);
        layer->SetGrid(true);
        // One coordinate must lie on a grid line and the other within an arm. For step 8, (9, 0)
        // is red as part of the cross at (8, 0), but (3, 0) lies between two arms and (9, 1)
        // beside one, so both show the ground.
        ExpectShown([&](int x, int y) {
            return (c.lines.count(y) && c.arm.count(x)) || (c.lines.count(x) && c.arm.count(y)) ? kLine : kGround;
        }, "crosses step " + std::to_string(c.step));
    }
}

TEST_F(GridLayerTest, StepBelowOneDrawsNoGrid)
{
    // The outline stays on so that the picture proves the layer still paints: only the grid is
    // left out for steps 0 and -3, in all three styles.
    layer->SetBorderStyle(bsSingle);
    layer->SetBounds(kAt, kAt, 10, 8);
    for (TGridStyle style : {gsLine, gsDot, gsCross}) {
        for (int step : {0, -3}) {
            layer->SetGridStyle(style);
            layer->SetGridStep(step);
            layer->SetGrid(true);
            ExpectShown([](int x, int y) { return x == 0 || y == 0 || x == 9 || y == 7 ? clBlack : kGround; },
                        "style " + std::to_string(style) + " step " + std::to_string(step));
        }
    }
}

// Two colours in columns, so that a fill over them would show.
TBitmap* Stripes(int w, int h)
{
    // The caller owns the returned bitmap. Format and size are set before the image is taken by
    // reference, and BitmapChanged follows the direct pixel writes.
    auto* b = new TBitmap();
    b->SetPixelFormat(pf24bit);
    b->SetWidth(w);
    b->SetHeight(h);
    QImage& img = BitmapImage(b);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, x % 2 ? qRgb(250, 200, 10) : qRgb(10, 90, 240));
    BitmapChanged(b);
    return b;
}

// TColor keeps red in the lowest byte, the reverse of qRgb: (250, 200, 10) is FA, C8, 0A and
// becomes 0x000AC8FA.
TColor StripeAt(int x) { return x % 2 ? TColor(0x000AC8FA) : TColor(0x00F05A0A); }

TEST_F(GridLayerTest, OutlineAloneLeavesWhatLiesBeneathVisible)
{
    auto* beneath = new TImage(host);
    beneath->SetParent(host);
    beneath->SetBounds(kAt, kAt, 10, 8);
    std::unique_ptr<TBitmap> stripes(Stripes(10, 8));
    beneath->Picture()->Assign(stripes.get());
    // The image got its parent after the layer did, so the layer has to be raised to lie above it.
    layer->BringToFront();
    layer->SetBounds(kAt, kAt, 10, 8);
    layer->SetBorderStyle(bsSingle);
    ExpectShown([](int x, int y) { return x == 0 || y == 0 || x == 9 || y == 7 ? clBlack : StripeAt(x); }, "outline");
}

TEST_F(GridLayerTest, PaintHandlerDrawsBeneathGridAndOutline)
{
    constexpr TColor kFill = 0x0000C000;
    int calls = 0;
    // The handler fills the whole overlay, so any grid or outline pixel drawn before it would be
    // lost from the picture.
    layer->SetOnPaint([&](TObject* sender) {
        ++calls;
        EXPECT_EQ(sender, layer);
        layer->Canvas()->Brush()->SetColor(kFill);
        layer->Canvas()->Brush()->SetStyle(bsSolid);
        layer->Canvas()->FillRect(Rect(0, 0, layer->Width(), layer->Height()));
    });
    layer->SetBounds(kAt, kAt, 12, 10);
    layer->SetBorderStyle(bsSingle);
    layer->SetGridStyle(gsLine);
    layer->SetGridStep(4);
    layer->SetGrid(true);
    ExpectShown([](int x, int y) {
        // The border is tested first because the outline covers the grid: (4, 0) is on grid column
        // 4 yet must be black. This also takes out column and row 0, which the modulo test below
        // would count as lines.
        if (x == 0 || y == 0 || x == 11 || y == 9)
            return clBlack;
        return x % 4 == 0 || y % 4 == 0 ? kLine : kFill;
    }, "paint handler");
    // How many paints one picture takes is left open; only that the handler ran matters.
    EXPECT_GT(calls, 0);
}

TEST_F(GridLayerTest, PenWrittenFromOutsideDoesNotOutlastThePaint)
{
    layer->SetBounds(kAt, kAt, 10, 10);
    layer->SetGridStyle(gsLine);
    layer->SetGridStep(5);
    TPen red;
    red.SetColor(clRed);
    red.SetWidth(3);
    red.SetStyle(psDash);
    layer->SetPen(&red);
    // The layer keeps its own pen object and takes over the values of `red`.
    EXPECT_EQ(layer->Pen(), layer->Canvas()->Pen());
    EXPECT_EQ(layer->Pen()->Color(), clRed);
    EXPECT_EQ(layer->Pen()->Width(), 3);
    ExpectShown([](int, int) { return kGround; }, "red pen only");
    layer->SetGrid(true);
    // A leftover width of 3 would also colour pixels beside column 5, and a leftover dash style
    // would leave gaps in it.
    ExpectShown([](int x, int y) { return x == 5 || y == 5 ? kLine : kGround; }, "grid after a red pen");
    // Painting the grid changes the layer's pen itself, so the width of 3 written above is gone
    // afterwards.
    EXPECT_EQ(layer->Pen()->Width(), 1);
}

// Repaint requests, seen as paints of the shown host after its events are handled.
class GridLayerRepaintTest : public GridLayerTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, as it creates the layer and host used here. The events are
        // then handled so that the paints of first showing are over before counting starts.
        GridLayerTest::SetUp();
        layer->SetOnPaint([this](TObject*) { ++paints; });
        host->Show();
        PumpEvents(30);
    }
    // Paints caused by `write`.
    int PaintsAfter(const std::function<void()>& write)
    {
        // Handles repaints still pending from an earlier write; the counter must be reset after
        // this, or they would be charged to `write`.
        PumpEvents(20);
        paints = 0;
        write();
        PumpEvents(30);
        return paints;
    }
    int paints = 0;
};

TEST_F(GridLayerRepaintTest, WritesRequestARepaintExceptSameBorderPenAndBrush)
{
    // Without this check, a host that never paints would let the rows expecting no repaint pass
    // for the wrong reason.
    ASSERT_GT(PaintsAfter([this] { layer->Redraw(); }), 0) << "the host does not paint while shown";
    // The order of the border rows matters: the layer starts with bsNone, the second row changes
    // it to bsSingle, and the third repeats that value.
    struct Case {
        const char* what;
        std::function<void(TGridLayer*)> write;
        bool repaints;
    } cases[] = {
        {"same BorderStyle", [](TGridLayer* l) { l->SetBorderStyle(bsNone); }, false},
        {"new BorderStyle", [](TGridLayer* l) { l->SetBorderStyle(bsSingle); }, true},
        {"same BorderStyle again", [](TGridLayer* l) { l->SetBorderStyle(bsSingle); }, false},
        {"same GridStep", [](TGridLayer* l) { l->SetGridStep(l->GridStep()); }, true},
        {"same Grid", [](TGridLayer* l) { l->SetGrid(l->Grid()); }, true},
        {"same GridStyle", [](TGridLayer* l) { l->SetGridStyle(l->GridStyle()); }, true},
        {"same GridColor", [](TGridLayer* l) { l->SetGridColor(l->GridColor()); }, true},
        {"same GridLineStyle", [](TGridLayer* l) { l->SetGridLineStyle(l->GridLineStyle()); }, true},
        {"Redraw", [](TGridLayer* l) { l->Redraw(); }, true},
        {"Pen", [](TGridLayer* l) { TPen p; p.SetColor(clRed); l->SetPen(&p); }, false},
        {"Brush", [](TGridLayer* l) { TBrush b; b.SetColor(clRed); l->SetBrush(&b); }, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PaintsAfter([&] { c.write(layer); }) > 0, c.repaints) << c.what;
}

} // namespace
