// The application object and windows: creation, main window, closing, release, destruction
// order, placing, modal showing, scaling and error routing.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include "forms_test_util.h"
#include "vcl/canvas_backend.h"
#include "vcl/stdctrls.h"
#include "vcl/threads.h"

#include <thread>
#include <vector>

namespace {

using FormsTest = AppTest;

// Windows without a layout that record what happens to them.
std::vector<std::string> g_log;
// Read by TProbeA::Created, so this one flag makes the OnCreate of whichever probe is created next
// throw. It outlives a test, which is why Reset clears it.
bool g_throw_in_create = false;

class TProbeA : public TForm {
public:
    // Both handlers are set in the constructor so that they are in place before CreateForm fires
    // OnCreate. The OnDestroy handler reads tag when it runs, not when it is set, so a TProbeB
    // logs "B destroyed" although the handler is installed here.
    explicit TProbeA(TComponent* o) : TForm(o, nullptr)
    {
        SetOnCreate([this](TObject*) { Created(); });
        SetOnDestroy([this](TObject*) { g_log.push_back(tag + " destroyed"); });
    }
    virtual void Created();
    std::string tag = "A";
    // What g_a held while OnCreate was running. It equals the window itself only if CreateForm
    // stored the pointer before firing the event.
    TForm* seen_in_create = nullptr;
};
TProbeA* g_a = nullptr;
void TProbeA::Created()
{
    // This reads the global and not "this": a window created through g_b or g_c records whatever
    // g_a holds at that moment. It comes before the throw, so a failing creation takes the
    // snapshot too.
    seen_in_create = g_a;
    if (g_throw_in_create)
        throw Exception("creation failed");
}

class TProbeB : public TProbeA {
public:
    explicit TProbeB(TComponent* o) : TProbeA(o) { tag = "B"; }
};
class TProbeC : public TProbeA {
public:
    explicit TProbeC(TComponent* o) : TProbeA(o) { tag = "C"; }
};
TProbeB* g_b = nullptr;
TProbeC* g_c = nullptr;

// The globals keep their values from one test to the next, so a test that uses the probes
// constructs this first. It only forgets the pointers and deletes no window.
struct Reset {
    Reset()
    {
        g_log.clear();
        g_throw_in_create = false;
        g_a = nullptr;
        g_b = nullptr;
        g_c = nullptr;
    }
};

TEST_F(FormsTest, CreateFormSetsTheVariableBeforeOnCreate)
{
    Reset r;
    app->CreateForm(g_a);
    ASSERT_NE(g_a, nullptr);
    EXPECT_EQ(g_a->seen_in_create, g_a);
    EXPECT_EQ(app->MainForm(), g_a);
    EXPECT_FALSE(g_a->Visible());   // created hidden
}

TEST_F(FormsTest, CreateFormThatThrowsResetsTheVariable)
{
    Reset r;
    g_throw_in_create = true;
    // The count is taken just before the call and compared afterwards, so the test does not depend
    // on how many windows the fixture starts with.
    const std::size_t before = app->AllForms().size();
    EXPECT_THROW(app->CreateForm(g_a), Exception);
    EXPECT_EQ(g_a, nullptr);
    EXPECT_EQ(app->AllForms().size(), before);
    EXPECT_EQ(app->MainForm(), nullptr);
    // The next window made this way becomes the main window.
    g_throw_in_create = false;
    app->CreateForm(g_b);
    EXPECT_EQ(app->MainForm(), g_b);
}

TEST_F(FormsTest, FirstCreatedFormIsMainNotTheDirectlyMadeOne)
{
    Reset r;
    // Made before the other two but not through CreateForm, so it must not take the place of the
    // main window.
    auto* direct = NewForm<TProbeC>(app);
    app->CreateForm(g_a);
    app->CreateForm(g_b);
    EXPECT_EQ(app->MainForm(), g_a);
    EXPECT_NE(app->MainForm(), direct);
}

TEST_F(FormsTest, WindowsAreDestroyedLastCreatedFirst)
{
    Reset r;
    app->CreateForm(g_a);
    app->CreateForm(g_b);
    app->CreateForm(g_c);
    delete app;
    // The fixture's pointer is cleared at once so that nothing later uses the deleted application.
    app = nullptr;
    // The log lives outside the application, so the entries written during its destruction can
    // still be read here.
    EXPECT_EQ(g_log, (std::vector<std::string>{"C destroyed", "B destroyed", "A destroyed"}));
    EXPECT_EQ(Application, nullptr);
}

TEST_F(FormsTest, ReleaseDestroysWhenMessagesAreHandled)
{
    Reset r;
    auto* f = NewForm<TProbeB>(app);
    f->Show();
    f->Close();
    EXPECT_FALSE(f->Visible());
    // Release puts the destruction off until ProcessMessages. After that call f no longer points
    // at a live window and serves only as a value to look up.
    f->Release();
    EXPECT_TRUE(app->FormExists(f));   // not yet
    EXPECT_TRUE(g_log.empty());
    app->ProcessMessages();
    EXPECT_FALSE(app->FormExists(f));
    EXPECT_EQ(g_log, std::vector<std::string>{"B destroyed"});
}

TEST_F(FormsTest, CloseHidesAWindowThatIsNotTheMainOne)
{
    Reset r;
    app->CreateForm(g_a);
    app->CreateForm(g_b);
    std::vector<TCloseAction> actions;
    // The handler leaves the action as it came, so what it records is the default for a window
    // that is not the main one.
    g_b->SetOnClose([&](TObject*, TCloseAction& a) { actions.push_back(a); });
    g_b->Show();
    EXPECT_TRUE(g_b->Visible());
    g_b->Close();
    EXPECT_FALSE(g_b->Visible());
    EXPECT_EQ(actions, std::vector<TCloseAction>{caHide});
    EXPECT_FALSE(app->Terminated());

    // caNone keeps it on screen.
    g_b->SetOnClose([](TObject*, TCloseAction& a) { a = caNone; });
    g_b->Show();
    g_b->Close();
    EXPECT_TRUE(g_b->Visible());
}

TEST_F(FormsTest, ClosingTheMainWindowEndsRun)
{
    Reset r;
    app->CreateForm(g_a);
    bool shownInLoop = false;
    // The timer is queued before Run because Run blocks. It fires on a turn of the event loop, so
    // the lambda sees the state inside Run and its Close is what lets Run return.
    QTimer::singleShot(0, [&] {
        shownInLoop = g_a->Visible();
        g_a->Close();
    });
    app->Run();   // returns only because the main window closed
    EXPECT_TRUE(shownInLoop);
    EXPECT_TRUE(app->Terminated());
    EXPECT_TRUE(app->FormExists(g_a));   // destroyed by the application later, not by closing
}

TEST_F(FormsTest, RunWithoutMainWindowReturnsAtOnce)
{
    app->Run();
    // Staying false tells a Run that had nothing to show from one that was ended by closing the
    // main window.
    EXPECT_FALSE(app->Terminated());
}

TEST_F(FormsTest, ShowModalReturnsTheButtonsResult)
{
    TButton* ok = nullptr;
    std::vector<std::string> events;
    TTestForm* f = LoadForm("object frm_test: Tfrm_test\n object b: TButton\n  Caption = '&OK'\n  ModalResult = 1\n end\nend\n",
                            [&](TTestForm* form) { form->BindComponent("b", ok); });
    ASSERT_NE(f, nullptr);
    f->SetOnShow([&](TObject*) { events.push_back("show"); });
    f->SetOnHide([&](TObject*) { events.push_back("hide"); });
    bool modalWhileOpen = false;
    // ShowModal blocks, so the press is queued beforehand and runs inside the modal loop. "show"
    // standing before "press" in the log proves that OnShow came before the loop handled events.
    QTimer::singleShot(0, [&] {
        // Modality is checked both in the form's own flag and in what Qt regards as the active
        // modal window. The result is kept in a variable because all of this is undone once
        // ShowModal returns.
        modalWhileOpen = f->Modal() && f->Visible() && QApplication::activeModalWidget() == f->Widget();
        events.push_back("press");
        ok->Click();
    });
    EXPECT_EQ(f->ShowModal(), mrOk);
    EXPECT_TRUE(modalWhileOpen);
    EXPECT_FALSE(f->Visible());
    EXPECT_FALSE(f->Modal());
    EXPECT_EQ(events, (std::vector<std::string>{"show", "press", "hide"}));
}

TEST_F(FormsTest, CloseEndsShowModalWithCancelAndRunsOnCloseOnce)
{
    auto* f = NewForm<TBareForm>(app);
    int closes = 0;
    // The action arrives as caHide for a modal window as well. The counter catches a second
    // OnClose, which could come if both Close and the end of the modal loop asked the handler.
    f->SetOnClose([&](TObject*, TCloseAction& a) {
        ++closes;
        EXPECT_EQ(a, caHide);
    });
    QTimer::singleShot(0, [&] { f->Close(); });
    EXPECT_EQ(f->ShowModal(), mrCancel);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(f->Visible());

    // A close action of caNone keeps the modal loop going until a result comes.
    int round = 0;
    // The first result, mrCancel, meets round 0 and is refused with caNone, so the loop goes on.
    // The second, mrOk, meets round 1 and is let through, which leaves round at 2.
    f->SetOnClose([&](TObject*, TCloseAction& a) {
        if (round++ == 0)
            a = caNone;
    });
    QTimer::singleShot(0, [&] {
        f->SetModalResult(mrCancel);
        // Queued from inside the first timer so that the loop can judge mrCancel first. Setting
        // both results in one go would overwrite mrCancel before OnClose was asked about it.
        QTimer::singleShot(0, [&] { f->SetModalResult(mrOk); });
    });
    EXPECT_EQ(f->ShowModal(), mrOk);
    EXPECT_EQ(round, 2);
}

TEST_F(FormsTest, ErrorInOnShowIsReportedAndTheWindowStillShows)
{
    auto* f = NewForm<TBareForm>(app);
    f->SetOnShow([](TObject*) { throw Exception("picture missing"); });
    f->Show();
    EXPECT_TRUE(f->Visible());
    EXPECT_TRUE(f->Widget()->isVisible());
    EXPECT_EQ(errors, std::vector<std::string>{"picture missing"});
}

// The full area of the primary screen, including any part taken by panels or a task bar. The
// centring expectations below are computed from it.
QRect ScreenRect()
{
    return QGuiApplication::primaryScreen()->geometry();
}

TEST_F(FormsTest, ScreenCentreOnTheFirstShowOnly)
{
    auto* f = NewForm<TBareForm>(app);
    f->SetPosition(poScreenCenter);
    f->SetClientWidth(179);
    f->SetClientHeight(220);
    f->Show();
    const QRect s = ScreenRect();
    // The outer width counts, frame included, and an odd remainder is dropped: an outer width of
    // 179 on a screen 800 wide gives 621 / 2 = 310. The screen's own left edge is added because it
    // need not be 0.
    EXPECT_EQ(f->Left(), s.left() + (s.width() - f->Width()) / 2);
    EXPECT_EQ(f->Top(), s.top() + (s.height() - f->Height()) / 2);
    f->Hide();
    // Moved while hidden, so a second centring on Show would overwrite 7 and 9.
    f->SetBounds(7, 9, f->Width(), f->Height());
    f->Show();
    EXPECT_EQ(f->Left(), 7);
    EXPECT_EQ(f->Top(), 9);
}

// Positions are those of the outer window, while widths and heights are client sizes. The last two
// numbers are where the second window is expected.
struct CentreCase {
    int mainLeft, mainTop, mainW, mainH, ownW, ownH, left, top;
};

class MainFormCentreTest : public AppTest, public ::testing::WithParamInterface<CentreCase> {};

TEST_P(MainFormCentreTest, CentredOnTheMainWindowOnce)
{
    const CentreCase& c = GetParam();
    TForm* main = nullptr;
    TForm* own = nullptr;
    struct TMain : TForm {
        explicit TMain(TComponent* o) : TForm(o, nullptr) {}
    };
    TMain* m = nullptr;
    // The main window has to come from CreateForm, since one made directly does not become the
    // main window.
    app->CreateForm(m);
    main = m;
    own = NewForm<TBareForm>(app);
    // Client sizes: both windows get the same frame, so the outer sizes differ by as much.
    main->SetBounds(c.mainLeft, c.mainTop, 10, 10);
    // The 10 by 10 size was only a placeholder: the client sizes replace it, and the position must
    // survive that.
    main->SetClientWidth(c.mainW);
    main->SetClientHeight(c.mainH);
    main->Show();
    own->SetPosition(poMainFormCenter);
    own->SetClientWidth(c.ownW);
    own->SetClientHeight(c.ownH);
    own->Show();
    // The table is worked out from client sizes. That holds only while both frames are equally
    // large, so a difference stops the test here.
    ASSERT_EQ(main->Width() - main->ClientWidth(), own->Width() - own->ClientWidth());
    ASSERT_EQ(main->Height() - main->ClientHeight(), own->Height() - own->ClientHeight());
    EXPECT_EQ(main->Left(), c.mainLeft);
    EXPECT_EQ(own->Left(), c.left);
    EXPECT_EQ(own->Top(), c.top);
    // Moving the main window does not centre the window again.
    own->Hide();
    main->SetBounds(c.mainLeft + 40, c.mainTop + 30, main->Width(), main->Height());
    own->Show();
    EXPECT_EQ(own->Left(), c.left);
    EXPECT_EQ(own->Top(), c.top);
}

// The first row gives 100 + (400 - 201) / 2 = 199 and 50 + (300 - 101) / 2 = 149. In the second
// the window is larger than the main one, and the half is cut towards zero: 300 - 150 = 150. In
// the third 0 - 150 would be negative and becomes 0.
INSTANTIATE_TEST_SUITE_P(Cases, MainFormCentreTest,
                         ::testing::Values(CentreCase{100, 50, 400, 300, 201, 101, 199, 149},   // halves 99.5 -> 99
                                           CentreCase{300, 200, 200, 100, 501, 301, 150, 100},  // -150.5 -> -150
                                           CentreCase{0, 0, 200, 100, 500, 300, 0, 0},          // never below 0
                                           CentreCase{10, 20, 300, 200, 300, 200, 10, 20}));

TEST_F(FormsTest, ScreenIsTakenAs96PixelsPerInch)
{
    ASSERT_NE(Screen, nullptr);
    EXPECT_EQ(Screen->PixelsPerInch(), 96);
}

// Measures the line height with the fonts this machine has, so that the layout tests can compute
// their expectations instead of fixing them. Only the height is set; the rest of the font stays at
// its defaults.
int ScreenTextHeight(int pixelHeight)
{
    TFont f;
    f.SetHeight(pixelHeight);
    return FontLineMetrics(&f).height;
}

TEST_F(FormsTest, LayoutAt120PpiIsScaledByTheTextHeight)
{
    TLabel* lbl = nullptr;
    TButton* btn = nullptr;
    TTestForm* f = LoadForm("object frm_test: Tfrm_test\n ClientHeight = 264\n ClientWidth = 431\n"
                            " Font.Height = -14\n Font.Name = 'MS Sans Serif'\n PixelsPerInch = 120\n TextHeight = 16\n"
                            " object Label1: TLabel\n  Left = 156\n  Top = 21\n  Width = 170\n  Height = 48\n  AutoSize = False\n"
                            "  Font.Height = -15\n  ParentFont = False\n end\n"
                            " object Button1: TButton\n  Left = 344\n  Top = 8\n  Width = 81\n  Height = 25\n end\nend\n",
                            [&](TTestForm* form) {
                                form->BindComponent("Label1", lbl);
                                form->BindComponent("Button1", btn);
                            });
    ASSERT_NE(f, nullptr);
    // Fonts follow the screen's resolution first: -14 at 120 ppi is -11 at 96.
    EXPECT_EQ(f->Font()->Height(), -11);
    // The label has its own font, which is converted by itself: -15 * 96 / 120 = -12. The button
    // names none and takes the window's.
    EXPECT_EQ(lbl->Font()->Height(), -12);
    EXPECT_EQ(btn->Font()->Height(), -11);
    const int th = ScreenTextHeight(-11);
    // QFontInfo tells which font was really matched, not which was asked for. The fixed 13 is
    // checked only for two families; elsewhere the measured height stands.
    const QString family = QFontInfo(FontToQFont(f->Font())).family();
    if (family == "Liberation Sans" || family == "DejaVu Sans")
        EXPECT_EQ(th, 13);
    EXPECT_EQ(f->TextHeight(), th);
    EXPECT_EQ(f->PixelsPerInch(), 96);
    // Sizes follow the ratio of text heights, not that of the resolutions. With a height of 13,
    // 431 * 13 / 16 gives 350, while 431 * 96 / 120 would give 345.
    EXPECT_EQ(f->ClientWidth(), MulDiv(431, th, 16));
    EXPECT_EQ(f->ClientHeight(), MulDiv(264, th, 16));
    EXPECT_EQ(lbl->Left(), MulDiv(156, th, 16));
    EXPECT_EQ(lbl->Top(), MulDiv(21, th, 16));
    EXPECT_EQ(lbl->Width(), MulDiv(170, th, 16));
    EXPECT_EQ(btn->Left(), MulDiv(344, th, 16));
    EXPECT_EQ(btn->Height(), MulDiv(25, th, 16));
}

TEST_F(FormsTest, LayoutAt96PpiWithItsTextHeightStaysAsDesigned)
{
    const int th = ScreenTextHeight(-11);
    TLabel* lbl = nullptr;
    // The text height is written in at run time so that the ratio is exactly 1 on every machine. A
    // fixed number would scale the layout wherever the fonts measure differently.
    const std::string text = "object frm_test: Tfrm_test\n ClientWidth = 593\n ClientHeight = 514\n Font.Height = -11\n"
                             " PixelsPerInch = 96\n TextHeight = " + std::to_string(th) + "\n"
                             " object Label1: TLabel\n  Left = 358\n  Top = 465\n  AutoSize = False\n  Width = 97\n end\nend\n";
    TTestForm* f = LoadForm(text, [&](TTestForm* form) { form->BindComponent("Label1", lbl); });
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->ClientWidth(), 593);
    EXPECT_EQ(f->ClientHeight(), 514);
    EXPECT_EQ(lbl->Left(), 358);
    EXPECT_EQ(lbl->Width(), 97);
    EXPECT_EQ(f->Font()->Height(), -11);
}

TEST_F(FormsTest, ErrorsFromEventsGoToOnException)
{
    TButton* b = nullptr;
    TTestForm* f = LoadForm("object frm_test: Tfrm_test\n object b: TButton\n end\nend\n",
                            [&](TTestForm* form) { form->BindComponent("b", b); });
    ASSERT_NE(f, nullptr);
    b->SetOnClick([](TObject*) { throw Exception("handler failed"); });
    f->Show();
    // A press through the toolkit: the error must not leave its event handling.
    static_cast<QAbstractButton*>(b->Widget())->click();
    EXPECT_EQ(errors, std::vector<std::string>{"handler failed"});

    // An exception from the standard library, not of the class Exception, must reach the same list
    // with its message.
    app->HandleException(std::runtime_error("direct"));
    EXPECT_EQ(errors.back(), "direct");
}

struct TitleCase {
    const char* path;
    const char* title;
};

class TitleTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(TitleTest, DefaultTitleFromTheExecutableName)
{
    EXPECT_EQ(ApplicationTitleFromPath(GetParam().path), GetParam().title);
}

// The directory goes first, then everything from the first dot, and the rest gets one capital
// followed by small letters. "/opt/a.b/my.prog.bin" becomes "my.prog.bin", then "my", then "My";
// the dot in the directory plays no part. A name that starts with a dot leaves nothing.
INSTANTIATE_TEST_SUITE_P(Cases, TitleTest,
                         ::testing::Values(TitleCase{"/usr/bin/framorix", "Framorix"}, TitleCase{"FRAMORIX.EXE", "Framorix"},
                                           TitleCase{"/opt/a.b/my.prog.bin", "My"}, TitleCase{"x", "X"},
                                           TitleCase{"./fRaMo-rix2", "Framo-rix2"}, TitleCase{"", ""},
                                           TitleCase{"/tmp/.hidden", ""}));

TEST_F(FormsTest, ApplicationTitleDefaultsToTheProgramName)
{
    EXPECT_EQ(app->Title(), ApplicationTitleFromPath(app->ExeName()));
    // This is the test program's own name put through the same rule, so renaming the executable
    // changes the expected text.
    EXPECT_EQ(app->Title(), "Test_vcl_forms");
}

} // namespace

namespace {

// Work on a thread of its own that hands each step back through Queue.
class CountingThread : public TThread {
public:
    explicit CountingThread(std::vector<int>* seen) : seen_(seen) {}
    ~CountingThread() override { WaitFor(); }
    std::thread::id ran_on;

protected:
    void Execute() override
    {
        ran_on = std::this_thread::get_id();
        for (int i = 0; i < 3 && !Terminated(); ++i)
            Queue([seen = seen_, i] { seen->push_back(i); });
    }

private:
    std::vector<int>* seen_;
};

TEST(Threads, ExecuteRunsBesideAndQueueHandsBackInOrderFromTheEventLoop)
{
    std::vector<int> seen;
    {
        CountingThread t(&seen);
        t.Start();
        t.WaitFor();
        EXPECT_NE(t.ran_on, std::this_thread::get_id());
    }
    // Nothing runs before the event loop takes it, not even what the GUI thread queues itself.
    EXPECT_TRUE(seen.empty());
    TThread::Queue([&] { seen.push_back(3); });
    EXPECT_TRUE(seen.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, std::vector<int>({0, 1, 2, 3}));
}

} // namespace
