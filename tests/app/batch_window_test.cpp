// The command line's modes against the windows: frames equal to the ones Save All Frames writes,
// the information list's lines, contact sheets (from the command line and from the frame
// list's menu), the frames an interval takes by presentation time, and the key frames and
// scenes as the window's samplings find them.
#include <gtest/gtest.h>

#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "a_batch/a_batch.h"
#include "a_batch/frame_selection.h"
#include "a_export/contact_sheet.h"
#include "a_export/frame_files.h"
#include "a_find/a_find.h"
#include "main_window/main_window.h"
#include "mci/mplayer.h"
#include "tests/app/app_test_support.h"
#include "tests/app/find_fixtures.h"
#include "tests/app/frames_out_support.h"
#include "tests/support/avi_writer.h"
#include "tests/support/media_writer.h"
#include "vcl/canvas_backend.h"
#include "vcl/sysutils.h"

namespace fs = std::filesystem;

namespace {

// Runs the batch modes inside the test process and holds their output against what the real main
// window shows or saves for the same video. OpenInWindow loads a video and waits for its frame
// count, a click or key press then fills the window's list, and Batch runs the matching command
// line into string streams. The list is shared global state (frame_source, frame_count, frames),
// so a test has to open and sample before it reads them, and the next sampling replaces them.
// Files are compared by name and by pixel, and the sheet tests redraw tiles and text themselves to
// compare.
std::string FreshDir(const std::string& name)
{
    const std::string dir = TestDir("batch") + "/" + name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// The exit code of one run and what it wrote to the streams that stand in for stdout and stderr.
struct Outcome {
    int code;
    std::string out, err;
};

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Nothing is thrown for a bad command line here: what the parser found goes to RunBatch as it is,
// and the result shows in the code and in `err`.
Outcome Batch(const std::vector<std::string>& args)
{
    std::ostringstream out, err;
    const int code = RunBatch(ParseBatchOptions(args), out, err, false);
    return Outcome{code, out.str(), err.str()};
}

// Waits for the final length for at most 200 turns of about 20 ms, some 4 seconds. TakeErrors also
// empties the list of messages, so a later check sees only what came after the opening. The ASSERT
// leaves this helper alone; the calling test runs on after a failed open.
void OpenInWindow(const std::string& path)
{
    OpenThroughDialog(path);
    const auto errors = TakeErrors();
    ASSERT_TRUE(errors.empty()) << errors.front();
    // A count walked in the background is waited for, as the information list shows it.
    for (int i = 0; i < 200 && !frm_main->mp1->LengthFinal(); ++i)
        PumpEvents(20);
    PumpEvents(50);
}

// The folder has to exist: directory_iterator throws for a missing one, and the test then fails
// with that exception.
std::set<std::string> FilesIn(const std::string& dir)
{
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        out.insert(e.path().filename().string());
    return out;
}

// QImage's == also compares the pixel format, so both sides are brought to RGB888 first. A file
// that does not load is reported here by its path, and the caller goes on with a null image.
QImage Load(const std::string& path)
{
    QImage img;
    EXPECT_TRUE(img.load(QString::fromStdString(path), "PNG")) << path;
    return img.convertToFormat(QImage::Format_RGB888);
}

struct Video {
    const char* name;
    const char* format;    // "" for our own AVI writer's uncompressed frames
    const char* encoder;
    // Goes to the encoder as max_b_frames. Like `encoder`, it is not used when `format` is empty.
    int b_frames;
};

// Writes the video under its own name in `dir` and returns the path. An empty format takes the AVI
// writer, which needs no encoder; otherwise the caller checks first that the encoder is there.
std::string Make(const std::string& dir, const Video& v, int frames, int width, int height)
{
    const std::string path = dir + "/" + v.name;
    if (std::string(v.format).empty()) {
        avitest::AviOptions o;
        o.frames = static_cast<std::uint32_t>(frames);
        o.width = static_cast<std::uint32_t>(width);
        o.height = static_cast<std::uint32_t>(height);
        avitest::WriteAviFile(path, o);
        return path;
    }
    avitest::MediaOptions o;
    o.format = v.format;
    o.encoder = v.encoder;
    o.frames = frames;
    o.width = width;
    o.height = height;
    o.max_b_frames = v.b_frames;
    // The writer returns its error as text, so an empty string is success and anything else
    // appears in the failure.
    EXPECT_EQ(avitest::WriteMediaFile(path, o), "") << v.name;
    return path;
}

// The window's samples as Save All Frames writes them, into `folder`.
void SaveAllFrames(const std::string& folder)
{
    fs::create_directories(folder);
    // The script has to exist before the right click, because the menu and the file dialog ask for
    // their answers while the click is handled. A count of 2 shows that both were asked for.
    DialogScript script({{DialogAnswer::Menu, "Save All Frames\u2026"}, {DialogAnswer::File, folder}});
    RightClick(frm_main->lbAVI, Point(20, 20));
    EXPECT_EQ(script.Used(), 2);
}

// The names and pixels of two folders of frames are the same.
void ExpectSameFrames(const std::string& a, const std::string& b)
{
    // Names are compared first, so a picture that only one folder has is reported here.
    const std::set<std::string> names = FilesIn(a);
    EXPECT_EQ(FilesIn(b), names);
    for (const std::string& name : names) {
        // A missing file has already failed the comparison of names; skipping it avoids a second
        // failure for the same cause.
        if (fs::exists(b + "/" + name)) {
            EXPECT_TRUE(Load(a + "/" + name) == Load(b + "/" + name)) << name;
        }
    }
}

// "<stem>_<frame, 6 digits>.png" for each frame.
std::set<std::string> FrameNames(const std::string& stem, const std::vector<int>& frames)
{
    // Frame 42 of "clip" becomes "clip_000042.png". A frame listed twice gives one name, as it
    // would give one file.
    std::set<std::string> names;
    for (const int f : frames) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%06d", f);
        names.insert(stem + "_" + digits + ".png");
    }
    return names;
}

TEST(BatchFrames, EqualTheWindowsFullSizeFramesPixelForPixel)
{
    // Three ways of storing frames, since a batch run that goes through the video in order and a
    // window that samples it must decode to the same pixels in each.
    const Video videos[] = {
        {"inter.mp4", "mp4", "libx264", 3},      // references and reordered B-frames
        {"intra.mkv", "matroska", "mjpeg", 0},   // every picture stands alone
        {"plain.avi", "", "", 0},
    };
    for (const Video& v : videos) {
        SCOPED_TRACE(v.name);
        // The format is looked at first because the AVI case has no encoder to ask for. A missing
        // encoder skips only its own video and leaves the others checked.
        if (std::string(v.format).size() > 0 && !avitest::HasMediaEncoder(v.encoder)) {
            std::printf("skipping %s: no %s encoder\n", v.name, v.encoder);
            continue;
        }
        const std::string dir = FreshDir(std::string("frames_") + v.name);
        const std::string path = Make(dir, v, 45, 96, 64);
        OpenInWindow(path);
        frm_main->se1->SetValue(4);
        UserClick(frm_main->btn_frame);
        PumpEvents(20);
        // Every 4th of 45 frames is 0, 4 and so on up to 44, which makes 12.
        ASSERT_EQ(frame_count, 12);
        const std::string window = dir + "/window", batch = dir + "/batch";
        fs::create_directories(window);
        {
            // The script lives only in this block, so its answers are gone before the checks and
            // the batch run that follow.
            DialogScript script({{DialogAnswer::Menu, "Save All Frames\u2026"}, {DialogAnswer::File, window}});
            RightClick(frm_main->lbAVI, Point(20, 20));
            EXPECT_EQ(script.Used(), 2);
        }
        EXPECT_TRUE(TakeErrors().empty());
        EXPECT_EQ(TakeNotice(), "");

        const Outcome r = Batch({"--every", "4", "--out", batch, "--quiet", path});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::set<std::string> names = FilesIn(window);
        ASSERT_EQ(names.size(), 12u);
        EXPECT_EQ(FilesIn(batch), names);
        for (const std::string& name : names) {
            const QImage a = Load(window + "/" + name), b = Load(batch + "/" + name);
            // The size is the video's own, so the window must have written full frames and not
            // pictures scaled for display.
            EXPECT_EQ(a.size(), QSize(96, 64)) << name;
            EXPECT_TRUE(a == b) << name;
        }
    }
}

TEST(BatchFrames, FilesReadInPartsGiveTheFramesOfOneRun)
{
    if (!avitest::HasMediaEncoder("libx264"))
        GTEST_SKIP() << "no libx264 encoder in this FFmpeg";
    // Long enough to be read in parts, with key frames apart and reordered B-frames between.
    const std::string dir = FreshDir("parts");
    // With 1100 frames and groups of at most 90 there are a dozen or more key frames at which a
    // part can begin.
    avitest::MediaOptions o;
    o.frames = 1100;
    o.width = 64;
    o.height = 48;
    o.max_b_frames = 3;
    o.gop = 90;
    ASSERT_EQ(avitest::WriteMediaFile(dir + "/long.mp4", o), "");
    // An exact copy under a second name has the same pictures, so both outputs of the run with
    // several jobs can be held against the single file's.
    fs::copy_file(dir + "/long.mp4", dir + "/twin.mp4");
    // One file alone is read by one device from start to end.
    Outcome r = Batch({"--every", "7", "--out", dir + "/whole", "--quiet", dir + "/long.mp4"});
    ASSERT_EQ(r.code, 0) << r.err;
    r = Batch({"--every", "7", "--jobs", "3", "--out", dir + "/parts", "--quiet", dir + "/long.mp4", dir + "/twin.mp4"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::set<std::string> whole = FilesIn(dir + "/whole");
    // The last frame is 1099 and 1099 / 7 is 157 whole steps, so with frame 0 there are 158
    // pictures. Two files give 316.
    ASSERT_EQ(whole.size(), 158u);
    const std::set<std::string> parts = FilesIn(dir + "/parts");
    ASSERT_EQ(parts.size(), 316u);
    for (const std::string& name : whole) {
        SCOPED_TRACE(name);
        ASSERT_EQ(parts.count(name), 1u);
        const QImage a = Load(dir + "/whole/" + name);
        EXPECT_TRUE(a == Load(dir + "/parts/" + name));
        // substr(4) drops "long" and keeps the rest: "long_000007.png" is compared with
        // "twin_000007.png".
        EXPECT_TRUE(a == Load(dir + "/parts/twin" + name.substr(4)));
    }
}

TEST(BatchInfo, TheInformationListsLinesAndJsonWithTheSameValues)
{
    // Fixes the process's default locale, so formatting that follows it does not vary with the
    // machine's settings.
    QLocale::setDefault(QLocale::c());
    const std::string dir = FreshDir("info");
    std::vector<std::string> files;
    // The AVI needs no encoder, so at least one file is compared on every machine.
    files.push_back(Make(dir, Video{"clip.avi", "", "", 0}, 30, 40, 30));
    if (avitest::HasMediaEncoder("libx264"))
        files.push_back(Make(dir, Video{"clip.mp4", "mp4", "libx264", 2}, 50, 64, 48));
    if (avitest::HasMediaEncoder("libvpx-vp9"))
        files.push_back(Make(dir, Video{"walked.mkv", "matroska", "libvpx-vp9", 0}, 40, 64, 48));

    // Built from the window's own lines, with an empty line between two files and none before the
    // first, which is the form --info has to print.
    std::string expected;
    std::vector<std::vector<std::string>> window;
    for (const std::string& f : files) {
        OpenInWindow(f);
        window.push_back(InfoLines());
        // A heading and seven values; the indexes 1 to 7 used for the JSON below rest on this.
        ASSERT_EQ(window.back().size(), 8u);
        if (!expected.empty())
            expected += "\n";
        for (const std::string& line : window.back())
            expected += line + "\n";
    }
    const Outcome lines = Batch(Concat({"--info"}, files));
    EXPECT_EQ(lines.code, 0) << lines.err;
    EXPECT_EQ(lines.out, expected);

    // With --json each file takes one line, in the order of the arguments, so line i is compared
    // with the window's lines for file i.
    const Outcome json = Batch(Concat({"--info", "--json"}, files));
    EXPECT_EQ(json.code, 0) << json.err;
    std::istringstream in(json.out);
    std::string line;
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        ASSERT_TRUE(std::getline(in, line));
        QJsonParseError error;
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << line;
        const auto& w = window[i];
        // Takes what follows the first ": ", so a line that reads "name: 30" gives "30".
        const auto number = [](const std::string& l) { return l.substr(l.find(": ") + 2); };
        EXPECT_EQ(o["file"].toString().toStdString(), files[i]);
        EXPECT_EQ(IntToStr(o["max_bytes_per_second"].toInteger()), number(w[1]));
        EXPECT_EQ(IntToStr(o["frames"].toInteger()), number(w[2]));
        EXPECT_EQ(FloatToStr(o["frames_per_second"].toDouble()), number(w[3]));
        // The window shows rounded seconds while the JSON has the full value, so that value is
        // rounded the same way before the texts are compared.
        EXPECT_EQ(RoundToStr(o["seconds"].toDouble()), number(w[4]));
        EXPECT_EQ(IntToStr(o["streams"].toInteger()), number(w[5]));
        EXPECT_EQ(IntToStr(o["width"].toInteger()), number(w[6]));
        EXPECT_EQ(IntToStr(o["height"].toInteger()), number(w[7]));
        // The rate is also given as a fraction, which can be exact where the decimal is not:
        // 30000/1001 is about 29.97. Dividing it has to give the decimal field again, up to
        // floating-point rounding.
        const QStringList fraction = o["frame_rate"].toString().split('/');
        ASSERT_EQ(fraction.size(), 2);
        EXPECT_DOUBLE_EQ(fraction[0].toDouble() / fraction[1].toDouble(), o["frames_per_second"].toDouble());
        // The key has to be there with a JSON null. If it were missing, Qt would give an undefined
        // value, for which isNull is false.
        EXPECT_TRUE(o["audio_codec"].isNull());
        const std::string ext = files[i].substr(files[i].size() - 3);
        // The last three letters are avi, mp4 or mkv here, so the final branch of both choices
        // stands for the mkv file.
        EXPECT_EQ(o["container"].toString().toStdString(), ext == "avi" ? "avi" : ext == "mp4" ? "mp4" : "matroska");
        EXPECT_EQ(o["video_codec"].toString().toStdString(), ext == "avi" ? "rawvideo" : ext == "mp4" ? "h264" : "vp9");
    }
    // After one line for each file nothing may follow.
    EXPECT_FALSE(std::getline(in, line));
}

// Whether the band of `img` from (x, y), w x h, equals the same band of `want`.
bool SameBand(const QImage& img, const QImage& want, int x, int y, int w, int h)
{
    // Only the band is compared, so other content of the two pictures does not matter. `want`
    // takes the format of `img`, because == is false for different formats.
    return img.copy(x, y, w, h) == want.convertToFormat(img.format()).copy(x, y, w, h);
}

// Drawing and measuring both set the font here, so a measured height fits the text that is drawn.
void SetSheetFont(TCanvas* c, int fontHeight, bool bold)
{
    c->Font()->SetName("MS Sans Serif");
    c->Font()->SetHeight(fontHeight);
    c->Font()->SetColor(clBlack);
    c->Font()->SetStyle(bold ? TFontStyles{fsBold} : TFontStyles{});
}

// What the text alone looks like where the sheet puts it: white ground, the program's font.
QImage TextAlone(int width, int height, int x, int y, const std::string& text, int fontHeight, bool bold)
{
    // The bitmap has the size of the whole sheet, so the text is drawn at the same coordinates as
    // there and the two can be cut out with one rectangle.
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(width, height);
    b.Canvas()->Brush()->SetColor(clWhite);
    b.Canvas()->FillRect(Rect(0, 0, width, height));
    SetSheetFont(b.Canvas(), fontHeight, bold);
    b.Canvas()->TextOut(x, y, text);
    // The deep copy keeps its own pixels, since the bitmap ends with this function.
    return BitmapImage(&b).copy();
}

// Measuring needs a canvas but no room on it, so one pixel is enough. The capital and the letter
// with a descender are there to span the line.
int LineHeightOf(int fontHeight, bool bold)
{
    TBitmap b;
    b.SetSize(1, 1);
    SetSheetFont(b.Canvas(), fontHeight, bold);
    return b.Canvas()->TextHeight("Fg");
}

// Tile i of the sheet is frame frames[i] of the video at the tile's size, labelled with its number.
void ExpectTiles(const QImage& sheet, const TSheetLayout& l, int columns, const std::string& path,
                 const std::vector<std::int32_t>& frames)
{
    // A grabber of its own reads the expected frames, so the tiles are checked against the video
    // and not against anything the batch run kept.
    TFrameGrabber video;
    video.Open(path);
    ASSERT_TRUE(AwaitLength(video, {}));
    // Set before the first read, so the frames come at tile size and can be compared without
    // scaling them here.
    video.SetSize(l.tile_width, l.tile_height);
    for (std::size_t k = 0; k < frames.size(); ++k) {
        SCOPED_TRACE(frames[k]);
        const int i = static_cast<int>(k);
        // Tiles fill the rows from left to right. With 3 columns tile 4 is in column 1 of row 1,
        // so x is the margin plus one tile and one more margin, and y is the header plus one cell
        // height.
        const int x = sheet_margin + i % columns * (l.tile_width + sheet_margin);
        const int y = l.header_height + i / columns * l.cell_height;
        TBitmap tile;
        ASSERT_TRUE(video.Read(frames[k], &tile));
        EXPECT_TRUE(sheet.copy(x, y, l.tile_width, l.tile_height) == BitmapImage(&tile)) << "tile " << i;
        // Its label: the frame number at the left under the picture.
        const int labelTop = y + l.tile_height + 2;
        // Only the left half of the strip under the picture is compared, so anything the sheet
        // draws further right does not disturb the check.
        const int labelWidth = l.tile_width / 2;
        const QImage label = TextAlone(l.width, l.height, x, labelTop, "Frame " + IntToStr(frames[k]), -11, false);
        EXPECT_TRUE(SameBand(sheet, label, x, labelTop, labelWidth, LineHeightOf(-11, false))) << "label " << i;
    }
}

TEST(ContactSheet, TheFileNameKLabelledTilesAndEachTilesFrame)
{
    const std::string dir = FreshDir("sheet");
    const std::string path = Make(dir, Video{"clip.avi", "", "", 0}, 30, 64, 48);
    // 5 of 30 frames are 6 apart, which gives the frames 0, 6, 12, 18 and 24 expected below. In 3
    // columns they take 2 rows.
    const Outcome r = Batch({"--sheet", "--count", "5", "--columns", "3", "--width", "600", "--out", dir + "/out", path});
    ASSERT_EQ(r.code, 0) << r.err;
    const QImage sheet = Load(dir + "/out/clip_sheet.png");
    // Width, columns, video size and tile count repeat the command line and the clip above. If one
    // of them changes, the other has to follow, or the positions no longer fit.
    const TSheetLayout l = ContactSheetLayout(600, 3, 64, 48, 5, 7);
    ASSERT_EQ(sheet.size(), QSize(l.width, l.height));
    EXPECT_EQ(l.rows, 2);

    // The file's name on top, in the program's font made larger and bold.
    const int title = LineHeightOf(-16, true);
    EXPECT_TRUE(SameBand(sheet, TextAlone(l.width, l.height, sheet_margin, sheet_margin, "clip.avi", -16, true), 0,
                         sheet_margin, l.width, title));
    // The same comparison with one letter changed has to fail. This shows that the band really
    // contains the title and that the check can tell two texts apart.
    EXPECT_FALSE(SameBand(sheet, TextAlone(l.width, l.height, sheet_margin, sheet_margin, "clip.avl", -16, true), 0,
                          sheet_margin, l.width, title));

    ExpectTiles(sheet, l, 3, path, {0, 6, 12, 18, 24});
    // A different frame's picture is not taken for this one.
    TFrameGrabber video;
    video.Open(path);
    video.SetSize(l.tile_width, l.tile_height);
    TBitmap other;
    ASSERT_TRUE(video.Read(7, &other));
    // This is the place of tile 1, which holds frame 6. The next frame, 7, must differ from it, or
    // the tile checks would prove little.
    EXPECT_FALSE(sheet.copy(sheet_margin + l.tile_width + sheet_margin, l.header_height, l.tile_width, l.tile_height) ==
                 BitmapImage(&other));
}

TEST(ContactSheet, MoreThanAThousandTilesFailWithAReasonThatSuggestsCount)
{
    const std::string dir = FreshDir("sheet_limit");
    avitest::AviOptions o;
    // One frame more than the limit of 1000 tiles; 8 x 8 pixels keep the file small.
    o.frames = 1001;
    o.width = 8;
    o.height = 8;
    avitest::WriteAviFile(dir + "/many.avi", o);
    const Outcome r = Batch({"--sheet", "--every", "1", "--out", dir + "/out", dir + "/many.avi"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "framorix: " + dir + "/many.avi: the sheet would need 1001 tiles, more than 1000; take fewer frames with --count\n");
    // Listing a missing folder throws, so this also needs the failed run to have made the output
    // folder and left it empty.
    EXPECT_TRUE(FilesIn(dir + "/out").empty());
}

TEST(ContactSheet, TheFrameListMenuDrawsTheSamplesWithTheSameRenderer)
{
    const std::string dir = FreshDir("sheet_menu");
    const std::string path = Make(dir, Video{"clip.avi", "", "", 0}, 20, 400, 360);
    OpenInWindow(path);
    frm_main->se1->SetValue(3);
    UserClick(frm_main->btn_frame);
    PumpEvents(20);
    // Every 3rd of 20 frames is 0, 3 and so on up to 18, which makes 7.
    ASSERT_EQ(frame_count, 7);
    const std::string out = dir + "/sheet.png";
    {
        DialogScript script({{DialogAnswer::Menu, "Save Contact Sheet\u2026"}, {DialogAnswer::File, out}});
        RightClick(frm_main->lbAVI, Point(20, 20));
        EXPECT_EQ(script.Used(), 2);
    }
    EXPECT_TRUE(TakeErrors().empty());
    const QImage sheet = Load(out);
    // The window's samples have display size, so the sheet's width is worked out from that size
    // and 4 columns. The tiles then come out at 350 x 315, seven eighths of the video's 400 x 360,
    // and need no second scaling.
    const TSheetLayout l = ContactSheetLayout(ContactSheetWidth(disp_width, 4), 4, disp_width, disp_height, 7, 7);
    ASSERT_EQ(sheet.size(), QSize(l.width, l.height));
    EXPECT_EQ(l.tile_width, 350);
    EXPECT_EQ(l.tile_height, 315);
    for (int i = 0; i < 7; ++i) {
        const int x = sheet_margin + i % 4 * (l.tile_width + sheet_margin);
        const int y = l.header_height + i / 4 * l.cell_height;
        // Compared with the bitmaps the list holds and not with newly decoded frames, since the
        // menu draws from the samples. They are converted because Load returned the sheet as
        // RGB888.
        EXPECT_TRUE(sheet.copy(x, y, l.tile_width, l.tile_height) == BitmapImage(frames[i]).convertToFormat(QImage::Format_RGB888))
            << "sample " << i;
    }
}

TEST(FrameSelection, AnIntervalTakesTheFrameShownAtEachTimeOnce)
{
    if (!avitest::HasMediaEncoder("libx264"))
        GTEST_SKIP() << "no libx264 encoder in this FFmpeg";
    const std::string dir = FreshDir("interval");
    avitest::MediaOptions o;
    o.encoder = "libx264";
    o.frames = 8;
    // Uneven on purpose: frame 2 stays from 80 to 280 ms and frame 5 from 320 to 700 ms, so
    // counting frames and going by time give different results.
    o.times_ms = {0, 40, 80, 280, 300, 320, 700, 720};
    ASSERT_EQ(avitest::WriteMediaFile(dir + "/vfr.mp4", o), "");
    TFrameGrabber video;
    video.Open(dir + "/vfr.mp4");
    ASSERT_TRUE(AwaitLength(video, {}));
    ASSERT_EQ(video.Length(), 8);
    // Confirms that the written file kept these times, so a failure further down is one of the
    // selection.
    ASSERT_EQ(video.FrameTimeMs(3), 280);
    ASSERT_EQ(video.FrameTimeMs(7), 720);
    struct Case {
        double seconds;
        std::vector<std::int32_t> frames;
    };
    // At 0.1 s both 100 and 200 ms fall on frame 2, which is taken once, and 400 to 600 ms all
    // fall on frame 5. Frame 3, shown from 280 to 300 ms, lies between two steps and is left out,
    // and so is frame 7, which starts at 720 ms.
    const Case cases[] = {
        {0.1, {0, 2, 4, 5, 6}},              // 0, 100, 200, 300, 400, 500, 600, 700 ms
        {0.25, {0, 2, 5}},                   // 0, 250, 500 ms
        {0.001, {0, 1, 2, 3, 4, 5, 6, 7}},   // shorter than any frame: each frame once
        {1.0, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        TFrameSelection s;
        s.kind = TFrameSelection::Interval;
        s.seconds = c.seconds;
        EXPECT_EQ(SelectFrames(s, video), c.frames);
    }
}

// The command line's `selection` writes the frames the window's list holds, under the names and
// with the pixels of Save All Frames.
void ExpectBatchAsWindow(const std::string& selection, const std::string& path, const std::string& dir)
{
    // Copied from the window's globals, so the caller must have opened `path` and taken the
    // sampling already.
    const std::vector<int> taken(frame_source, frame_source + frame_count);
    SaveAllFrames(dir + "/window");
    EXPECT_TRUE(TakeErrors().empty());
    const Outcome r = Batch({selection, "--out", dir + "/batch", "--quiet", path});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Holds the batch names against the frame numbers in the list. The next call then compares
    // with the saved files, so an error made in both outputs alike still fails here.
    EXPECT_EQ(FilesIn(dir + "/batch"), FrameNames(VideoStem(path), taken));
    ExpectSameFrames(dir + "/window", dir + "/batch");
}

TEST(BatchFrames, KeyFramesAreTheIndexKeysAsTheWindowsGetKeyFramesTakesThem)
{
    for (const KeyClip& c : kKeyClips) {
        SCOPED_TRACE(c.name);
        if (!avitest::HasMediaEncoder(c.encoder)) {
            std::printf("skipping %s: no %s encoder\n", c.name, c.encoder);
            continue;
        }
        const std::string path = MakeKeyClip(c, 45);
        const std::string dir = FreshDir(std::string("keys_") + c.name);
        // The key frames as a decoder reports them, found without the window or the batch code.
        // More than one is required, because a result of only the first frame would prove nothing.
        const std::vector<int> keys = DecodedKeyFrames(path);
        ASSERT_GT(keys.size(), 1u);
        OpenInWindow(path);
        PressKey(frm_main->lbAVI, Qt::Key_K, true, false);
        EXPECT_TRUE(TakeErrors().empty());
        // The window is checked against the decoder before the batch run is checked against the
        // window, so a failure shows which side is wrong.
        ASSERT_EQ(std::vector<int>(frame_source, frame_source + frame_count), keys);
        ExpectBatchAsWindow("--keyframes", path, dir);
    }
}

TEST(BatchFrames, KeyFramesHaveNoStoreLimit)
{
    // The test expects each frame of this clip to be a key frame, so 230 frames have to give 230
    // files, numbered 0 to 229.
    const KeyClip every_frame = kKeyClips[2];
    if (!avitest::HasMediaEncoder(every_frame.encoder))
        GTEST_SKIP() << "no " << every_frame.encoder << " encoder in this FFmpeg";
    const std::string path = MakeKeyClip(every_frame, 230);
    const std::string dir = FreshDir("keys_many");
    const Outcome r = Batch({"--keyframes", "--out", dir, "--quiet", path});
    EXPECT_EQ(r.code, 0) << r.err;
    std::vector<int> all(230);
    for (int i = 0; i < 230; ++i)
        all[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(FilesIn(dir), FrameNames(VideoStem(path), all));
}

TEST(BatchFrames, ScenesAreTheFirstFramesTheWindowsGetSceneChangesTakes)
{
    if (!avitest::HasMediaEncoder("libx264"))
        GTEST_SKIP() << "no libx264 encoder in this FFmpeg";
    const std::string path = MakeSceneVideo();
    const std::string dir = FreshDir("scenes");
    OpenInWindow(path);
    PressKey(frm_main->lbAVI, Qt::Key_G, true, true);
    EXPECT_TRUE(TakeErrors().empty());
    // Checked against the cuts the video was made with before it serves as the measure for the
    // command line.
    const std::vector<int> window(frame_source, frame_source + frame_count);
    ExpectScenes(window);
    ExpectBatchAsWindow("--scenes", path, dir);

    // Each sensitivity finds the same cuts in this video, and only those.
    for (const char* s : {"low", "normal", "high"}) {
        SCOPED_TRACE(s);
        // From here the selection is called directly, without writing files. Each sensitivity gets
        // a new grabber, so nothing carries over from the round before.
        TFrameSelection selection;
        selection.kind = TFrameSelection::Scenes;
        ASSERT_TRUE(SensitivityFromName(s, &selection.sensitivity));
        TFrameGrabber video;
        video.Open(path);
        ASSERT_TRUE(AwaitLength(video, {}));
        const std::vector<std::int32_t> found = SelectFrames(selection, video);
        ExpectScenes(std::vector<int>(found.begin(), found.end()));
        // The grabber gives whole pictures again afterwards.
        TBitmap picture;
        ASSERT_TRUE(video.Read(found.back(), &picture));
        // The width must be the video's own: a reduced size used during the search must not remain
        // set on the grabber.
        EXPECT_EQ(picture.Width(), kW);
    }
}

TEST(ContactSheet, KeyFramesAreTheTiles)
{
    const KeyClip clip = kKeyClips[0];
    if (!avitest::HasMediaEncoder(clip.encoder))
        GTEST_SKIP() << "no " << clip.encoder << " encoder in this FFmpeg";
    const std::string path = MakeKeyClip(clip, 45);
    const std::vector<int> keys = DecodedKeyFrames(path);
    // The fixed groups and the forced keys both.
    for (const int forced : clip.forced)
        ASSERT_NE(std::find(keys.begin(), keys.end(), forced), keys.end()) << forced;
    // The forced keys alone would not be enough. At least three more are needed, so the regular
    // groups contribute tiles as well.
    ASSERT_GT(keys.size(), clip.forced.size() + 2);
    const std::string dir = FreshDir("sheet_keys");
    const Outcome r = Batch({"--sheet", "--keyframes", "--columns", "3", "--width", "600", "--out", dir, path});
    ASSERT_EQ(r.code, 0) << r.err;
    const QImage sheet = Load(dir + "/" + VideoStem(path) + "_sheet.png");
    // Uses the same width and columns as the command line, with one tile for each key frame.
    const TSheetLayout l = ContactSheetLayout(600, 3, 64, 48, static_cast<int>(keys.size()), 7);
    ASSERT_EQ(sheet.size(), QSize(l.width, l.height));
    // Tile i has to show key frame i, so the order on the sheet is checked along with the pictures
    // and labels.
    ExpectTiles(sheet, l, 3, path, std::vector<std::int32_t>(keys.begin(), keys.end()));
}

} // namespace
