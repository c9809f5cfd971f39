// The modes without a window, as scripts run them: the real program in a process of its own,
// its exit codes, its lines on stderr, the files it leaves, with no display and no home folder.
#include <gtest/gtest.h>

#include <QImage>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "a_batch/batch_options.h"
#include "tests/support/avi_writer.h"
#include "tests/support/media_writer.h"

namespace fs = std::filesystem;

namespace {

// Runs the real program as a child process and judges it from outside, by exit code, captured
// output and the files left behind. A test gets an empty folder from Dir, fills it with small
// videos from Avi and calls RunProgram, which chains Start, Wait and Slurp with that folder as the
// working folder, so relative names in the arguments come back unchanged in the messages. The
// Ctrl+C test calls Start and Wait itself, because it must act while the child runs. The last test
// starts no process and checks ParseBatchOptions directly.
struct Result {
    // Stays -1 when the child was ended by a signal or could not be waited for, so such a run
    // matches none of the expected exit codes.
    int code = -1;
    std::string out, err;
};

// Reads bytes without newline translation. A file that cannot be opened gives an empty string, the
// same as an empty file.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The process id in the path keeps test runs that go on at the same time apart. Calling it again
// with the same name empties the folder, so it comes before any file is put there.
std::string Dir(const std::string& name)
{
    const fs::path dir = fs::temp_directory_path() / ("framorix-batch-" + std::to_string(::getpid())) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

// The environment a user without a desktop session has: no display, no toolkit platform, no
// home folder; `extra` adds NAME=value entries.
std::vector<std::string> BareEnvironment(const std::vector<std::string>& extra = {})
{
    // This list is the child's whole environment. Nothing is inherited, so a DISPLAY or HOME set
    // for the tests themselves does not reach the program, and LC_ALL=C fixes the locale whatever
    // the machine uses.
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LC_ALL=C"};
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// Returns at once in the parent with the child's id, which the caller has to hand to Wait. The
// child does not return from here: it either becomes the program or leaves through _exit.
pid_t Start(const std::vector<std::string>& args, const std::string& cwd, const std::vector<std::string>& env,
            const std::string& out, const std::string& err)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    // execve takes writable char pointers, so the strings are copied into locals that outlive the
    // call, and both arrays end in a null pointer, as it requires.
    std::vector<char*> argv;
    std::string program = FRAMORIX_PROGRAM;
    argv.push_back(program.data());
    std::vector<std::string> a = args;
    for (std::string& s : a)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<std::string> e = env;
    std::vector<char*> envp;
    for (std::string& s : e)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    // Both files are opened before the change of folder, so their paths are resolved from the
    // parent's folder. O_TRUNC drops the text of an earlier run.
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int r = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // 127 is what shells use for a command that could not be run. No test expects it, so a broken
    // setup shows as a wrong exit code and is not taken for a result of the program.
    if (o < 0 || r < 0 || chdir(cwd.c_str()) != 0)
        _exit(127);
    // Descriptors 1 and 2 stay open across execve, so the program writes into the files without
    // knowing of them.
    dup2(o, 1);
    dup2(r, 2);
    execve(program.c_str(), argv.data(), envp.data());
    // Reached only if execve failed. _exit skips the exit handlers and the stdio buffers copied
    // from the test process, which would otherwise run and be written a second time.
    _exit(127);
}

// Blocks until the child has ended, with no time limit, and reads the files only then, so the text
// is complete.
Result Wait(pid_t pid, const std::string& out, const std::string& err)
{
    Result r;
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        r.code = WEXITSTATUS(status);
    r.out = Slurp(out);
    r.err = Slurp(err);
    return r;
}

// The captured streams lie in `cwd` itself and are removed afterwards, so they do not show up when
// a test lists the output folder.
Result RunProgram(const std::vector<std::string>& args, const std::string& cwd, const std::vector<std::string>& env = BareEnvironment())
{
    const std::string out = cwd + "/.stdout", err = cwd + "/.stderr";
    const pid_t pid = Start(args, cwd, env, out, err);
    Result r = Wait(pid, out, err);
    fs::remove(out);
    fs::remove(err);
    return r;
}

// Gives an empty set for a missing folder as well as for an empty one; a test that cares about the
// difference asks fs::exists. Subfolders and hidden names are listed too, which is how a forgotten
// temporary file is noticed.
std::set<std::string> FilesIn(const std::string& dir)
{
    std::set<std::string> names;
    if (!fs::is_directory(dir))
        return names;
    for (const auto& e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

// The fixed 40 x 30 size is what the test of replaced files recognises a written picture by.
std::string Avi(const std::string& dir, const std::string& name, std::uint32_t frames)
{
    avitest::AviOptions o;
    o.frames = frames;
    o.width = 40;
    o.height = 30;
    const std::string path = dir + "/" + name;
    avitest::WriteAviFile(path, o);
    return path;
}

// One table for the modes that can fail on a file. The expected stderr is compared whole, so an
// extra warning or a second line for the same file fails the case.
TEST(BatchProgram, FailuresHaveOneLineEachAndTheExitCodeSaysWhetherAnyFailed)
{
    const std::string dir = Dir("failures");
    Avi(dir, "good.avi", 6);
    { std::ofstream(dir + "/words.mp4") << "not a video at all, only words"; }
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string err;                 // stderr, exactly ("" for nothing)
        std::set<std::string> written;   // in out/
    };
    // Pictures are numbered by their frame in the video, not by their order: every 2nd of 6 frames
    // gives 0, 2 and 4. In the second case the missing file comes first, which shows that the next
    // one is still written although the exit code is 1.
    const Case cases[] = {
        {{"--every", "2", "--out", "out", "good.avi"}, 0, "", {"good_000000.png", "good_000002.png", "good_000004.png"}},
        {{"--every", "2", "--out", "out", "gone.avi", "good.avi"}, 1,
         "framorix: gone.avi: the file does not exist\n", {"good_000000.png", "good_000002.png", "good_000004.png"}},
        {{"--every", "3", "--out", "out", "words.mp4"}, 1,
         "framorix: words.mp4: the file is not a video file Framorix can read\n", {}},
        {{"--info", "gone.avi"}, 1, "framorix: gone.avi: the file does not exist\n", {}},
        {{"--keyframes", "--out", "out", "gone.avi"}, 1, "framorix: gone.avi: the file does not exist\n", {}},
        {{"--scenes", "--out", "out", "words.mp4"}, 1,
         "framorix: words.mp4: the file is not a video file Framorix can read\n", {}},
        {{"--sheet", "--scenes", "--out", "out", "words.mp4"}, 1,
         "framorix: words.mp4: the file is not a video file Framorix can read\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        // Pictures of the case before would be counted with this one's, and would make it fail
        // because its output already exists.
        fs::remove_all(dir + "/out");
        const Result r = RunProgram(c.args, dir);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(FilesIn(dir + "/out"), c.written);
    }
}

// Checks that a bad command line is refused as a whole: code 2, the reason and the usage on
// stderr, an empty stdout and no output folder.
TEST(BatchProgram, UsageErrorsExitWithTwoBeforeAnythingIsWritten)
{
    const std::string dir = Dir("usage");
    Avi(dir, "clip.avi", 4);
    // clip.avi, a/clip.avi and clip.mp4 all lead to the output stem "clip", once through another
    // folder and once through another extension. That lets the cases below ask for names that
    // collide.
    fs::create_directories(dir + "/a");
    Avi(dir + "/a", "clip.avi", 4);
    Avi(dir, "clip2.avi", 4);
    fs::copy_file(dir + "/clip2.avi", dir + "/clip.mp4");
    // The videos named here exist, so a refusal comes from the arguments and not from a file that
    // could not be found. For the sheet too narrow for its columns, 200 pixels over 50 columns
    // leave 4 pixels a column, margins included.
    const std::vector<std::vector<std::string>> cases = {
        {"--every", "5", "--frobnicate", "clip.avi"},
        {"--every", "0", "clip.avi"},
        {"--every", "-3", "clip.avi"},
        {"--every"},
        {"--every", "2"},
        {"--interval", "0", "clip.avi"},
        {"--every", "2", "--interval", "1", "clip.avi"},
        {"--every", "2", "--format", "gif", "clip.avi"},
        {"--every", "2", "--format", "jpg", "--quality", "101", "clip.avi"},
        {"--info", "--sheet", "clip.avi"},
        {"--info", "--out", "out", "clip.avi"},
        {"--json", "clip.avi"},
        {"--sheet", "--count", "4", "--every", "2", "clip.avi"},
        {"--sheet", "--columns", "50", "--width", "200", "clip.avi"},
        {"--every", "2", "--out", "out", "clip.avi", "a/clip.avi"},
        {"--every", "2", "--out", "out", "clip.avi", "clip.mp4"},
        {"--sheet", "--out", "out", "a/clip.avi", "clip.mp4"},
        {"--sensitivity", "high", "clip.avi"},
        {"--every", "2", "--sensitivity", "low", "clip.avi"},
        {"--sheet", "--keyframes", "--sensitivity", "low", "clip.avi"},
        {"--scenes", "--sensitivity", "extreme", "clip.avi"},
        {"--scenes", "--sensitivity"},
        {"--keyframes", "--every", "2", "clip.avi"},
        {"--scenes", "--interval", "1", "clip.avi"},
        {"--keyframes", "--scenes", "clip.avi"},
        {"--sheet", "--keyframes", "--count", "4", "clip.avi"},
        {"--sheet", "--scenes", "--every", "3", "clip.avi"},
        {"--keyframes", "--json", "clip.avi"},
        {"--info", "--scenes", "clip.avi"},
        {"--keyframes=yes", "clip.avi"},
        {"--scenes", "--out", "out", "clip.avi", "a/clip.avi"},
    };
    for (const auto& args : cases) {
        std::string joined;
        for (const auto& a : args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        const Result r = RunProgram(args, dir);
        EXPECT_EQ(r.code, 2);
        // rfind with position 0 can match only at the very start, so a result of 0 means the text
        // begins with the prefix.
        EXPECT_EQ(r.err.rfind("framorix: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("\nUsage: framorix"), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
        // The folder is not removed between cases. One made by an early case therefore fails the
        // later ones as well, and the first trace reported is the one to look at.
        EXPECT_FALSE(fs::exists(dir + "/out"));
    }
    // The loop checks only the shape of the message; from here on its first line is compared word
    // for word.
    const Result unknown = RunProgram({"--every", "5", "--frobnicate", "clip.avi"}, dir);
    EXPECT_EQ(unknown.err.substr(0, unknown.err.find('\n')), "framorix: unknown option --frobnicate");
    const Result zero = RunProgram({"--every", "0", "clip.avi"}, dir);
    EXPECT_EQ(zero.err.substr(0, zero.err.find('\n')), "framorix: --every needs a whole number of at least 1, not \"0\"");
    // The option stands last, so there is nothing after it that could be taken as its value.
    const Result missing = RunProgram({"clip.avi", "--every"}, dir);
    EXPECT_EQ(missing.err.substr(0, missing.err.find('\n')), "framorix: --every needs a value");
    const Result same = RunProgram({"--every", "2", "--out", "out", "clip.avi", "clip.mp4"}, dir);
    EXPECT_EQ(same.err.substr(0, same.err.find('\n')), "framorix: clip.avi and clip.mp4 would write the same names");
    const Result alone = RunProgram({"--sensitivity", "high", "clip.avi"}, dir);
    EXPECT_EQ(alone.err.substr(0, alone.err.find('\n')), "framorix: --sensitivity goes with --scenes");
    const Result two = RunProgram({"--scenes", "--keyframes", "clip.avi"}, dir);
    EXPECT_EQ(two.err.substr(0, two.err.find('\n')), "framorix: --keyframes and --scenes are two selections; give one");
    const Result level = RunProgram({"--scenes", "--sensitivity", "extreme", "clip.avi"}, dir);
    EXPECT_EQ(level.err.substr(0, level.err.find('\n')), "framorix: --sensitivity is low, normal or high, not \"extreme\"");
}

TEST(BatchProgram, AnExistingOutputFailsItsFileWholeUnlessForced)
{
    const std::string dir = Dir("existing");
    // Every 3rd of 9 frames is 0, 3 and 6, and the file already there is the last of them. A check
    // made picture by picture would have written 0 and 3 before meeting it, so this order shows
    // that the names are checked before the first write. The other video has 3 frames and gives
    // only frame 0.
    Avi(dir, "clip.avi", 9);
    Avi(dir, "other.avi", 3);
    fs::create_directories(dir + "/out");
    { std::ofstream(dir + "/out/clip_000006.png") << "mine"; }

    Result r = RunProgram({"--every", "3", "--out", "out", "clip.avi", "other.avi"}, dir);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "framorix: clip.avi: \"clip_000006.png\" already exists in \"out\"; --force replaces it\n");
    // Nothing of the failed file is written, the other file is.
    EXPECT_EQ(FilesIn(dir + "/out"), (std::set<std::string>{"clip_000006.png", "other_000000.png"}));
    EXPECT_EQ(Slurp(dir + "/out/clip_000006.png"), "mine");

    r = RunProgram({"--every", "3", "--out", "out", "--force", "clip.avi"}, dir);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(FilesIn(dir + "/out"),
              (std::set<std::string>{"clip_000000.png", "clip_000003.png", "clip_000006.png", "other_000000.png"}));
    // The text "mine" does not load as a PNG, so a successful load at the video's width proves the
    // file was replaced.
    QImage replaced;
    EXPECT_TRUE(replaced.load(QString::fromStdString(dir + "/out/clip_000006.png"), "PNG"));
    EXPECT_EQ(replaced.width(), 40);

    // A sheet the same way.
    { std::ofstream(dir + "/out/other_sheet.png") << "mine"; }
    r = RunProgram({"--sheet", "--out", "out", "other.avi"}, dir);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "framorix: other.avi: \"other_sheet.png\" already exists in \"out\"; --force replaces it\n");
    EXPECT_EQ(Slurp(dir + "/out/other_sheet.png"), "mine");
}

TEST(BatchProgram, AFailedWriteLeavesNoTemporaryFile)
{
    const std::string dir = Dir("failed_write");
    Avi(dir, "clip.avi", 4);
    // A folder where a picture is to go: the rename over it fails, as a full disk fails a write.
    fs::create_directories(dir + "/out/clip_000002.png");
    // --force gets the run past the check for existing files, so it is the write itself that
    // fails. Every 2nd of 4 frames gives 0 and 2, and the second of these meets the folder.
    const Result r = RunProgram({"--every", "2", "--out", "out", "--force", "--jobs", "1", "clip.avi"}, dir);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.rfind("framorix: clip.avi: cannot ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("clip_000002.png"), std::string::npos) << r.err;
    // One newline means one line for the file, even though the failure came in the middle of
    // writing.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
    // Frame 0 may or may not have been kept, and clip_000002.png is the folder put there above.
    // Any other name would be a temporary left behind.
    for (const std::string& name : FilesIn(dir + "/out"))
        EXPECT_TRUE(name == "clip_000000.png" || name == "clip_000002.png") << name;
}

TEST(BatchProgram, RunsWithNoDisplayNoToolkitPlatformAndNoHome)
{
    const std::string dir = Dir("no_display");
    Avi(dir, "clip.avi", 8);
    // Unset, and a display that is not there: neither is ever connected to.
    for (const auto& env : {BareEnvironment(), BareEnvironment({"DISPLAY=:87", "QT_QPA_PLATFORM=xcb", "HOME=/nonexistent"})}) {
        // Without this the second environment would find the first one's pictures and exit with 1.
        fs::remove_all(dir + "/out");
        Result r = RunProgram({"--sheet", "--count", "4", "--out", "out", "clip.avi"}, dir, env);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        QImage sheet;
        EXPECT_TRUE(sheet.load(QString::fromStdString(dir + "/out/clip_sheet.png"), "PNG"));
        // The sheet's width when --width is not given.
        EXPECT_EQ(sheet.width(), 1600);
        // Adds frames 0 and 4 beside the sheet in the same folder; their names differ from the
        // sheet's, so --force is not needed.
        r = RunProgram({"--every", "4", "--out", "out", "clip.avi"}, dir, env);
        EXPECT_EQ(r.code, 0) << r.err;
        r = RunProgram({"--info", "clip.avi"}, dir, env);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "AVI file info:");
        EXPECT_EQ(r.err, "");
    }
}

TEST(BatchProgram, JpegFilesEndInJpgAndTheFolderIsMade)
{
    const std::string dir = Dir("jpeg");
    Avi(dir, "clip.avi", 3);
    // Also covers the option and value joined by "=", and an output path of which neither folder
    // exists yet.
    const Result r = RunProgram({"--every=1", "--format", "jpg", "--quality", "95", "--out", "made/here", "clip.avi"}, dir);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(FilesIn(dir + "/made/here"), (std::set<std::string>{"clip_000000.jpg", "clip_000001.jpg", "clip_000002.jpg"}));
    const std::string data = Slurp(dir + "/made/here/clip_000001.jpg");
    ASSERT_GT(data.size(), 4u);
    // A JPEG file begins with the bytes FF D8, so this catches another format saved under the .jpg
    // name. The casts matter where char is signed, since 0xFF would then compare as -1.
    EXPECT_EQ(static_cast<unsigned char>(data[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(data[1]), 0xD8);
}

TEST(BatchProgram, CtrlCStopsRemovesTemporariesAndExitsWith130)
{
    const std::string dir = Dir("interrupt");
    // 600 pictures of this size give the run enough work to be still busy when the signal arrives.
    avitest::MediaOptions o;
    o.encoder = "mpeg4";
    o.width = 640;
    o.height = 480;
    o.frames = 600;
    if (!avitest::HasMediaEncoder(o.encoder))
        GTEST_SKIP() << "no mpeg4 encoder in this FFmpeg";
    ASSERT_EQ(avitest::WriteMediaFile(dir + "/long.mp4", o), "");
    const std::string out = dir + "/.stdout", err = dir + "/.stderr";
    // RunProgram would return only after the program had ended, so the child is started and waited
    // for in two steps.
    const pid_t pid = Start({"--every", "1", "--jobs", "2", "--out", "out", "long.mp4"}, dir, BareEnvironment(), out, err);
    // Once the first pictures are there, the user presses Ctrl+C.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls until three names are in the folder or 30 seconds have passed, so a program that
    // writes nothing fails the checks below and does not hang here.
    while (FilesIn(dir + "/out").size() < 3 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The child has not been waited for yet, so its id cannot have passed to another process, even
    // if it has already ended.
    kill(pid, SIGINT);
    const auto stopped = std::chrono::steady_clock::now();
    const Result r = Wait(pid, out, err);
    // 130 is 128 plus SIGINT's number, 2. The program must return it as an ordinary exit code; a
    // death by the signal itself would leave -1.
    EXPECT_EQ(r.code, 130);
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(5));
    const std::set<std::string> left = FilesIn(dir + "/out");
    // A full set of 600 would mean the run went to its end in spite of the signal.
    EXPECT_LT(left.size(), 600u);
    for (const std::string& name : left) {
        // A finished name has six digits, so its length is fixed, and a temporary with an added
        // ending is longer. Loading each file then shows that none was cut off halfway.
        EXPECT_EQ(name.size(), std::string("long_000000.png").size()) << name;
        EXPECT_EQ(name.substr(name.size() - 4), ".png") << name;
        QImage img;
        EXPECT_TRUE(img.load(QString::fromStdString(dir + "/out/" + name), "PNG")) << name;
    }
}

TEST(BatchProgram, HelpListsEveryOption)
{
    const std::string dir = Dir("help");
    const Result r = RunProgram({"--help"}, dir);
    EXPECT_EQ(r.code, 0);
    for (const char* option : {"--every", "--interval", "--out", "--format", "--quality", "--jobs", "--force", "--quiet",
                               "--info", "--json", "--sheet", "--count", "--columns", "--width", "--version",
                               "--keyframes", "--scenes", "--sensitivity"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    // --every 2 without a file is a usage error on its own; with --help it gives the same help
    // text and code 0.
    const Result batch = RunProgram({"--every", "2", "--help"}, dir);
    EXPECT_EQ(batch.code, 0);
    EXPECT_EQ(batch.out, r.out);
}

// One command line and the values it must parse to. The numbers an option did not set are listed
// too, so a change of the defaults, 1 for `every` and 16 for `count`, is noticed.
struct ParseCase {
    std::vector<std::string> args;
    TBatchOptions::TMode mode;
    TFrameSelection::TKind kind;
    std::int64_t every, count;
    double seconds;
    TSceneSensitivity sensitivity = TSceneSensitivity::Normal;
};

TEST(BatchOptions, ValuesAndSelections)
{
    // A value may follow as its own word or after "=", and --sensitivity may stand before the
    // --scenes it belongs to. After a bare "--" even "--every" is a file name. A sheet alone
    // selects by count, while --every on a sheet changes the kind and leaves the count at 16.
    const ParseCase cases[] = {
        {{"--every", "7", "a.mp4"}, TBatchOptions::Frames, TFrameSelection::Every, 7, 16, 0},
        {{"--every=7", "a.mp4"}, TBatchOptions::Frames, TFrameSelection::Every, 7, 16, 0},
        {{"--interval", "0.5", "a.mp4"}, TBatchOptions::Frames, TFrameSelection::Interval, 1, 16, 0.5},
        {{"--sheet", "a.mp4"}, TBatchOptions::Sheet, TFrameSelection::Count, 1, 16, 0},
        {{"--sheet", "--count", "9", "a.mp4"}, TBatchOptions::Sheet, TFrameSelection::Count, 1, 9, 0},
        {{"--sheet", "--every", "30", "a.mp4"}, TBatchOptions::Sheet, TFrameSelection::Every, 30, 16, 0},
        {{"--info", "--", "--every"}, TBatchOptions::Info, TFrameSelection::Every, 1, 16, 0},
        {{"--keyframes", "a.mp4"}, TBatchOptions::Frames, TFrameSelection::KeyFrames, 1, 16, 0},
        {{"--scenes", "a.mp4"}, TBatchOptions::Frames, TFrameSelection::Scenes, 1, 16, 0},
        {{"--sensitivity=high", "--scenes", "a.mp4"}, TBatchOptions::Frames, TFrameSelection::Scenes, 1, 16, 0,
         TSceneSensitivity::High},
        {{"--sheet", "--keyframes", "a.mp4"}, TBatchOptions::Sheet, TFrameSelection::KeyFrames, 1, 16, 0},
        {{"--sheet", "--scenes", "--sensitivity", "low", "a.mp4"}, TBatchOptions::Sheet, TFrameSelection::Scenes, 1, 16, 0,
         TSceneSensitivity::Low},
    };
    for (const ParseCase& c : cases) {
        const TBatchOptions o = ParseBatchOptions(c.args);
        SCOPED_TRACE(c.args.front());
        // An empty `problem` means the command line was accepted; the other fields are worth
        // comparing only then.
        EXPECT_EQ(o.problem, "");
        EXPECT_EQ(o.mode, c.mode);
        EXPECT_EQ(o.selection.kind, c.kind);
        EXPECT_EQ(o.selection.every, c.every);
        EXPECT_EQ(o.selection.count, c.count);
        // 0.5 and 0 have exact binary forms, so the doubles can be compared without a tolerance.
        EXPECT_EQ(o.selection.seconds, c.seconds);
        EXPECT_EQ(o.selection.sensitivity, c.sensitivity);
        EXPECT_EQ(o.files.size(), 1u);
    }
    // The options left out of the table, given together, with two files that must keep their
    // order.
    const TBatchOptions o = ParseBatchOptions({"--every", "2", "--out", "x", "--format", "jpg", "--quality", "70",
                                               "--jobs", "3", "--force", "--quiet", "a.mp4", "b.mkv"});
    EXPECT_EQ(o.problem, "");
    EXPECT_EQ(o.out, "x");
    EXPECT_TRUE(o.writing.jpeg);
    EXPECT_EQ(o.writing.quality, 70);
    EXPECT_EQ(o.jobs, 3);
    EXPECT_TRUE(o.force);
    EXPECT_TRUE(o.quiet);
    EXPECT_EQ(o.files, (std::vector<std::string>{"a.mp4", "b.mkv"}));
}

} // namespace
