// The thumbnail mode: the picture's size limit, which frame stands for the video, what an
// unreadable file or a wrong call leaves behind, and that it runs with no display, no toolkit
// and no home folder.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "a_thumb/a_thumb.h"
#include "mci/key_frame.h"
#include "mci/media_device.h"
#include "tests/support/avi_writer.h"
#include "tests/support/media_writer.h"

namespace fs = std::filesystem;

namespace {

class Thumbnail : public ::testing::Test {
protected:
    static void SetUpTestSuite() { mci::SetUpMediaLibraries(); }

    void SetUp() override
    {
        dir_ = fs::temp_directory_path() /
               ("framorix-thumb-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    // Runs the mode in this process as main() would; the exit code, with stderr in *err.
    static int Run(std::vector<std::string> args, std::string* err = nullptr)
    {
        args.insert(args.begin(), "framorix");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::ostringstream e;
        const int code = RunThumbnail(static_cast<int>(args.size()), argv.data(), e);
        if (err) *err = e.str();
        return code;
    }

    // Folder entries besides the ones named: a passing file left behind shows here.
    std::vector<std::string> Others(const std::vector<std::string>& known) const
    {
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(dir_)) {
            const std::string n = e.path().filename().string();
            bool k = false;
            for (const auto& s : known) k = k || n == s;
            if (!k) left.push_back(n);
        }
        return left;
    }

    fs::path dir_;
};

// Frames before `black_until` are black, the rest the writer's numbered pictures.
std::string WriteAvi(const std::string& path, std::uint32_t w, std::uint32_t h, std::uint32_t frames,
                     std::uint32_t black_until = 0)
{
    avitest::AviOptions o;
    o.width = w;
    o.height = h;
    o.frames = frames;
    o.painter = [black_until](std::uint32_t n, std::uint32_t pw, std::uint32_t ph, std::uint8_t* rgb) {
        const std::vector<std::uint8_t> p = avitest::RenderFrame(n, pw, ph);
        for (std::size_t i = 0; i < p.size(); ++i) rgb[i] = n < black_until ? 0 : p[i];
    };
    avitest::WriteAviFile(path, o);
    return path;
}

// The frame number a picture shows, read from its centre.
int FrameShown(const QImage& p)
{
    const QRgb c = p.pixel(p.width() / 2, p.height() / 2);
    return avitest::FrameNumberFromColour({static_cast<std::uint8_t>(qRed(c)), static_cast<std::uint8_t>(qGreen(c)),
                                           static_cast<std::uint8_t>(qBlue(c))});
}

TEST_F(Thumbnail, AtMostSideBySideWithTheAspectKeptAndNeverEnlarged)
{
    struct Case {
        std::uint32_t w, h;
        std::string side;
        int want_w, want_h;
    };
    const Case cases[] = {
        {640, 360, "256", 256, 144},
        {100, 400, "128", 32, 128},
        {64, 48, "256", 64, 48},     // smaller than the limit: as it is
        {640, 480, "1", 1, 1},
        {300, 2, "100", 100, 1},     // a side never rounds to nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " -s " + c.side);
        const std::string in = WriteAvi(Path("in.avi"), c.w, c.h, 10);
        std::string err;
        ASSERT_EQ(Run({"--thumbnail", "-s", c.side, in, Path("out.png")}, &err), 0) << err;
        const QImage p(QString::fromStdString(Path("out.png")), "PNG");
        ASSERT_FALSE(p.isNull());
        EXPECT_EQ(p.width(), c.want_w);
        EXPECT_EQ(p.height(), c.want_h);
        EXPECT_TRUE(err.empty()) << err;
        EXPECT_TRUE(Others({"in.avi", "out.png"}).empty());
    }
    // The long form and the size glued on say the same.
    const std::string in = WriteAvi(Path("in.avi"), 640, 360, 10);
    for (const std::vector<std::string>& form : {std::vector<std::string>{"--size", "64"}, {"--size=64"}, {"-s64"}}) {
        std::vector<std::string> args = form;
        args.insert(args.begin(), "--thumbnail");
        args.push_back(in);
        args.push_back(Path("out.png"));
        ASSERT_EQ(Run(args), 0) << form.front();
        EXPECT_EQ(QImage(QString::fromStdString(Path("out.png"))).width(), 64) << form.front();
    }
}

TEST_F(Thumbnail, AVideoThatStartsBlackGivesTheFirstFrameThatIsNot)
{
    // 50 frames at 25 fps, every one a key frame: a tenth is frame 5, the first half ends at 25.
    struct Case {
        std::uint32_t black_until;
        int want_frame;   // -1: a black picture
    };
    const Case cases[] = {
        {0, 5},      // nothing black: the frame at a tenth
        {20, 20},    // black to frame 19: the first key frame after it that is not
        {40, -1},    // black beyond the first half: the frame at a tenth, black as it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.black_until);
        const std::string in = WriteAvi(Path("in.avi"), 64, 48, 50, c.black_until);
        ASSERT_EQ(Run({"--thumbnail", "-s", "64", in, Path("out.png")}), 0);
        const QImage p(QString::fromStdString(Path("out.png")));
        ASSERT_FALSE(p.isNull());
        if (c.want_frame >= 0) {
            EXPECT_EQ(FrameShown(p), c.want_frame);
            // The whole picture, corners and all.
            EXPECT_EQ(p.pixel(0, 0), qRgb(255, 255, 255));
            EXPECT_EQ(p.pixel(63, 47), qRgb(0, 0, 0));
        } else {
            EXPECT_EQ(p.pixel(32, 24), qRgb(0, 0, 0));
            EXPECT_EQ(p.pixel(0, 0), qRgb(0, 0, 0));
        }
        mci::KeyFramePicture kf;
        ASSERT_EQ(mci::RepresentativeKeyFrame(in, 64, &kf), mci::DeviceError::None);
        EXPECT_DOUBLE_EQ(kf.seconds, (c.want_frame >= 0 ? c.want_frame : 5) / 25.0);
        EXPECT_EQ(kf.deviation < mci::kUniformDeviation, c.want_frame < 0) << kf.deviation;
    }
}

TEST_F(Thumbnail, TheKeyFrameNearestATenthOnEitherSide)
{
    if (!avitest::HasMediaEncoder("libx264")) GTEST_SKIP() << "this FFmpeg has no libx264";
    // A key frame every 8: at 140 frames a tenth is frame 14, nearer the key frame 16 than 8; at
    // 110 frames it is frame 11, nearer 8.
    struct Case {
        const char* name;
        const char* format;
        bool cues;
        int frames;
        int want_frame;
    };
    const Case cases[] = {
        {"in.mp4", "mp4", true, 140, 16},
        {"in.mkv", "matroska", true, 140, 16},
        {"before.mp4", "mp4", true, 110, 8},
        {"before.mkv", "matroska", true, 110, 8},
        // Written as a live stream: no cues and no running time, so the first key frame.
        {"live.mkv", "matroska", false, 140, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        avitest::MediaOptions o;
        o.format = c.format;
        o.width = 160;
        o.height = 120;
        o.frames = c.frames;
        o.gop = 8;
        o.max_b_frames = 2;
        o.cues = c.cues;
        const std::string in = Path(c.name);
        ASSERT_EQ(avitest::WriteMediaFile(in, o), "");
        mci::KeyFramePicture kf;
        ASSERT_EQ(mci::RepresentativeKeyFrame(in, 160, &kf), mci::DeviceError::None);
        EXPECT_NEAR(kf.seconds, c.want_frame / 25.0, 0.001);
        EXPECT_EQ(FrameShown(kf.picture), c.want_frame);
    }
}

TEST_F(Thumbnail, AFileItCannotReadLeavesNoPictureAndExitsWithOne)
{
    std::ofstream(Path("empty.avi")).close();
    std::ofstream(Path("text.mp4")) << "not a video at all, only words\n";
    fs::create_directories(dir_ / "folder.avi");
    const std::string good = WriteAvi(Path("good.avi"), 64, 48, 10);
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {Path("missing.avi"), Path("out.png")},
        {Path("empty.avi"), Path("out.png")},
        {Path("text.mp4"), Path("out.png")},
        {Path("folder.avi"), Path("out.png")},
        {good, Path("no-such-folder/out.png")},   // the picture cannot be written
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in + " -> " + c.out);
        std::string err;
        EXPECT_EQ(Run({"--thumbnail", "-s", "64", c.in, c.out}, &err), 1);
        EXPECT_FALSE(fs::exists(c.out));
        EXPECT_TRUE(Others({"empty.avi", "text.mp4", "folder.avi", "good.avi"}).empty());
        // The message names the file it is about.
        const std::string named = c.out.find("no-such") != std::string::npos ? c.out : c.in;
        EXPECT_NE(err.find(named), std::string::npos) << err;
    }
    // A picture left at OUT by an earlier call stays as it was.
    std::ofstream(Path("out.png")) << "earlier";
    EXPECT_EQ(Run({"--thumbnail", Path("text.mp4"), Path("out.png")}), 1);
    std::ifstream kept(Path("out.png"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "earlier");
}

TEST_F(Thumbnail, EveryRealFileGivesAPictureOrExitsWithOneLeavingNone)
{
    const fs::path corpus = FRAMORIX_CORPUS_DIR;
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus << " (../shared/corpus/avi)";
    int pictures = 0;
    for (const auto& e : fs::directory_iterator(corpus)) {
        if (e.path().extension() != ".avi") continue;
        SCOPED_TRACE(e.path().filename().string());
        const std::string out = Path("out.png");
        std::string err;
        const int code = Run({"--thumbnail", "-s", "96", e.path().string(), out}, &err);
        if (code == 0) {
            const QImage p(QString::fromStdString(out));
            ASSERT_FALSE(p.isNull());
            EXPECT_LE(std::max(p.width(), p.height()), 96);
            EXPECT_GE(std::min(p.width(), p.height()), 1);
            ++pictures;
        } else {
            EXPECT_EQ(code, 1);
            EXPECT_FALSE(fs::exists(out));
            EXPECT_NE(err.find(e.path().string()), std::string::npos) << err;
        }
        fs::remove(out);
        EXPECT_TRUE(Others({}).empty());
    }
    // Most of them are videos that play.
    EXPECT_GE(pictures, 15);
}

TEST_F(Thumbnail, AWrongCallExitsWithTwoAndWritesNothing)
{
    const std::string in = WriteAvi(Path("in.avi"), 64, 48, 10);
    const std::string out = Path("out.png");
    const std::vector<std::vector<std::string>> calls = {
        {"--thumbnail"},
        {"--thumbnail", in},
        {"--thumbnail", in, out, Path("third.png")},
        {"--thumbnail", "-s", in, out},
        {"--thumbnail", "-s", "0", in, out},
        {"--thumbnail", "-s", "12x", in, out},
        {"--thumbnail", "--size=-5", in, out},
        {"--thumbnail", "-s", "99999", in, out},
        {"--thumbnail", "--frobnicate", in, out},
        {"--thumbnail", in, out, "-s"},
    };
    for (const auto& call : calls) {
        std::string joined;
        for (const auto& a : call) joined += a + " ";
        SCOPED_TRACE(joined);
        std::string err;
        EXPECT_EQ(Run(call, &err), 2);
        EXPECT_NE(err.find("Usage: framorix --thumbnail"), std::string::npos) << err;
        EXPECT_FALSE(fs::exists(out));
    }
    // After "--" a name may start with a dash; --thumbnail there is a name, not the mode.
    std::vector<std::string> dashed = {"framorix", "--thumbnail", "--", in, "-odd.png"};
    std::vector<char*> argv;
    for (auto& a : dashed) argv.push_back(a.data());
    EXPECT_TRUE(IsThumbnailCall(static_cast<int>(argv.size()), argv.data()));
    const TThumbnailCall call = ParseThumbnailCall(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(call.problem, "");
    EXPECT_EQ(call.output, "-odd.png");
    std::vector<std::string> plain = {"framorix", "--", "--thumbnail"};
    std::vector<char*> pargv;
    for (auto& a : plain) pargv.push_back(a.data());
    EXPECT_FALSE(IsThumbnailCall(static_cast<int>(pargv.size()), pargv.data()));
}

TEST_F(Thumbnail, TheProgramRunsWithNoDisplayNoToolkitAndNoHome)
{
    const std::string in = WriteAvi(Path("in.avi"), 320, 240, 10);
    const std::string out = Path("out.png");
    // In this process: no application object comes into being.
    ASSERT_EQ(Run({"--thumbnail", "-s", "32", in, out}), 0);
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
    fs::remove(out);

    // The real program with an environment as bare as a sandbox's: no display, no home, and the
    // X11 platform asked for, which would end the program if it tried to open a display.
    std::vector<std::pair<std::string, std::string>> sanitizers;
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char* v = std::getenv(name)) sanitizers.emplace_back(name, v);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::clearenv();
        ::setenv("PATH", "/usr/bin:/bin", 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::setenv("XDG_CONFIG_HOME", "/nonexistent/config", 1);
        for (const auto& [name, value] : sanitizers) ::setenv(name.c_str(), value.c_str(), 1);
        ::execl(FRAMORIX_EXE, "framorix", "--thumbnail", "-s", "100", in.c_str(), out.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const QImage p(QString::fromStdString(out));
    EXPECT_EQ(p.width(), 100);
    EXPECT_EQ(p.height(), 75);
    EXPECT_FALSE(fs::exists("/nonexistent/config"));
}

} // namespace
