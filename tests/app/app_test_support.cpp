/*
 * Helpers that let tests drive the real windows as a user would: clicking controls, answering the
 * open dialog, running the preview and reading back what is shown. Modal windows hold up the call
 * that opens them, so their answers are set up on timers before the click. The helpers work on the
 * global forms frm_main and frm_prev, which must exist first. Error messages gather in one list
 * shared by the whole test process until TakeErrors empties it.
 */
#include "tests/app/app_test_support.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <gtest/gtest.h>
#include <QTimer>

#include <filesystem>

#include "a_prev/a_prev.h"
#include "main_window/main_window.h"
#include "vcl/canvas_backend.h"
#include "vcl/forms.h"

namespace {
std::vector<std::string> g_errors;
}

void RecordError(const std::string& message) { g_errors.push_back(message); }

// The swap hands over the messages and leaves the list empty, so a second call returns only what
// was recorded in between.
std::vector<std::string> TakeErrors()
{
    std::vector<std::string> out;
    out.swap(g_errors);
    return out;
}

// Call this before the click that opens the dialog. It returns at once, and the timer looks every
// 10 ms until a file dialog appears; an empty path cancels the dialog. The lambda copies `path`
// because it runs after this function has returned.
void AnswerOpenDialog(const std::string& path)
{
    auto* timer = new QTimer();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, path]() {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* d = qobject_cast<QFileDialog*>(w);
                if (d != nullptr && d->isVisible())
                    dialog = d;
            }
        }
        if (dialog == nullptr)
            return;
        timer->stop();
        // The timer is deleted later because its own signal is still being handled here.
        timer->deleteLater();
        if (path.empty()) {
            dialog->reject();
        } else {
            // Typed into the name box and confirmed, as a user does.
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            // Rejecting the dialog ends its modal loop, so the test fails instead of hanging.
            if (name == nullptr) {
                ADD_FAILURE() << "the open dialog has no file name box";
                dialog->reject();
                return;
            }
            name->setText(QString::fromStdString(path));
            // Queued, so the dialog closes only after this handler has returned to the event loop.
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        }
    });
    timer->start();
}

// Handles events at least once, even when `ms` is 0.
void PumpEvents(int ms)
{
    QElapsedTimer t;
    t.start();
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    } while (t.elapsed() < ms);
}

void UserClick(TControl* control)
{
    SafeCall([control] { control->Click(); }, control);
}

void OpenThroughDialog(const std::string& path)
{
    AnswerOpenDialog(path);
    UserClick(frm_main->btn_open);
    PumpEvents(150);
}

std::vector<std::string> InfoLines()
{
    std::vector<std::string> out;
    for (int i = 0; i < frm_main->lbInfo->Items()->Count(); ++i)
        out.push_back(frm_main->lbInfo->Items()->Strings(i));
    return out;
}

std::string TestDir(const std::string& name)
{
    namespace fs = std::filesystem;
    // The process id keeps test programs running at the same time apart. A folder that already
    // exists is reused with its contents.
    const fs::path dir = fs::temp_directory_path() / ("framorix-app-" + std::to_string(::getpid())) / name;
    fs::create_directories(dir);
    return dir.string();
}

// The caller owns the returned bitmap and must delete it.
TBitmap* GrabMainWindow(const TRect& r)
{
    auto* bmp = new TBitmap();
    bmp->SetWidth(r.Width());
    bmp->SetHeight(r.Height());
    bmp->SetPixelFormat(pf24bit);
    bmp->Canvas()->CopyRect(bmp->Canvas()->ClipRect(), frm_main->Canvas(), r);
    return bmp;
}

void RunPreview(const std::function<void()>& whileShown, const std::function<void()>& close)
{
    bool ran = false;
    // Set up before the click, since UserClick is expected to return only once the preview has
    // closed. Capturing by reference relies on that: the lambda uses this function's locals and
    // parameters.
    QTimer::singleShot(20, [&] {
        ran = true;
        PumpEvents(10);
        whileShown();
        if (frm_prev->Visible())
            close();
    });
    // Closes a preview that is still open after 60 seconds. As a local object, the guard is
    // cancelled when the function returns.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        ADD_FAILURE() << "the preview did not close";
        frm_prev->Close();
    });
    guard.start(60000);
    UserClick(frm_main->btn_prev);
    EXPECT_TRUE(ran) << "the preview was not shown";
}

// `frames` owns the bitmaps while the list box is given raw pointers, so the caller must keep
// `frames` alive as long as the list uses them. For the same reason the list is cleared before the
// old bitmaps are freed.
void FillFrameList(std::vector<std::unique_ptr<TBitmap>>& frames, int count, int w, int h, int selected,
                   const std::function<TColor(int, int, int)>& colour)
{
    frm_main->lbAVI->Clear();
    frames.clear();
    for (int i = 0; i < count; ++i) {
        auto b = std::make_unique<TBitmap>();
        b->SetPixelFormat(pf24bit);
        b->SetSize(w, h);
        QImage& img = BitmapImage(b.get());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                img.setPixel(x, y, ColorToQColor(colour(i, x, y)).rgb());
        BitmapChanged(b.get());
        frm_main->lbAVI->Items()->AddObject("Frame " + std::to_string(i), b.get());
        // Moving the unique_ptr leaves the bitmap at its address, so the pointer given to the list
        // stays valid.
        frames.push_back(std::move(b));
    }
    frm_main->lbAVI->SetItemIndex(selected);
}
