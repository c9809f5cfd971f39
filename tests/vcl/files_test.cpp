// PNG pictures and picture files, the clipboard, settings files, menus and shortcuts, the
// progress bar.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "vcl/clipbrd.h"
#include "vcl/forms.h"
#include "vcl/graphics.h"
#include "vcl/inifiles.h"
#include "vcl/menus.h"
#include "vcl/pngimage.h"
#include "vcl/progressbar.h"
#include "vcl/stdctrls.h"

namespace fs = std::filesystem;

namespace {

// Gives a test an empty folder of its own. The process id keeps parallel runs apart, and removing
// the folder first clears what an earlier use of the same name left, so tests may count the files
// in it.
std::string Folder(const std::string& name)
{
    const fs::path dir = fs::temp_directory_path() / ("framorix-vcl-files-" + std::to_string(::getpid())) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

// A picture where every pixel differs from its neighbours.
void Paint(TBitmap& b, int w, int h)
{
    b.SetSize(w, h);
    b.SetPixelFormat(pf24bit);
    // Each channel wraps at 256, and TColor has red in its low byte: pixel (5, 7) gets red 185,
    // green 77, blue 12.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.Canvas()->SetPixel(x, y, static_cast<TColor>(((x * 37) & 0xFF) | (((y * 11) & 0xFF) << 8) | (((x + y) & 0xFF) << 16)));
}

// Counts the pixels that differ after copying the graphic into a bitmap. Different sizes give -1,
// so comparing the result with 0 checks size and content together.
int Differences(TGraphic* g, TBitmap& want)
{
    TBitmap got;
    got.Assign(g);
    if (got.Width() != want.Width() || got.Height() != want.Height())
        return -1;
    int wrong = 0;
    for (int y = 0; y < want.Height(); ++y)
        for (int x = 0; x < want.Width(); ++x)
            if (got.Canvas()->Pixel(x, y) != want.Canvas()->Pixel(x, y))
                ++wrong;
    return wrong;
}

// Reads up to n bytes. A shorter file gives a shorter string and one that cannot be opened an
// empty string, so a comparison fails without reading past the data.
std::string Head(const std::string& path, std::size_t n)
{
    std::ifstream in(path, std::ios::binary);
    std::string s(n, '\0');
    in.read(s.data(), static_cast<std::streamsize>(n));
    s.resize(static_cast<std::size_t>(in.gcount()));
    return s;
}

TEST(PngFiles, ABitmapSavedAsPngReadsBackPixelForPixel)
{
    const std::string dir = Folder("png");
    TBitmap source;
    Paint(source, 61, 47);
    TPicture picture;
    picture.Assign(&source);
    // The capital extension is deliberate input: the format has to be chosen without regard to
    // case.
    picture.SaveToFile(dir + "/frame.PNG");
    EXPECT_EQ(Head(dir + "/frame.PNG", 8), "\x89PNG\r\n\x1a\n");
    // The picture itself stays a bitmap.
    EXPECT_NE(dynamic_cast<TBitmap*>(picture.Graphic()), nullptr);

    TPicture loaded;
    loaded.LoadFromFile(dir + "/frame.PNG");
    // The loaded graphic's class shows that the file was read as PNG and not merely as some
    // picture.
    ASSERT_NE(dynamic_cast<TPngImage*>(loaded.Graphic()), nullptr);
    EXPECT_EQ(loaded.Width(), 61);
    EXPECT_EQ(loaded.Height(), 47);
    EXPECT_EQ(Differences(loaded.Graphic(), source), 0);

    // A bitmap file by its extension, too.
    picture.SaveToFile(dir + "/frame.bmp");
    EXPECT_EQ(Head(dir + "/frame.bmp", 2), "BM");
    QImage decoded(QString::fromStdString(dir + "/frame.PNG"));
    EXPECT_FALSE(decoded.hasAlphaChannel());
    // QRgb has red in the high byte, the reverse of TColor, so the expected value is built anew:
    // 185, 77, 12 make 0xB94D0C. The mask drops alpha.
    EXPECT_EQ(decoded.pixel(5, 7) & 0xFFFFFF, static_cast<QRgb>(((5 * 37) << 16) | ((7 * 11) << 8) | 12));
}

// Each result is decoded twice, by Qt and by TPngImage itself, so an error that writer and reader
// share would still show.
TEST(PngFiles, EveryCompressionLevelReadsBackPixelForPixel)
{
    // Odd sizes: rows that do not fill a word, a single pixel, a single row and column.
    const int sizes[][2] = {{1, 1}, {3, 5}, {97, 13}, {1, 40}, {40, 1}, {320, 240}};
    for (const int level : {-1, 0, 1, 4, 12}) {
        for (const auto& size : sizes) {
            SCOPED_TRACE(std::to_string(level) + " " + std::to_string(size[0]) + "x" + std::to_string(size[1]));
            TBitmap source;
            Paint(source, size[0], size[1]);
            TPngImage png;
            png.SetCompressionLevel(level);
            png.Assign(&source);
            TMemoryStream data;
            png.SaveToStream(&data);
            // Stops here on a short result, since the next line reads eight bytes from the buffer.
            ASSERT_GT(data.Size(), 8);
            EXPECT_EQ(std::string(static_cast<const char*>(data.Memory()), 8), "\x89PNG\r\n\x1a\n");
            const QImage decoded = QImage::fromData(static_cast<const uchar*>(data.Memory()), static_cast<int>(data.Size()), "PNG");
            ASSERT_FALSE(decoded.isNull());
            EXPECT_FALSE(decoded.hasAlphaChannel());
            TPngImage back;
            // Saving leaves the position behind the written data; reading has to start at the
            // front.
            data.SetPosition(0);
            back.LoadFromStream(&data);
            EXPECT_EQ(Differences(&back, source), 0);
        }
    }
    TPngImage png;
    // Levels outside the range are held at its ends, -1 and 12.
    png.SetCompressionLevel(40);
    EXPECT_EQ(png.CompressionLevel(), 12);
    png.SetCompressionLevel(-7);
    EXPECT_EQ(png.CompressionLevel(), -1);
}

TEST(PngFiles, DamagedDataIsRefusedAndChangesNothing)
{
    TBitmap source;
    Paint(source, 8, 8);
    TPngImage png;
    png.Assign(&source);
    TMemoryStream junk;
    // The signature is right, so the refusal has to come from what follows it. The 26 bytes are 8
    // of signature, 17 of text and the literal's closing zero.
    junk.WriteBuffer("\x89PNG\r\n\x1a\n but then nothing", 26);
    junk.SetPosition(0);
    EXPECT_THROW(png.LoadFromStream(&junk), EInvalidGraphic);
    // The picture loaded before the failure must still be there, pixel for pixel.
    EXPECT_EQ(Differences(&png, source), 0);
}

TEST(PngFiles, SavingReplacesTheFileWholeOrNotAtAll)
{
    const std::string dir = Folder("replace");
    const std::string path = dir + "/frame.png";
    // The old file is far longer than the new PNG, so bytes left over from it would show in the
    // size. The temporary stream closes at the end of this statement, before the save.
    std::ofstream(path) << std::string(100000, 'x');
    TBitmap source;
    Paint(source, 10, 10);
    TPngImage png;
    png.Assign(&source);
    png.SaveToFile(path);
    EXPECT_LT(fs::file_size(path), 100000u);
    EXPECT_EQ(Head(path, 4), "\x89PNG");
    // One entry in the folder means that no helper file stays behind; the same count is taken
    // again after the failed save.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    // A folder that is not there: the message names the file and the reason.
    const std::string nowhere = dir + "/missing/frame.png";
    try {
        png.SaveToFile(nowhere);
        ADD_FAILURE() << "saving into a missing folder succeeded";
    } catch (const EFCreateError& e) {
        EXPECT_NE(std::string(e.what()).find(nowhere), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("No such file"), std::string::npos) << e.what();
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST(Clipboard, PicturesGoOnAsPngAndBmpAndTextAsText)
{
    TBitmap source;
    Paint(source, 20, 12);
    Clipboard()->Assign(&source);
    // Qt owns this object and may drop it when the clipboard changes, so it is used up before the
    // text is set below.
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    for (const char* format : {"image/png", "image/bmp"}) {
        SCOPED_TRACE(format);
        QImage img;
        ASSERT_TRUE(img.loadFromData(data->data(format)));
        ASSERT_EQ(img.size(), QSize(20, 12));
        // Pixel (3, 4) is red 111, green 44, blue 7, in QRgb order.
        EXPECT_EQ(img.pixel(3, 4) & 0xFFFFFF, static_cast<QRgb>(((3 * 37) << 16) | ((4 * 11) << 8) | 7));
    }
    EXPECT_TRUE(Clipboard()->HasPicture());
    // Text takes the picture's place, so HasPicture turns false afterwards.
    Clipboard()->SetAsText("eight\nlines");
    EXPECT_EQ(Clipboard()->AsText(), "eight\nlines");
    EXPECT_FALSE(Clipboard()->HasPicture());
    TBitmap empty;
    EXPECT_THROW(Clipboard()->Assign(&empty), EInvalidGraphic);
}

TEST(IniFiles, ValuesLastBetweenObjectsInTheUsersConfigurationFolder)
{
    const std::string dir = Folder("config");
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    EXPECT_EQ(UserConfigFileName("framorix.ini"), dir + "/framorix/framorix.ini");
    // A relative XDG_CONFIG_HOME is ignored, and the path falls back to .config under HOME. Both
    // variables stay changed for the rest of the process.
    setenv("XDG_CONFIG_HOME", "relative/path", 1);
    setenv("HOME", dir.c_str(), 1);
    EXPECT_EQ(UserConfigFileName("framorix.ini"), dir + "/.config/framorix/framorix.ini");
    {
        // This object is gone before the next one opens the file, so the values read later can
        // only come from disk.
        TIniFile ini(dir + "/framorix/framorix.ini");
        EXPECT_FALSE(ini.ValueExists("Open", "Folder"));
        EXPECT_EQ(ini.ReadString("Open", "Folder", "none"), "none");
        ini.WriteString("Open", "Folder", "/videos/with space/");
        ini.WriteInteger("Save", "Count", -42);
        EXPECT_TRUE(ini.UpdateFile());
    }
    EXPECT_TRUE(fs::exists(dir + "/framorix/framorix.ini"));
    TIniFile again(dir + "/framorix/framorix.ini");
    EXPECT_EQ(again.ReadString("Open", "Folder", ""), "/videos/with space/");
    EXPECT_EQ(again.ReadInteger("Save", "Count", 0), -42);
    // The stored text is a path and not a number, so the caller's default comes back.
    EXPECT_EQ(again.ReadInteger("Open", "Folder", 7), 7);
}

// Writing what the file holds already leaves the file as it is; a change replaces it.
TEST(IniFiles, AValueTheFileHoldsIsNotWrittenAgain)
{
    const std::string path = Folder("config-same") + "/framorix.ini";
    // Each call uses a new object, so it has to learn from the file itself whether the values are
    // already there.
    auto write = [&path](const std::string& folder) {
        TIniFile ini(path);
        ini.WriteString("Open", "Folder", folder);
        ini.WriteInteger("Save", "Count", 3);
        return ini.UpdateFile();
    };
    ASSERT_TRUE(write("/videos/"));
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    EXPECT_TRUE(write("/videos/"));
    struct stat same {};
    ASSERT_EQ(::stat(path.c_str(), &same), 0);
    // A file put in place of the old one has another inode, and one rewritten in place has a new
    // time. Both unchanged means it was not touched.
    EXPECT_EQ(same.st_ino, before.st_ino);
    EXPECT_EQ(same.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_TRUE(write("/other/"));
    struct stat changed {};
    ASSERT_EQ(::stat(path.c_str(), &changed), 0);
    // The first inode is still in use while the replacement is being written, so the new file
    // cannot share its number.
    EXPECT_NE(changed.st_ino, before.st_ino);
    EXPECT_EQ(TIniFile(path).ReadString("Open", "Folder", ""), "/other/");
    EXPECT_EQ(TIniFile(path).ReadInteger("Save", "Count", 0), 3);
}

struct ShortCutCase {
    TShortCut sc;
    const char* text;
};

TEST(Menus, ShortCutsAndTheirTexts)
{
    const ShortCutCase cases[] = {
        {ShortCut('C', TShiftState{ssCtrl}), "Ctrl+C"},
        {ShortCut('S', TShiftState{ssCtrl, ssShift}), "Ctrl+Shift+S"},
        {ShortCut(0x70, TShiftState{}), "F1"},
        {ShortCut('4', TShiftState{ssAlt}), "Alt+4"},
    };
    // Every case is checked in both directions, from shortcut to text and back.
    for (const ShortCutCase& c : cases) {
        EXPECT_EQ(ShortCutToText(c.sc), c.text);
        EXPECT_EQ(TextToShortCut(c.text), c.sc) << c.text;
    }
    // No shortcut gives an empty text, and a text that names no key gives scNone.
    EXPECT_EQ(ShortCutToText(scNone), "");
    EXPECT_EQ(TextToShortCut("no such key"), scNone);
}

TEST(Menus, ShortCutsWorkWhereTheMenuIsAttachedOnly)
{
    TForm form(nullptr);
    form.InitializeFormFromText("object f: TForm\n  ClientWidth = 200\n  ClientHeight = 100\nend\n");
    auto* list = new TListBox(&form);
    list->SetParent(&form);
    auto* other = new TListBox(&form);
    other->SetParent(&form);
    TPopupMenu menu(nullptr);
    int copies = 0, popups = 0;
    auto* copy = new TMenuItem(&menu);
    copy->SetCaption("&Copy");
    copy->SetShortCut(ShortCut('C', TShiftState{ssCtrl}));
    copy->SetOnClick([&](TObject*) { ++copies; });
    menu.Items()->Add(copy);
    auto* hidden = new TMenuItem(&menu);
    // Hidden items keep their shortcut but must not answer to it, as the lookup below expects.
    hidden->SetShortCut(ShortCut('H', TShiftState{ssCtrl}));
    hidden->SetVisible(false);
    menu.Items()->Add(hidden);
    menu.SetOnPopup([&](TObject*) { ++popups; });
    menu.AttachTo(list);
    // The caption is found without the "&" that marks its access key.
    EXPECT_EQ(menu.Items()->Find("Copy"), copy);
    EXPECT_EQ(menu.FindShortCut(ShortCut('H', TShiftState{ssCtrl})), nullptr);

    auto press = [](TWinControl* c, int key, Qt::KeyboardModifiers m) {
        QKeyEvent e(QEvent::KeyPress, key, m);
        // sendEvent delivers at once, so the counters can be checked right after a press.
        QApplication::sendEvent(c->Widget(), &e);
        return e.isAccepted();
    };
    press(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(copies, 1);
    // The shortcut runs the popup handler too, which lets a menu update its items before one of
    // them is chosen.
    EXPECT_EQ(popups, 1);
    EXPECT_TRUE(menu.PopupByKeyboard());
    EXPECT_EQ(menu.PopupComponent(), list);
    // Neither the bare key on the right list nor the full shortcut on the other list may reach the
    // item, so the count stays at 1.
    press(list, Qt::Key_C, Qt::NoModifier);
    press(other, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(copies, 1);
    // A disabled item ignores its shortcut even where the menu is attached.
    copy->SetEnabled(false);
    menu.SetOnPopup(nullptr);
    press(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(copies, 1);
    // An item that goes leaves its menu.
    delete hidden;
    EXPECT_EQ(menu.Items()->Count(), 1);
}

TEST(ProgressBars, PositionStaysWithinMinAndMax)
{
    TProgressBar bar(nullptr);
    EXPECT_EQ(bar.Min(), 0);
    EXPECT_EQ(bar.Max(), 100);
    bar.SetMax(34);
    bar.SetPosition(50);
    // 50 lies above the new maximum and is held at 34; -1 is held at 0 in the same way.
    EXPECT_EQ(bar.Position(), 34);
    bar.SetPosition(-1);
    EXPECT_EQ(bar.Position(), 0);
    bar.SetStep(5);
    bar.StepIt();
    bar.StepBy(3);
    // From 0, StepIt adds the step of 5 and StepBy adds 3.
    EXPECT_EQ(bar.Position(), 8);
    bar.SetMin(20);
    // Raising the minimum to 20 lifts the position from 8 along with it.
    EXPECT_EQ(bar.Position(), 20);
    bar.SetMax(10);
    // A maximum below the minimum is not taken as given: asking for 10 yields 20.
    EXPECT_EQ(bar.Max(), 20);
}

} // namespace
