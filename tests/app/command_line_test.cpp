// The program's command line: options and their exit codes, and `framorix FILE` opening the file
// in the real program once it has started.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "main_window/main_window.h"
#include "project/framorix.h"
#include "tests/support/avi_writer.h"

namespace fs = std::filesystem;

namespace {

// The pointers lead into the strings of `args`, so they are gathered after the program name has
// been inserted; an insertion afterwards could move the strings and leave them dangling.
TCommandLine Parse(std::vector<std::string> args)
{
    args.insert(args.begin(), "framorix");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    // argv ends with a null pointer by C convention, and the count passed on does not include it.
    argv.push_back(nullptr);
    return ParseCommandLine(static_cast<int>(args.size()), argv.data());
}

// One command line with what parsing must give and the value AnswerCommandLine must return for it.
struct LineCase {
    std::vector<std::string> args;
    TCommandLine::TAction action;
    std::string file;
    int code;   // -1: the program runs
};

TEST(CommandLine, OptionsAndNames)
{
    // The first name wins and a second is ignored. "--" ends the options, so "-odd.avi" is taken
    // as a file. An unknown option turns the action into Usage even after a name, though the name
    // is kept.
    const LineCase cases[] = {
        {{}, TCommandLine::Run, "", -1},
        {{"clip.avi"}, TCommandLine::Run, "clip.avi", -1},
        {{"first.avi", "second.avi"}, TCommandLine::Run, "first.avi", -1},
        {{"--", "-odd.avi"}, TCommandLine::Run, "-odd.avi", -1},
        {{"--help"}, TCommandLine::Help, "", 0},
        {{"-h"}, TCommandLine::Help, "", 0},
        {{"--version"}, TCommandLine::Version, "", 0},
        {{"--frobnicate"}, TCommandLine::Usage, "", 2},
        {{"clip.avi", "-x"}, TCommandLine::Usage, "clip.avi", 2},
    };
    for (const LineCase& c : cases) {
        std::string joined;
        for (const auto& a : c.args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        const TCommandLine line = Parse(c.args);
        EXPECT_EQ(line.action, c.action);
        EXPECT_EQ(line.file, c.file);
        std::ostringstream out, err;
        EXPECT_EQ(AnswerCommandLine(line, out, err), c.code);
        // Usage goes to the error stream and must name the bad option, which is the last argument
        // in each Usage case. Help and version go to the output stream and leave the other empty.
        if (c.action == TCommandLine::Usage) {
            EXPECT_TRUE(out.str().empty());
            EXPECT_NE(err.str().find("Usage: framorix"), std::string::npos) << err.str();
            EXPECT_NE(err.str().find(c.args.back()), std::string::npos) << err.str();
        } else if (c.action != TCommandLine::Run) {
            EXPECT_TRUE(err.str().empty());
            EXPECT_FALSE(out.str().empty());
        }
    }
    std::ostringstream out, err;
    AnswerCommandLine(Parse({"--version"}), out, err);
    EXPECT_EQ(out.str().rfind("Framorix ", 0), 0u) << out.str();
}

// Both the place where the lines go and the switch of the watcher: while it is null, the watcher
// lets events pass without acting.
std::vector<std::string>* g_lines = nullptr;
bool g_frameShown = false;

// Sits on the application object, where it sees events on their way to other objects. When the
// main window shows, it starts a timer that copies the state out and closes the program, which
// lets RunFramorix return.
class Watcher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (g_lines != nullptr && frm_main != nullptr && o == frm_main->Widget() && e->type() == QEvent::Show) {
            // Acting at once would be too early, since the named file is opened after start-up;
            // the delay gives that time to happen.
            QTimer::singleShot(300, [] {
                // The window may be shown more than once within the delay, and each showing starts
                // a timer. The first to fire clears g_lines, and the others stop here.
                if (g_lines == nullptr)
                    return;
                for (int i = 0; i < frm_main->lbInfo->Items()->Count(); ++i)
                    g_lines->push_back(frm_main->lbInfo->Items()->Strings(i));
                g_frameShown = frm_main->mp1->IsOpen() && frm_main->mp1->Position() == 0;
                g_lines = nullptr;
                frm_main->btn_close->Click();
            });
        }
        // False passes the event on to its receiver, so the program behaves as it would without
        // the watcher.
        return false;
    }
};

void InstallWatcher()
{
    // The application is the watcher's parent and deletes it.
    QCoreApplication::instance()->installEventFilter(new Watcher(QCoreApplication::instance()));
}
// Qt calls the function while the application object is being constructed, so the filter is in
// place before the main window can show.
Q_COREAPP_STARTUP_FUNCTION(InstallWatcher)

TEST(CommandLine, AFileNamedOpensAfterStartUp)
{
    // The process number keeps test runs that go on at the same time out of each other's files.
    const fs::path dir = fs::temp_directory_path() / ("framorix-cmdline-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Set before the program starts, so that settings looked up through this variable come from
    // the test's folder and not from the user's.
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    avitest::AviOptions o;
    o.frames = 17;
    o.width = 40;
    o.height = 30;
    const std::string video = (dir / "named.avi").string();
    avitest::WriteAviFile(video, o);

    std::vector<std::string> lines;
    g_lines = &lines;
    std::string a0 = "framorix", a1 = video;
    char* argv[] = {a0.data(), a1.data(), nullptr};
    const int code = RunFramorix(2, argv);
    // If the window never showed, the pointer would still lead to the local vector; clearing it
    // here keeps a late event from using it.
    g_lines = nullptr;
    EXPECT_EQ(code, 0);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "AVI file info:");
    EXPECT_EQ(lines[2], "Frames Count: 17");
    EXPECT_EQ(lines[6], "Single Frame Width: 40");
    EXPECT_EQ(lines[7], "Single Frame Height: 30");
    EXPECT_TRUE(g_frameShown);
    std::error_code ec;
    // The overload with an error code does not throw, so a failed clean-up does not fail the test.
    fs::remove_all(dir, ec);
}

} // namespace
