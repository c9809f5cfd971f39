// Frames out of the program and files into it, through the real main window: the frame list's
// and the information list's context menus (save, copy), the progress window of a capture, the
// messages after a capture, dropped files and the remembered folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDropEvent>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QTimer>
#include <QWindow>
#include <QKeyEvent>
#include <QUrl>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <string>

#include "a_export/a_export.h"
#include "a_prev/a_prev.h"
#include "a_progress/a_progress.h"
#include "main_window/main_window.h"
#include "tests/app/app_test_support.h"
#include "tests/app/frames_out_support.h"
#include "tests/mci/mci_fixtures.h"
#include "tests/support/avi_writer.h"
#include "vcl/inifiles.h"
#include "vcl/sysutils.h"

namespace fs = std::filesystem;

namespace {

// Empties what an earlier run left under this name, so a test that compares the folder's whole
// content sees nothing but its own files. Each call with the same name wipes the folder again, so
// a name must not be reused while its files are still needed.
std::string FreshDir(const std::string& name)
{
    const std::string dir = TestDir("frames_out") + "/" + name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Sets the three values the tests vary and leaves the rest of AviOptions at its defaults. The
// expected tool tip times rest on the default frame rate: frame 6 at 00:00:00.240 means 40 ms a
// frame.
avitest::AviOptions Video(std::uint32_t frames, std::uint32_t width, std::uint32_t height)
{
    avitest::AviOptions o;
    o.frames = frames;
    o.width = width;
    o.height = height;
    return o;
}

// The dialog's answer is queued before the click, because the click is what runs the dialog. A
// failed ASSERT leaves only this helper: the calling test is marked failed but carries on with its
// next line.
void OpenVideo(const std::string& path)
{
    AnswerOpenDialog(path);
    UserClick(frm_main->btn_open);
    PumpEvents(150);
    const auto errors = TakeErrors();
    ASSERT_TRUE(errors.empty()) << errors.front();
}

// Goes through the spin edit, as a user would, and checks that the new value reached the global
// frame_step before the button starts the capture. If it did not, the click is skipped and the
// caller runs on with the old pictures.
void Capture(int rate)
{
    frm_main->se1->SetValue(rate);
    ASSERT_EQ(frame_step, rate);
    UserClick(frm_main->btn_frame);
    PumpEvents(20);
}

// Integer midpoint of the item's rectangle, in the list's own coordinates, ready for RightClick or
// the mouse move handler. The index is that of a picture in the list, not a source frame number.
TPoint ItemCentre(int index)
{
    const TRect r = frm_main->lbAVI->ItemRect(index);
    return Point((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
}

// Takes the source frame number, not the index in the list: picture 2 of a capture at rate 3 is
// Name(6), "clip_000006.png". It fits just those tests whose video is called clip.avi.
std::string Name(int frame)
{
    char text[32];
    std::snprintf(text, sizeof text, "clip_%06d.png", frame);
    return text;
}

// Counts the pixels of img that differ from frame n drawn at the image's size.
int WrongPixels(const QImage& img, std::uint32_t n)
{
    // An empty image has no pixels to visit and gives 0, the same as a perfect match. The callers
    // therefore also check that the image loaded or has the expected size.
    int wrong = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            const avitest::Rgb want = avitest::FramePixel(n, x, y, img.width(), img.height());
            // The match is exact, with no tolerance for rounding, so it suits frames at the source
            // size but not pictures that were scaled down.
            if (qRed(p) != want.r || qGreen(p) != want.g || qBlue(p) != want.b)
                ++wrong;
        }
    return wrong;
}

// Bare names without the folder, in a set, so the order in which the directory is read does not
// matter. A leftover temporary file would show up here as an extra name.
std::set<std::string> FilesIn(const std::string& dir)
{
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        out.insert(e.path().filename().string());
    return out;
}

// Binary mode keeps the bytes as they are, which the PNG signature check needs. A file that cannot
// be opened reads as an empty string, not as an error.
std::string Content(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A 400 x 360 video of 20 frames sampled at rate 3: 7 pictures of frames 0, 3, ... 18.
std::string CaptureLargeClip(const std::string& folder)
{
    const std::string path = FreshDir(folder) + "/clip.avi";
    avitest::WriteAviFile(path, Video(20, 400, 360));
    OpenVideo(path);
    Capture(3);
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
    // Frame 18 is the last multiple of 3 below 20, hence 7 pictures.
    EXPECT_EQ(frame_count, 7);
    // The pictures kept in memory are smaller than the video: 400 x 360 times 0.875 is 350 x 315.
    // The tests rely on this, as an image of 400 x 360 shows that the frame was read from the file
    // again.
    EXPECT_EQ(disp_width, 350);
    EXPECT_EQ(disp_height, 315);
    return path;
}

TEST(SaveFrames, SaveAllThroughTheMenuWritesFullSizeFramesAndLeavesThePlayerAlone)
{
    CaptureLargeClip("save_all");
    const std::string out = FreshDir("save_all_out");
    // Moves the player off its start first, so that a save which seeks or redraws the player would
    // be noticed in the position and the pixel compared at the end.
    frm_main->mp1->SetPosition(4);
    const std::int64_t position = frm_main->mp1->Position();
    const TColor shown = frm_main->mp1->DisplayCanvas()->Pixel(175, 150);

    // The answers are used in order: the menu item, then the folder for the file dialog. The
    // script has to exist before the right click, because the menu, the dialog and the save have
    // all run by the time that call returns.
    DialogScript script({{DialogAnswer::Menu, "Save All Frames\u2026"}, {DialogAnswer::File, out}});
    RightClick(frm_main->lbAVI, ItemCentre(1));
    EXPECT_EQ(script.Used(), 2);
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_EQ(TakeNotice(), "");
    // The right click chose the item under the pointer first.
    EXPECT_EQ(frm_main->lbAVI->ItemIndex(), 1);
    EXPECT_TRUE(frm_main->btn_prev->Enabled());

    std::set<std::string> expected;
    for (int i = 0; i < 7; ++i)
        expected.insert(Name(3 * i));
    EXPECT_EQ(FilesIn(out), expected);   // nothing else, no passing names left
    for (int i = 0; i < 7; ++i) {
        QImage img;
        ASSERT_TRUE(img.load(QString::fromStdString(out + "/" + Name(3 * i)), "PNG")) << Name(3 * i);
        EXPECT_EQ(img.width(), 400);
        EXPECT_EQ(img.height(), 360);
        EXPECT_FALSE(img.hasAlphaChannel());
        // Picture i was sampled from source frame 3 * i, so picture 2 is compared with frame 6
        // drawn at 400 x 360. Zero wrong pixels rules out an enlarged copy of the 350 x 315
        // sample.
        EXPECT_EQ(WrongPixels(img, 3 * i), 0) << Name(3 * i);
    }
    EXPECT_EQ(frm_main->mp1->Position(), position);
    EXPECT_EQ(frm_main->mp1->DisplayCanvas()->Pixel(175, 150), shown);
}

TEST(SaveFrames, SourceFrameNumbersNameTheFilesAndTheToolTips)
{
    CaptureLargeClip("tips");
    EXPECT_EQ(FrameFileName(2), "clip_000006.png");
    // Picture 2 at rate 3 is source frame 6, and 6 times 40 ms is 240 ms. Likewise picture 6 is
    // frame 18 at 720 ms.
    EXPECT_EQ(FrameSourceText(2), "source frame 6, 00:00:00.240");
    EXPECT_EQ(FrameSourceText(6), "source frame 18, 00:00:00.720");
    const TPoint p = ItemCentre(2);
    // Calls the handler directly with a point inside item 2, so the hint is set without moving a
    // real pointer or waiting for a tool tip to appear.
    frm_main->lbAVIMouseMove(frm_main->lbAVI, TShiftState{}, p.X, p.Y);
    EXPECT_EQ(frm_main->lbAVI->Hint(), "source frame 6, 00:00:00.240");
    EXPECT_TRUE(frm_main->lbAVI->ShowHint());
}

TEST(CopyFrames, CtrlCOnTheListCopiesTheFullFrameAndTheSpinEditKeepsItsCopy)
{
    CaptureLargeClip("copy");
    // Clears what another test may have copied, so the formats found below must come from this key
    // press.
    QApplication::clipboard()->clear();
    frm_main->lbAVI->SetItemIndex(2);
    // The two flags are Ctrl and Shift, in that order.
    PressKey(frm_main->lbAVI, Qt::Key_C, true, false);
    EXPECT_TRUE(TakeErrors().empty());
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(data->hasFormat("image/png"));
    ASSERT_TRUE(data->hasFormat("image/bmp"));
    // Both formats are decoded and compared, since a program that pastes may take either one. Item
    // 2 at rate 3 is frame 6.
    for (const char* format : {"image/png", "image/bmp"}) {
        SCOPED_TRACE(format);
        QImage img;
        ASSERT_TRUE(img.loadFromData(data->data(format)));
        EXPECT_EQ(img.width(), 400);
        EXPECT_EQ(img.height(), 360);
        EXPECT_EQ(WrongPixels(img, 6), 0);
    }
    // The file header takes 14 bytes and the bit count sits 14 bytes into the info header that
    // follows, which gives offset 28. A value of 24 means the bitmap carries no alpha channel.
    EXPECT_EQ(data->data("image/bmp").at(28), 24);   // bits per pixel in the bitmap header

    // Ctrl+C in the spin edit copies its text, not a frame.
    auto* edit = frm_main->se1->Widget()->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QApplication::sendEvent(edit, &press);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), edit->text().toStdString());
    EXPECT_FALSE(QApplication::clipboard()->mimeData()->hasImage());
}

TEST(CopyFrames, MenuKeyActsOnTheSelectedItemAndCopyInformationCopiesTheLines)
{
    CaptureLargeClip("menu_key");
    frm_main->lbAVI->SetItemIndex(4);
    {
        // This script ends with the inner block, before the second one is made for the information
        // list's menu.
        DialogScript script({{DialogAnswer::Menu, "Copy Frame"}});
        MenuKey(frm_main->lbAVI);
        EXPECT_EQ(script.Used(), 1);
        EXPECT_EQ(script.MenuItems(),
                  (std::vector<std::string>{"Copy Frame|Ctrl+C|1", "Save Frame As\u2026|Ctrl+S|1",
                                            "Save All Frames\u2026|Ctrl+Shift+S|1", "Save Contact Sheet\u2026||1",
                                            "Get Key Frames|Ctrl+K|1",
                                            "Get Scene Changes|Ctrl+Shift+G|1", "Cut Sensitivity: Low||1",
                                            "Cut Sensitivity: Normal||1", "Cut Sensitivity: High||1"}));
    }
    // The menu key has no pointer position to go by, so the selection must stay at 4, unlike a
    // right click, which selects the item under the pointer. Item 4 is frame 12.
    EXPECT_EQ(frm_main->lbAVI->ItemIndex(), 4);
    QImage img = QApplication::clipboard()->image();
    EXPECT_EQ(img.width(), 400);
    EXPECT_EQ(WrongPixels(img, 12), 0);

    DialogScript script({{DialogAnswer::Menu, "Copy Information"}});
    RightClick(frm_main->lbInfo, Point(20, 20));
    std::string expected;
    for (int i = 0; i < frm_main->lbInfo->Items()->Count(); ++i)
        expected += frm_main->lbInfo->Items()->Strings(i) + "\n";
    // Guards the comparison that follows: with an empty list the expected text would be empty too,
    // and an untouched or cleared clipboard could pass. The copied text ends with a line break
    // after the last line as well.
    EXPECT_EQ(frm_main->lbInfo->Items()->Count(), 8);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), expected);
}

TEST(SaveFrames, SaveFrameAsWritesTheFrameUnderTheChosenName)
{
    CaptureLargeClip("save_one");
    const std::string out = FreshDir("save_one_out");
    frm_main->lbAVI->SetItemIndex(5);
    // Here the file answer is a complete file path, while for Save All Frames it is a folder. Item
    // 5 at rate 3 is source frame 15, and the chosen name replaces the numbered one.
    DialogScript script({{DialogAnswer::File, out + "/chosen.png"}});
    PressKey(frm_main->lbAVI, Qt::Key_S, true, false);
    EXPECT_EQ(script.Used(), 1);
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"chosen.png"}));
    QImage img;
    ASSERT_TRUE(img.load(QString::fromStdString(out + "/chosen.png"), "PNG"));
    EXPECT_EQ(img.size(), QSize(400, 360));
    EXPECT_EQ(WrongPixels(img, 15), 0);
}

TEST(SaveFrames, SaveFrameAsAsksBeforeReplacingAFile)
{
    CaptureLargeClip("save_one_existing");
    const std::string out = FreshDir("save_one_existing_out");
    const std::string path = out + "/taken.png";
    frm_main->lbAVI->SetItemIndex(1);
    for (const char* answer : {"Cancel", "Replace"}) {
        SCOPED_TRACE(answer);
        // The old content is written afresh in each round, so neither answer depends on what the
        // other left behind. The question comes after the file dialog, which sets the order of the
        // two answers.
        std::ofstream(path) << "old";
        DialogScript script({{DialogAnswer::File, path}, {DialogAnswer::Message, answer}});
        PressKey(frm_main->lbAVI, Qt::Key_S, true, false);
        EXPECT_EQ(script.Used(), 2);
        EXPECT_TRUE(TakeErrors().empty());
        ASSERT_EQ(script.Questions().size(), 1u);
        EXPECT_NE(script.Questions()[0].find("\"taken.png\" already exists"), std::string::npos) << script.Questions()[0];
        if (std::string(answer) == "Cancel") {
            EXPECT_EQ(Content(path), "old");
        } else {
            QImage img;
            ASSERT_TRUE(img.load(QString::fromStdString(path), "PNG"));
            EXPECT_EQ(WrongPixels(img, 3), 0);
        }
        // One file after either answer: a refused or finished save leaves no temporary file beside
        // the real one.
        EXPECT_EQ(FilesIn(out).size(), 1u);
    }
}

TEST(SaveFrames, WithTheFileGoneTheSampledPicturesAreSavedAndTheUserIsTold)
{
    const std::string video = CaptureLargeClip("gone");
    // Removed after the capture, so the pictures are still in memory but the full frames can no
    // longer be decoded. The save has to fall back on the 350 x 315 samples.
    fs::remove(video);
    const std::string out = FreshDir("gone_out");
    DialogScript script({{DialogAnswer::File, out}});
    PressKey(frm_main->lbAVI, Qt::Key_S, true, true);
    EXPECT_EQ(script.Used(), 1);
    EXPECT_TRUE(TakeErrors().empty());
    const std::string notice = TakeNotice();
    EXPECT_NE(notice.find("\"clip.avi\" cannot be read again"), std::string::npos) << notice;
    EXPECT_NE(notice.find("350 x 315"), std::string::npos) << notice;
    ASSERT_EQ(FilesIn(out).size(), 7u);
    for (int i = 0; i < 7; ++i) {
        QImage img;
        ASSERT_TRUE(img.load(QString::fromStdString(out + "/" + Name(3 * i)), "PNG"));
        ASSERT_EQ(img.size(), QSize(350, 315));
        // Compares each third pixel in both directions with the picture in memory. Canvas pixels
        // hold red in the lowest byte while QRgb holds it in the third, so the channels are taken
        // apart and put together again, and the mask drops the alpha byte.
        int wrong = 0;
        for (int y = 0; y < 315; y += 3)
            for (int x = 0; x < 350; x += 3)
                if ((img.pixel(x, y) & 0xFFFFFF) != static_cast<QRgb>(qRgb(frames[i]->Canvas()->Pixel(x, y) & 0xFF,
                                                                            (frames[i]->Canvas()->Pixel(x, y) >> 8) & 0xFF,
                                                                            (frames[i]->Canvas()->Pixel(x, y) >> 16) & 0xFF) & 0xFFFFFF))
                    ++wrong;
        EXPECT_EQ(wrong, 0) << Name(3 * i);
    }
}

// One answer to the "already exists" question and the result it must give. A frame's file that is
// in neither set must have been written as a PNG, and questions is how many times the user is
// asked.
struct ExistingCase {
    const char* name;
    const char* answer;
    std::set<std::string> old;        // files still as they were
    std::set<std::string> missing;    // files not written
    int questions;
};

TEST(SaveFrames, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo)
{
    CaptureLargeClip("existing");
    // Files for frames 3 and 12 exist beforehand. Skip and Replace settle one file each, so there
    // are two questions; Replace All settles both with one. Cancel comes at frame 3, when frame 0
    // is already written, so 6, 9, 15 and 18 never appear.
    const ExistingCase cases[] = {
        {"skip", "Skip", {Name(3), Name(12)}, {}, 2},
        {"replace", "Replace", {}, {}, 2},
        {"replace_all", "Replace All", {}, {}, 1},
        {"cancel", "Cancel", {Name(3), Name(12)}, {Name(6), Name(9), Name(15), Name(18)}, 1},
    };
    for (const ExistingCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = FreshDir(std::string("existing_") + c.name);
        for (const std::string& f : {Name(3), Name(12)})
            std::ofstream(out + "/" + f) << "old";
        // One message answer is queued for each question the case expects, after the menu item and
        // the folder.
        std::vector<DialogAnswer> answers = {{DialogAnswer::Menu, "Save All Frames\u2026"}, {DialogAnswer::File, out}};
        for (int i = 0; i < c.questions; ++i)
            answers.push_back({DialogAnswer::Message, c.answer});
        DialogScript script(answers);
        RightClick(frm_main->lbAVI, ItemCentre(0));
        EXPECT_TRUE(TakeErrors().empty());
        ASSERT_EQ(static_cast<int>(script.Questions().size()), c.questions);
        EXPECT_NE(script.Questions()[0].find("\"" + Name(3) + "\" already exists"), std::string::npos) << script.Questions()[0];
        for (int i = 0; i < 7; ++i) {
            const std::string f = Name(3 * i);
            if (c.missing.count(f)) {
                EXPECT_FALSE(fs::exists(out + "/" + f)) << f;
            } else if (c.old.count(f)) {
                EXPECT_EQ(Content(out + "/" + f), "old") << f;
            } else {
                // The eight bytes that open a PNG file. None of them is zero, so the plain string
                // literal holds them in full.
                EXPECT_EQ(Content(out + "/" + f).substr(0, 8), "\x89PNG\r\n\x1a\n") << f;
            }
        }
        // In the cancel case 7 - 4 = 3 files remain: the new frame 0 and the old 3 and 12.
        EXPECT_EQ(FilesIn(out).size(), 7 - c.missing.size());
    }
}

// A folder nobody may write to, root included (where the file system lets us say so).
class ReadOnlyFolder {
public:
    // Read and search permission stay, so the folder can still be listed by the test. The mode is
    // changed before the immutable flag is set, because an immutable folder refuses a change of
    // mode.
    explicit ReadOnlyFolder(const std::string& path) : path_(path)
    {
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
        // Permission bits do not stop root, so for root the file system's immutable flag is tried
        // too. Where that fails, immutable_ stays false and Refuses reports what really holds.
        if (::geteuid() == 0)
            immutable_ = SetImmutable(true);
    }
    ~ReadOnlyFolder()
    {
        // The flag has to go first: while it is set the mode cannot be changed back, and a later
        // FreshDir could not remove the folder. It is cleared only where this object managed to
        // set it.
        if (immutable_)
            SetImmutable(false);
        fs::permissions(path_, fs::perms::owner_all);
    }
    // Finds out by creating a file rather than by reading the mode, since root or the file system
    // may let the write through. The probe is removed again, so the folder stays empty for the
    // test's own check.
    bool Refuses() const
    {
        const std::string probe = path_ + "/probe";
        const int fd = ::open(probe.c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd < 0)
            return true;
        ::close(fd);
        ::unlink(probe.c_str());
        return false;
    }

private:
    bool SetImmutable(bool on)
    {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            return false;
        // The present flags are read, one bit is changed and the result is written back, so the
        // folder's other flags survive. File systems without such flags fail at the first ioctl,
        // and the function returns false.
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }
    std::string path_;
    bool immutable_ = false;
};

TEST(SaveFrames, AReadOnlyFolderStopsTheSaveWithAMessageAndLeavesNothing)
{
    CaptureLargeClip("read_only");
    const std::string out = FreshDir("read_only_out");
    // Made after FreshDir, which has to create the folder, and alive until the test ends, when it
    // opens the folder again for later runs.
    ReadOnlyFolder guard(out);
    if (!guard.Refuses())
        GTEST_SKIP() << "this file system lets us write into a read-only folder";
    DialogScript script({{DialogAnswer::Menu, "Save All Frames\u2026"}, {DialogAnswer::File, out}});
    RightClick(frm_main->lbAVI, ItemCentre(0));
    const auto errors = TakeErrors();
    // One message for seven frames: the save stops at the first file that fails instead of
    // reporting each of them. The message names that first file, frame 0.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(out + "/" + Name(0)), std::string::npos) << errors[0];
    // The system words the refusal in two ways: "Permission denied" for the mode bits and
    // "Operation not permitted" for the immutable flag.
    const bool reason = errors[0].find("denied") != std::string::npos || errors[0].find("not permitted") != std::string::npos;
    EXPECT_TRUE(reason) << errors[0];
    EXPECT_TRUE(FilesIn(out).empty());
    EXPECT_EQ(frame_count, 7);   // the pictures stay
    EXPECT_FALSE(frm_progress != nullptr && frm_progress->Visible());
}

// ---- the capture's progress window and its messages ------------------------------------------

struct ProgressDelay {
    // The window at once, and its input at every picture: a small test video is sampled fast.
    explicit ProgressDelay(int ms) : was(progress_delay), interval(progress_input_interval)
    {
        // Both settings are globals shared by the tests of this process, so the old values are
        // kept at construction and put back by the destructor, even when an ASSERT leaves the test
        // early. The object must exist before the capture or save it is meant for.
        progress_delay = ms;
        progress_input_interval = 0;
    }
    ~ProgressDelay()
    {
        progress_delay = was;
        progress_input_interval = interval;
    }
    int was, interval;
};

std::string WriteVideo(const std::string& folder, const std::string& name, const avitest::AviOptions& o)
{
    const std::string path = FreshDir(folder) + "/" + name;
    avitest::WriteAviFile(path, o);
    return path;
}

TEST(CaptureProgress, CancelAfterKPicturesListsKAndSaysNothing)
{
    OpenVideo(WriteVideo("cancel", "long.avi", Video(500, 32, 24)));
    ProgressDelay now(0);
    // Cancels once the window has counted 3 pictures. The exact stopping point depends on when the
    // window is looked at, so the test reads it from the script and asks only for a value from 3
    // up to 200.
    DialogScript script({{DialogAnswer::ProgressCancel, "", 3}});
    Capture(1);
    ASSERT_EQ(script.Used(), 1) << "the progress window did not show";
    const int k = script.CancelledAt();
    EXPECT_GE(k, 3);
    EXPECT_LT(k, 201);
    EXPECT_EQ(frame_count, k);
    ASSERT_EQ(frm_main->lbAVI->Items()->Count(), k);
    // The list and the global frames array must agree after a cancel: item i refers to the same
    // object as frames[i], with no item left over for a picture not taken.
    for (int i = 0; i < k; ++i)
        EXPECT_EQ(frm_main->lbAVI->Items()->Objects(i), frames[i]);
    EXPECT_FALSE(frm_progress->Visible());
    EXPECT_EQ(TakeNotice(), "");
    EXPECT_TRUE(TakeErrors().empty());
}

// A capture at rate 1 whose progress window shows at once: `look` sees it, then Esc cancels.
// False where the window never showed.
bool CaptureAndEscape(const std::function<void()>& look)
{
    ProgressDelay now(0);
    bool sawWindow = false;
    // Capture does not return until the capture is over, so the window can be reached only from
    // inside it. The timer fires when the capture lets events through.
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (sawWindow || frm_progress == nullptr || !frm_progress->Visible())
            return;
        // Set before look and the key press, so a timeout that arrives while those handle events
        // returns at once, and the window is looked at and cancelled a single time.
        sawWindow = true;
        look();
        PressKey(frm_progress, Qt::Key_Escape, false, false);
    });
    timer.start();
    Capture(1);
    timer.stop();
    return sawWindow;
}

TEST(CaptureProgress, EscapeCancelsAndTheWindowShowsTheCount)
{
    OpenVideo(WriteVideo("escape", "long.avi", Video(300, 32, 24)));
    std::string label, caption;
    // The values are copied while the window is up and checked afterwards, when the capture has
    // ended. The -1 would show that the callback never filled it in.
    int max = -1;
    ASSERT_TRUE(CaptureAndEscape([&] {
        label = frm_progress->lbl_count->Caption();
        caption = frm_progress->Caption();
        max = frm_progress->pb_progress->Max();
    }));
    EXPECT_EQ(caption, "Getting frames");
    // The bar runs to what will be taken, not to what the video holds: 300 positions at rate 1,
    // cut to the store's 201.
    EXPECT_EQ(max, 201);
    EXPECT_EQ(label.rfind("Pictures taken: ", 0), 0u) << label;
    EXPECT_NE(label.find(" of 201"), std::string::npos) << label;
    EXPECT_LT(frame_count, 201);
    EXPECT_EQ(TakeNotice(), "");
}

// The progress window is a dialog of the main window, as the modal windows are: above it, never
// minimised away from it.
TEST(CaptureProgress, TheWindowIsADialogOfTheMainWindow)
{
    OpenVideo(WriteVideo("dialog", "long.avi", Video(300, 32, 24)));
    // Owner and modality are noted while the window is showing, because the link to the main
    // window is expected to be gone once the capture has closed it.
    QWindow* owner = nullptr;
    Qt::WindowModality modality = Qt::NonModal;
    ASSERT_TRUE(CaptureAndEscape([&] {
        if (QWindow* w = frm_progress->Widget()->windowHandle()) {
            owner = w->transientParent();
            modality = w->modality();
        }
    }));
    ASSERT_NE(frm_main->Widget()->windowHandle(), nullptr);
    EXPECT_EQ(owner, frm_main->Widget()->windowHandle());
    EXPECT_EQ(modality, Qt::ApplicationModal);
    ASSERT_NE(frm_progress->Widget()->windowHandle(), nullptr);
    EXPECT_EQ(frm_progress->Widget()->windowHandle()->transientParent(), nullptr);
    EXPECT_EQ(TakeNotice(), "");
}

TEST(CaptureMessages, TheStoreLimitIsSaid)
{
    OpenVideo(WriteVideo("limit", "five_hundred.avi", Video(500, 32, 24)));
    Capture(1);
    // Rate 1 offers 500 positions and the store holds 201, so the capture stops after frame 200
    // and the notice gives both numbers.
    EXPECT_EQ(frame_count, 201);
    const std::string notice = TakeNotice();
    EXPECT_NE(notice.find("\"five_hundred.avi\""), std::string::npos) << notice;
    EXPECT_NE(notice.find("201 of the 500 positions at rate 1"), std::string::npos) << notice;
    EXPECT_NE(notice.find("A larger rate covers more of the video."), std::string::npos) << notice;
    EXPECT_EQ(notice.find("decoded"), std::string::npos) << notice;
    // The rate that covers the whole video says nothing.
    Capture(3);
    // Rate 3 has positions 0, 3, ... 498, which is 167 and within the limit of 201, so there is
    // nothing to tell.
    EXPECT_EQ(frame_count, 167);
    EXPECT_EQ(TakeNotice(), "");
}

// A video whose frame `bad` is a chunk too short for a frame: it does not decode.
std::string VideoWithBadFrame(const std::string& folder, std::uint32_t frames, std::uint32_t bad)
{
    avitest::AviOptions o = Video(frames, 32, 24);
    avitest::AviImage image = avitest::BuildAvi(o);
    const avitest::AviChunk* chunk = image.Find("00db", static_cast<int>(bad));
    const avitest::AviChunk* idx1 = image.Find("idx1");
    EXPECT_TRUE(chunk != nullptr && idx1 != nullptr);
    if (chunk == nullptr || idx1 == nullptr)
        return {};
    // The chunk is cut to 10 bytes and a JUNK chunk fills the rest, so later chunks and their
    // index offsets stay where they were. With a size of 2304, the junk holds 2304 - 18 = 2286
    // bytes, and 10 + 8 + 2286 is 2304 again.
    const std::uint32_t size = chunk->size;
    avitest::PutLE32(image.bytes, chunk->offset + 4, 10);
    const std::size_t junk = chunk->offset + 8 + 10;
    image.bytes[junk] = 'J';
    image.bytes[junk + 1] = 'U';
    image.bytes[junk + 2] = 'N';
    image.bytes[junk + 3] = 'K';
    avitest::PutLE32(image.bytes, junk + 4, size - 18);
    // Only video chunks are indexed: entry `bad` is the frame's.
    const std::size_t entry = idx1->offset + 8 + 16 * static_cast<std::size_t>(bad);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image.bytes[entry]), 4), "00db");
    avitest::PutLE32(image.bytes, entry + 12, 10);
    const std::string path = FreshDir(folder) + "/damaged.avi";
    avitest::WriteBytes(path, image.bytes);
    return path;
}

TEST(CaptureMessages, FramesThatDoNotDecodeAndTheLimitAreSaidInOneMessage)
{
    OpenVideo(VideoWithBadFrame("bad_frame", 260, 5));
    Capture(1);
    ASSERT_EQ(frame_count, 201);
    // Some decoders may accept a short frame. The rest of the test has no meaning then, so it is
    // skipped instead of failed.
    if (frame_decoded[5])
        GTEST_SKIP() << "the decoder took the short frame";
    for (int i = 0; i < frame_count; ++i)
        EXPECT_EQ(frame_decoded[i], i != 5) << i;
    const std::string notice = TakeNotice();
    EXPECT_NE(notice.find("\"damaged.avi\""), std::string::npos) << notice;
    EXPECT_NE(notice.find("1 of the 201 frames taken could not be decoded, the first of them frame 5"), std::string::npos) << notice;
    EXPECT_NE(notice.find("201 of the 260 positions at rate 1"), std::string::npos) << notice;
    // TakeNotice hands a message over once, so an empty second call proves that the bad frame and
    // the limit were told together.
    EXPECT_EQ(TakeNotice(), "");   // one message
    EXPECT_EQ(FrameSourceText(5), "source frame 5, 00:00:00.200 (could not be decoded; the picture shows frame 4)");

    // Saving leaves the frame out and says so.
    const std::string out = FreshDir("bad_frame_out");
    DialogScript script({{DialogAnswer::Menu, "Save All Frames\u2026"}, {DialogAnswer::File, out}});
    RightClick(frm_main->lbAVI, ItemCentre(0));
    EXPECT_TRUE(TakeErrors().empty());
    // 201 pictures less the one that did not decode. The gap in the file numbers stays: no other
    // frame takes the name of frame 5.
    EXPECT_EQ(FilesIn(out).size(), 200u);
    EXPECT_FALSE(fs::exists(out + "/damaged_000005.png"));
    const std::string saved = TakeNotice();
    EXPECT_NE(saved.find("Frame 5 of \"damaged.avi\" was left out"), std::string::npos) << saved;

    // Its sample is not copied as if it were that frame.
    QApplication::clipboard()->setText("before");
    frm_main->lbAVI->SetItemIndex(5);
    PressKey(frm_main->lbAVI, Qt::Key_C, true, false);
    const auto errors = TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Frame 5 of \"damaged.avi\" could not be decoded"), std::string::npos) << errors[0];
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "before");
}

// At rate 3 over a frame of an inter codec that does not decode, the picture is of the latest
// frame before it that did, decoded on the way; the tool tip names that one, not the sample
// before.
TEST(CaptureMessages, AFrameNotDecodedNamesTheFrameItsPictureShows)
{
    if (!mcitest::HasEncoder("libvpx"))
        GTEST_SKIP() << "no libvpx encoder";
    const std::string path = FreshDir("inter_frame_damaged") + "/damaged.avi";
    mcitest::EncodeOptions o;
    o.encoder = "libvpx";
    o.frames = 24;
    // A gop of 100 is longer than the 24 frames, so no further key frame is due near the damaged
    // frame 9, and its neighbours are decoded one from the other.
    o.gop = 100;
    o.garbage_frames = {9};
    ASSERT_EQ(mcitest::EncodeAvi(path, o), "");
    OpenVideo(path);
    Capture(3);
    ASSERT_EQ(frame_count, 8);
    for (int i = 0; i < frame_count; ++i)
        EXPECT_EQ(frame_decoded[i], i != 3) << i;
    // Picture 3 is frame 9. Frames 7 and 8 are decoded on the way from 6 to 9, so the picture left
    // standing is frame 8, although the sample before it in the list is frame 6.
    EXPECT_EQ(FrameSourceText(3), "source frame 9, 00:00:00.360 (could not be decoded; the picture shows frame 8)");
    EXPECT_EQ(FrameSourceText(2), "source frame 6, 00:00:00.240");
    EXPECT_NE(TakeNotice().find("the first of them frame 9"), std::string::npos);
}

TEST(CaptureMessages, AVideoWithoutFramesSaysSo)
{
    // A normal video is opened first, so the empty one has to replace a loaded one. The second
    // open is done by hand because a refusal is a reason to skip here, while OpenVideo would count
    // it as a failure.
    OpenVideo(WriteVideo("no_frames_first", "some.avi", Video(4, 32, 24)));
    AnswerOpenDialog(WriteVideo("no_frames", "empty.avi", Video(0, 32, 24)));
    UserClick(frm_main->btn_open);
    PumpEvents(150);
    if (!TakeErrors().empty() || frm_main->mp1->Length() != 0)
        GTEST_SKIP() << "the player does not open a video without frames";
    Capture(1);
    EXPECT_EQ(frame_count, 0);
    EXPECT_EQ(TakeNotice(), "\"empty.avi\" holds no frame that can be shown.");
}

// ---- files coming in ---------------------------------------------------------------------------

void Drop(const std::string& path)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    QWidget* w = frm_main->Widget();
    const QPoint at(300, 300);
    // A drop counts only after the window has accepted the drag, so the enter event is sent and
    // checked first. Both events point to the local data object, which outlives them because
    // sendEvent returns when the event has been handled.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &drop);
    PumpEvents(150);
}

TEST(DroppedFiles, ADroppedFileOpensAsTheDialogWould)
{
    avitest::AviOptions o = Video(12, 48, 36);
    Drop(WriteVideo("drop", "dropped.avi", o));
    EXPECT_TRUE(TakeErrors().empty());
    ASSERT_EQ(frm_main->lbInfo->Items()->Count(), 8);
    EXPECT_EQ(frm_main->lbInfo->Items()->Strings(2), "Frames Count: 12");
    EXPECT_EQ(frm_main->lbInfo->Items()->Strings(6), "Single Frame Width: 48");
    // A video smaller than the display size is not enlarged: 48 wide stays 48.
    EXPECT_EQ(disp_width, 48);
    EXPECT_TRUE(frm_main->btn_frame->Enabled());

    // A file the dialog's open refuses gets the same message.
    const std::string bad = FreshDir("drop_bad") + "/not_a_video.avi";
    std::ofstream(bad, std::ios::binary) << "PK\x03\x04 an archive, not a video";
    // The same bad file goes through the dialog and then through a drop. Errors are taken after
    // each, so the two lists can be compared and must hold the same single message.
    AnswerOpenDialog(bad);
    UserClick(frm_main->btn_open);
    PumpEvents(150);
    const auto byDialog = TakeErrors();
    Drop(bad);
    const auto byDrop = TakeErrors();
    ASSERT_EQ(byDialog.size(), 1u);
    EXPECT_EQ(byDrop, byDialog);
}

TEST(RememberedFolder, TheOpenDialogStartsWhereTheLastFileWas)
{
    const std::string path = WriteVideo("remembered", "any.avi", Video(3, 32, 24));
    OpenVideo(path);
    // The program keeps the folder with a slash at the end, so the expected value needs one as
    // well.
    const std::string folder = fs::path(path).parent_path().string() + "/";
    EXPECT_EQ(frm_main->od1->InitialDir(), folder);
    TIniFile ini(UserConfigFileName("framorix.ini"));
    EXPECT_EQ(ini.ReadString("Open", "Folder", ""), folder);
    // The argument is what to use when no folder has been remembered; here one has, so it must be
    // ignored.
    EXPECT_EQ(LastOpenFolder("/elsewhere/"), folder);
    // The file lives in the run's own configuration folder.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    ASSERT_NE(xdg, nullptr);
    EXPECT_TRUE(fs::exists(std::string(xdg) + "/framorix/framorix.ini"));
}

} // namespace

namespace {

TEST(PreviewMenu, ThePictureCopiesAndSavesItsFrame)
{
    CaptureLargeClip("preview");
    frm_main->lbAVI->SetItemIndex(3);
    QApplication::clipboard()->clear();
    const std::string out = FreshDir("preview_out");
    std::vector<std::string> items;
    QImage byKey;
    // ShowModal does not return until the preview closes, so the steps are set on a timer
    // beforehand and run inside the modal loop. Without the Close at their end the test would
    // hang.
    QTimer::singleShot(100, [&] {
        {
            DialogScript script({{DialogAnswer::Menu, "Copy Frame"}});
            RightClick(frm_prev->sb_prev, Point(40, 40));
            items = script.MenuItems();
        }
        // Holds the picture that the menu's Copy Frame put on the clipboard, which is frame 9 for
        // item 3. The clipboard is then cleared, so the frame 12 checked at the end must come from
        // the Ctrl+C that follows.
        byKey = QApplication::clipboard()->image();
        QApplication::clipboard()->clear();
        frm_prev->btn_nextClick(frm_prev->btn_next);   // frame 12 now
        PressKey(frm_prev, Qt::Key_C, true, false);
        DialogScript save({{DialogAnswer::File, out + "/from_preview.png"}});
        PressKey(frm_prev, Qt::Key_S, true, false);
        frm_prev->Close();
    });
    frm_prev->ShowModal();
    EXPECT_TRUE(TakeErrors().empty());
    // Fatal, as the next line reads the fourth item.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[3], "Video Pixels|V|1");
    EXPECT_EQ(byKey.size(), QSize(400, 360));
    EXPECT_EQ(WrongPixels(byKey, 9), 0);
    const QImage copied = QApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), QSize(400, 360));
    EXPECT_EQ(WrongPixels(copied, 12), 0);
    QImage saved;
    ASSERT_TRUE(saved.load(QString::fromStdString(out + "/from_preview.png"), "PNG"));
    EXPECT_EQ(WrongPixels(saved, 12), 0);
}

TEST(SaveProgress, SavingManyFramesCanBeCancelledKeepingWhatWasWritten)
{
    OpenVideo(WriteVideo("save_cancel", "clip.avi", Video(120, 64, 48)));
    Capture(1);
    ASSERT_EQ(frame_count, 120);
    const std::string out = FreshDir("save_cancel_out");
    // Made after the capture, so the short delay applies to the save's progress window alone. The
    // 120 frames stay below the store's limit of 201, so the capture has no message to give.
    ProgressDelay now(0);
    DialogScript script({{DialogAnswer::Menu, "Save All Frames\u2026"}, {DialogAnswer::File, out},
                         {DialogAnswer::ProgressCancel, "", 5}});
    RightClick(frm_main->lbAVI, ItemCentre(0));
    ASSERT_EQ(script.Used(), 3) << "the progress window did not show";
    const int k = script.CancelledAt();
    EXPECT_GE(k, 5);
    EXPECT_LT(k, 120);
    // Exactly k files, with the names of frames 0 to k - 1: a cancel neither removes finished
    // files nor leaves a half-written one. At rate 1 the index and the frame number are the same.
    EXPECT_EQ(static_cast<int>(FilesIn(out).size()), k);
    for (int i = 0; i < k; ++i)
        EXPECT_TRUE(fs::exists(out + "/" + Name(i))) << i;
    EXPECT_FALSE(frm_progress->Visible());
    EXPECT_EQ(frame_count, 120);
}

} // namespace

namespace {

TEST(RememberedFolder, BeforeAnyFileTheDialogStartsWhereTheSampleIs)
{
    const std::string prefix = FreshDir("installed");
    fs::create_directories(prefix + "/bin");
    fs::create_directories(prefix + "/share/framorix");
    // Without the sample in the data folder, the program's own folder (a build tree).
    EXPECT_EQ(SampleFolder(prefix + "/bin/"), prefix + "/bin/");
    std::ofstream(prefix + "/share/framorix/sample.avi") << "x";
    EXPECT_EQ(SampleFolder(prefix + "/bin/"), prefix + "/share/framorix/");
    // From a program folder other than bin the result is that folder itself, even though
    // share/framorix with a sample lies right below it.
    EXPECT_EQ(SampleFolder(prefix + "/"), prefix + "/");
}

} // namespace

namespace {

// The real files that hold only their headers: opened without a word, a capture says so.
TEST(CaptureMessages, HeaderOnlyCorpusFilesSayTheyHoldNoFrame)
{
    const std::string dir = FRAMORIX_CORPUS_DIR;
    if (dir.empty() || !fs::is_directory(dir))
        GTEST_SKIP() << "the AVI corpus (../shared/corpus/avi) is not here";
    int checked = 0;
    for (const char* name : {"mjpeg_canon_pcm_headeronly.avi", "mjpeg_pentax_kx_pcm_headeronly_odml_indx.avi"}) {
        SCOPED_TRACE(name);
        const std::string path = dir + "/" + name;
        if (!fs::exists(path))
            continue;
        // Opened by hand, since OpenVideo would fail the test when a file is refused, and a
        // refusal is an accepted outcome here.
        AnswerOpenDialog(path);
        UserClick(frm_main->btn_open);
        PumpEvents(150);
        if (!TakeErrors().empty())
            continue;   // refused at open: the user was told there
        Capture(1);
        // Drops the errors the capture may have raised, so they do not reach a later check. The
        // test is about the notice alone.
        TakeErrors();
        EXPECT_EQ(TakeNotice(), "\"" + std::string(name) + "\" holds no frame that can be shown.");
        ++checked;
    }
    // With both files absent or refused nothing was checked, so the test reports a skip rather
    // than a pass.
    if (checked == 0)
        GTEST_SKIP() << "neither header-only file opens here";
}

} // namespace

namespace {

TEST(CopyFrames, AFileChangedSinceTheCaptureGivesTheSampledPictureAndSaysWhy)
{
    const std::string video = CaptureLargeClip("changed");
    {
        // The inner block closes the stream, so the added bytes are in the file before the copy
        // looks at it. The frames themselves are untouched, which makes the change of the file the
        // reason to be named, not damage.
        std::ofstream grow(video, std::ios::binary | std::ios::app);
        grow << "more bytes than before";
    }
    frm_main->lbAVI->SetItemIndex(3);
    PressKey(frm_main->lbAVI, Qt::Key_C, true, false);
    EXPECT_TRUE(TakeErrors().empty());
    const std::string notice = TakeNotice();
    EXPECT_NE(notice.find("\"clip.avi\" cannot be read again (it has changed since the frames were taken)"), std::string::npos)
        << notice;
    const QImage img = QApplication::clipboard()->image();
    ASSERT_EQ(img.size(), QSize(350, 315));
    // The sample is scaled down, so it is not compared pixel by pixel. The colour at its centre
    // gives the frame number instead: item 3 at rate 3 is frame 9.
    EXPECT_EQ(avitest::FrameNumberFromColour(avitest::Rgb{static_cast<std::uint8_t>(qRed(img.pixel(175, 157))),
                                                          static_cast<std::uint8_t>(qGreen(img.pixel(175, 157))),
                                                          static_cast<std::uint8_t>(qBlue(img.pixel(175, 157)))}),
              9);
}

} // namespace
