/*
 * Acts as the user for the window tests: a 5 ms timer looks for whatever window is up and answers
 * it from a prepared list, while the other helpers send mouse and key events straight to a
 * control's widget. The timer only fires while events are being processed, so a script is made
 * first and does its work while the tested code runs a menu or dialog. One cursor into the
 * answers, `next`, decides which kind of window may be answered. Message boxes named "notice" are
 * left to TakeNotice.
 */
#include "tests/app/frames_out_support.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "a_progress/a_progress.h"

struct DialogScript::Impl {
    std::vector<DialogAnswer> answers;
    std::size_t next = 0;
    std::vector<std::string> questions;
    std::vector<std::string> menu_items;
    int cancelled_at = -1;
    QTimer timer;

    // Looks at the next answer without using it up; whoever acts on the answer must advance
    // `next`. An answer of another kind gives nullptr, so answers are never taken out of order.
    const DialogAnswer* Next(DialogAnswer::Kind k) const
    {
        return next < answers.size() && answers[next].kind == k ? &answers[next] : nullptr;
    }

    // Handles at most one window per tick: a pop-up menu first, then a question box or file
    // dialog, and a progress window only when none of those was up.
    void Tick()
    {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            // With no Menu answer next, `wanted` stays empty: the items are still recorded, then
            // the menu is closed and no answer is used.
            std::string wanted = Next(DialogAnswer::Menu) ? answers[next].text : std::string();
            for (QAction* a : menu->actions())
                if (!a->isSeparator())
                    menu_items.push_back(a->text().toStdString() + "|" + a->shortcut().toString().toStdString() + "|" +
                                         (a->isEnabled() ? "1" : "0"));
            QAction* chosen = nullptr;
            for (QAction* a : menu->actions())
                if (!wanted.empty() && a->text().toStdString() == wanted)
                    chosen = a;
            if (!wanted.empty())
                ++next;
            if (chosen == nullptr && !wanted.empty())
                ADD_FAILURE() << "the menu has no item \"" << wanted << "\"";
            // A disabled item would not react to trigger() and the menu would stay open, so it is
            // closed instead. The answer has been used by then.
            if (chosen != nullptr && chosen->isEnabled())
                chosen->trigger();
            else
                menu->close();
            return;
        }
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible())
                continue;
            if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->objectName() != "notice") {
                questions.push_back(box->text().toStdString());
                QAbstractButton* press = nullptr;
                if (const DialogAnswer* a = Next(DialogAnswer::Message)) {
                    for (QAbstractButton* b : box->buttons())
                        if (b->text().toStdString() == a->text)
                            press = b;
                    // A button that does not exist fails the test, but the answer is still used
                    // and the box is rejected below, so the code waiting on the box goes on.
                    if (press == nullptr)
                        ADD_FAILURE() << "the question has no button \"" << a->text << "\": " << box->text().toStdString();
                    ++next;
                }
                if (press != nullptr)
                    press->click();
                else
                    box->reject();
                return;
            }
            if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
                if (const DialogAnswer* a = Next(DialogAnswer::File)) {
                    ++next;
                    // An empty path stands for the user cancelling the dialog.
                    if (a->text.empty()) {
                        dialog->reject();
                        return;
                    }
                    // "fileNameEdit" is the object name of the name box in Qt's own file dialog.
                    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
                    if (name == nullptr) {
                        ADD_FAILURE() << "the file dialog has no name box";
                        dialog->reject();
                        return;
                    }
                    name->setText(QString::fromStdString(a->text));
                    // Queued, so that accept() runs after this tick has returned; a question it
                    // leads to is then met by a later tick.
                    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
                } else {
                    ADD_FAILURE() << "a file dialog nobody expected";
                    dialog->reject();
                }
                return;
            }
        }
        if (const DialogAnswer* a = Next(DialogAnswer::ProgressCancel)) {
            if (frm_progress != nullptr && frm_progress->Visible()) {
                const std::string label = frm_progress->lbl_count->Caption();
                const std::size_t colon = label.find(": ");
                // "Pictures taken: 3 of 201" gives 3, as atoi stops at the space. A label without
                // ": " gives -1, which is below a cancel_at of 0 or more.
                const int count = colon == std::string::npos ? -1 : std::atoi(label.c_str() + colon + 2);
                if (count >= a->cancel_at) {
                    cancelled_at = count;
                    ++next;
                    frm_progress->btn_cancel->Click();
                }
            }
        }
    }
};

DialogScript::DialogScript(std::vector<DialogAnswer> answers) : d_(new Impl)
{
    d_->answers = std::move(answers);
    d_->timer.setInterval(5);
    // The lambda holds `this`, which stays valid because a script can't be copied and its
    // destructor stops the timer.
    QObject::connect(&d_->timer, &QTimer::timeout, [this] { d_->Tick(); });
    d_->timer.start();
}

DialogScript::~DialogScript()
{
    d_->timer.stop();
    delete d_;
}

const std::vector<std::string>& DialogScript::Questions() const { return d_->questions; }
const std::vector<std::string>& DialogScript::MenuItems() const { return d_->menu_items; }
int DialogScript::Used() const { return static_cast<int>(d_->next); }
int DialogScript::CancelledAt() const { return d_->cancelled_at; }

// Takes one notice per call, so a second call that returns "" shows that there was only one.
std::string TakeNotice()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box != nullptr && box->objectName() == "notice" && box->isVisible()) {
            const std::string text = box->text().toStdString();
            box->close();
            return text;
        }
    }
    return {};
}

void RightClick(TWinControl* control, TPoint p)
{
    QWidget* w = control->ClientWidget();
    const QPoint at(p.X, p.Y);
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, w->mapToGlobal(at));
    // sendEvent delivers at once: the control's handlers have run when this returns, so a test can
    // check their results on its next line.
    QApplication::sendEvent(w, &e);
}

void MenuKey(TWinControl* control)
{
    QWidget* w = control->Widget();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Menu, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Menu, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

void PressKey(TWinControl* control, int qtKey, bool ctrl, bool shift)
{
    QWidget* w = control->Widget();
    // A control may hold an inner widget with the focus, such as the line edit of a spin box; the
    // key then goes there.
    if (QWidget* focus = w->focusWidget(); focus != nullptr && w->isAncestorOf(focus))
        w = focus;
    Qt::KeyboardModifiers m = Qt::NoModifier;
    if (ctrl)
        m |= Qt::ControlModifier;
    if (shift)
        m |= Qt::ShiftModifier;
    // Qt offers a key as ShortcutOverride before the key press, which lets the focused widget
    // claim it ahead of a shortcut. The same order is kept here.
    QKeyEvent override(QEvent::ShortcutOverride, qtKey, m);
    QApplication::sendEvent(w, &override);
    QKeyEvent press(QEvent::KeyPress, qtKey, m);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, qtKey, m);
    QApplication::sendEvent(w, &release);
}
