// The start-up sequence of the real program: splash first, painted before the main window is
// made, up for at least a second more, destroyed rather than hidden; windows destroyed preview,
// about, main at the end.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "a_about/a_about.h"
#include "a_prev/a_prev.h"
#include "a_start/a_start.h"
#include "main_window/main_window.h"
#include "project/framorix.h"

namespace {

// Runs the whole program once inside a test and checks the order of its start and end. The test
// points a global at a record on its stack and calls RunFramorix; when the application object is
// constructed, a start-up hook sees that global and installs an application-wide event filter. The
// filter notes times and states as the splash and main window get paint, hide and show events, and
// clicks the exit button 200 ms after the main window shows. The expectations are read after
// RunFramorix returns.
struct Observations {
    QElapsedTimer clock;
    bool splashPainted = false;
    bool mainExistedAtFirstPaint = true;
    int splashWidth = 0, splashHeight = 0;
    int pictureWidth = 0, pictureHeight = 0;
    bool pictureInColour = false;
    qint64 splashPaintedAt = -1;
    qint64 splashHiddenAt = -1;
    bool allWindowsMadeAtHide = false;
    bool splashDestroyed = false;
    bool splashDestroyedBeforeMainShown = false;
    bool mainShown = false;
    bool mainIsApplicationsMain = false;
    std::vector<std::string> destroyed;
};
// Null except while RunFramorix runs. The filter and the destroyed handlers write through it
// unchecked, so it must stay set until the last window is gone.
Observations* obs = nullptr;

class Watcher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // Looked up again at each event, since the filter is at work before the splash exists.
        QWidget* splash = frm_start ? frm_start->Widget() : nullptr;
        if (splash != nullptr && o == splash) {
            // A filter sees the event before the widget does, so this is the moment just before
            // the first drawing.
            if (e->type() == QEvent::Paint && !obs->splashPainted) {
                obs->splashPainted = true;
                obs->splashPaintedAt = obs->clock.elapsed();
                obs->mainExistedAtFirstPaint = frm_main != nullptr;
                obs->splashWidth = frm_start->ClientWidth();
                obs->splashHeight = frm_start->ClientHeight();
                obs->pictureWidth = frm_start->i_start->Width();
                obs->pictureHeight = frm_start->i_start->Height();
                TBitmap copy;
                copy.Assign(frm_start->i_start->Picture()->Graphic());
                // Samples every third pixel. Red is the low byte of a TColor: 0x0000C8 gives r =
                // 200 and b = 0, a difference above 60, hence colour; a grey has differences of 0.
                // The break leaves just the row, so the outer condition ends the search.
                for (int y = 0; y < copy.Height() && !obs->pictureInColour; y += 3)
                    for (int x = 0; x < copy.Width(); x += 3) {
                        const TColor c = copy.Canvas()->Pixel(x, y);
                        const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
                        if (std::abs(r - b) > 60 || std::abs(g - b) > 60) {
                            obs->pictureInColour = true;
                            break;
                        }
                    }
                QObject::connect(splash, &QObject::destroyed, [] {
                    obs->splashDestroyed = true;
                });
            }
            if (e->type() == QEvent::Hide && obs->splashHiddenAt < 0) {
                obs->splashHiddenAt = obs->clock.elapsed();
                obs->allWindowsMadeAtHide = frm_main && frm_about && frm_prev;
                // If a window is lacking here, nothing is connected and the list of destroyed
                // windows stays empty, which fails the last check.
                if (obs->allWindowsMadeAtHide) {
                    QObject::connect(frm_prev->Widget(), &QObject::destroyed, [] { obs->destroyed.push_back("preview"); });
                    QObject::connect(frm_about->Widget(), &QObject::destroyed, [] { obs->destroyed.push_back("about"); });
                    QObject::connect(frm_main->Widget(), &QObject::destroyed, [] { obs->destroyed.push_back("main"); });
                }
            }
        }
        if (frm_main != nullptr && o == frm_main->Widget() && e->type() == QEvent::Show && !obs->mainShown) {
            obs->mainShown = true;
            // Copied now, because by the end of the run the splash would count as destroyed either
            // way.
            obs->splashDestroyedBeforeMainShown = obs->splashDestroyed;
            obs->mainIsApplicationsMain = Application->MainForm() == frm_main;
            // The user presses "Exit" once the main window is up.
            QTimer::singleShot(200, [] { frm_main->btn_close->Click(); });
        }
        // False lets the event go on to its widget; the filter watches and swallows nothing.
        return false;
    }
};

void InstallWatcher()
{
    // Without a record to fill, an application started elsewhere in this program gets no filter.
    // The application owns the watcher as its child.
    if (obs != nullptr)
        QCoreApplication::instance()->installEventFilter(new Watcher(QCoreApplication::instance()));
}
Q_COREAPP_STARTUP_FUNCTION(InstallWatcher)

TEST(StartUp, SplashFirstThenMainWindowAndOrderlyEnd)
{
    Observations o;
    obs = &o;
    o.clock.start();
    char name[] = "framorix";
    char* argv[] = {name, nullptr};
    const int code = RunFramorix(1, argv);
    obs = nullptr;

    EXPECT_EQ(code, 0);
    ASSERT_TRUE(o.splashPainted);
    EXPECT_FALSE(o.mainExistedAtFirstPaint) << "the splash must be drawn before the main window is made";
    EXPECT_EQ(o.splashWidth, 179);
    EXPECT_EQ(o.splashHeight, 220);
    EXPECT_EQ(o.pictureWidth, 148);
    EXPECT_EQ(o.pictureHeight, 148);
    EXPECT_TRUE(o.pictureInColour);
    // Stops here if no hide was seen, as the -1 would make the time difference below meaningless.
    ASSERT_GE(o.splashHiddenAt, 0);
    EXPECT_TRUE(o.allWindowsMadeAtHide);
    EXPECT_GE(o.splashHiddenAt - o.splashPaintedAt, 1000);
    EXPECT_TRUE(o.mainShown);
    EXPECT_TRUE(o.splashDestroyedBeforeMainShown) << "the splash must be destroyed, not only hidden";
    EXPECT_TRUE(o.mainIsApplicationsMain);
    EXPECT_EQ(o.destroyed, (std::vector<std::string>{"preview", "about", "main"}));
}

} // namespace
