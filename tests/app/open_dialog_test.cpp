// Names typed into the real open dialog: a name that is an existing file is that file, quotes
// and all, before the dialog's reading of quoted lists.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include <string>

#include "main_window/main_window.h"
#include "tests/app/app_test_support.h"
#include "tests/support/avi_writer.h"

namespace {

std::string FramesLine()
{
    const TStrings* lines = frm_main->lbInfo->Items();
    return lines->Count() > 2 ? lines->Strings(2) : std::string();
}

void WriteVideo(const std::string& path, std::uint32_t frames)
{
    avitest::AviOptions o;
    o.frames = frames;
    o.width = 16;
    o.height = 12;
    avitest::WriteAviFile(path, o);
}

// Types `text` into the next open dialog's name box key by key, as a user does (the box has the
// focus, so the dialog's file list does not rewrite it), and confirms it with Enter.
void TypeIntoOpenDialog(const std::string& text)
{
    auto* timer = new QTimer();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, text]() {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (name == nullptr) {
            ADD_FAILURE() << "the open dialog has no file name box";
            dialog->reject();
            return;
        }
        dialog->activateWindow();
        name->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        EXPECT_TRUE(name->hasFocus()) << "the name box has no focus";
        for (const QChar ch : QString::fromStdString(text)) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(name, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(name, &release);
        }
        // Let the dialog's file list catch up with what was typed before confirming.
        QApplication::processEvents();
        QTimer::singleShot(50, name, [name]() {
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(name, &enter);
        });
    });
    timer->start();
}

struct TypedCase {
    const char* name;      // the file's name, typed as it is
    bool relative;         // typed without its folder, the dialog starting there
};

TEST(OpenDialog, TypedNameOfAnExistingFileIsThatFile)
{
    const std::string dir = TestDir("typed_names");
    // Decoys: the names a quoted-list reading of the typed text gives.
    WriteVideo(dir + "/double'single.avi", 3);
    WriteVideo(dir + "/quote", 3);
    WriteVideo(dir + "/a.avi", 3);
    const TypedCase cases[] = {
        {"quote\"double'single.avi", false},
        {"quote\"double'single.avi", true},
        {"\"a.avi\" \"b\".avi", true},
        {"two \"quoted\" words.avi", false},
        {"ends with quote\".avi", true},
    };
    const std::string initial = frm_main->od1->InitialDir();
    std::uint32_t frames = 10;
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.relative ? " (relative)" : ""));
        const std::string path = dir + "/" + c.name;
        WriteVideo(path, ++frames);
        frm_main->od1->SetInitialDir(c.relative ? dir : initial);
        TypeIntoOpenDialog(c.relative ? std::string(c.name) : path);
        UserClick(frm_main->btn_open);
        PumpEvents(100);
        const auto errors = TakeErrors();
        EXPECT_TRUE(errors.empty()) << errors.front();
        EXPECT_EQ(frm_main->od1->FileName(), path);
        EXPECT_EQ(FramesLine(), "Frames Count: " + std::to_string(frames));
    }
    frm_main->od1->SetInitialDir(initial);

    // A typed list of names that are not one file is still the dialog's list: the first file.
    frm_main->od1->SetInitialDir(dir);
    TypeIntoOpenDialog("\"a.avi\" \"double'single.avi\"");
    UserClick(frm_main->btn_open);
    PumpEvents(100);
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_EQ(frm_main->od1->FileName(), dir + "/a.avi");
    EXPECT_EQ(FramesLine(), "Frames Count: 3");
    frm_main->od1->SetInitialDir(initial);
}

} // namespace
