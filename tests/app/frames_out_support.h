// Helpers for the tests of what leaves the program (saved and copied frames) and what comes in
// (dropped files, the command line): menus, message boxes and dialogs answered as a user would.
#pragma once

#include <string>
#include <vector>

#include "vcl/controls.h"

// One answer of a DialogScript, used in order for the windows that come up while it lives.
struct DialogAnswer {
    enum Kind { Menu, Message, File, ProgressCancel } kind;
    std::string text;   // Menu: the item's caption; Message: the button; File: the path typed
    int cancel_at = 0;  // ProgressCancel: cancel once the window counts this many
};

// Answers pop-up menus, question boxes, file and folder dialogs and progress windows in the
// order given, from a timer. A question box coming when no Message answer is next is recorded
// and cancelled.
class DialogScript {
public:
    explicit DialogScript(std::vector<DialogAnswer> answers);
    ~DialogScript();
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;

    // The texts of the question boxes seen, and of the menus' items as they were when shown
    // ("caption|shortcut|enabled" lines).
    const std::vector<std::string>& Questions() const;
    const std::vector<std::string>& MenuItems() const;
    // How many answers were used; the count the progress window showed when it was cancelled.
    int Used() const;
    int CancelledAt() const;

private:
    struct Impl;
    Impl* d_;
};

// The text of the notice on show (and closes it); "" when there is none.
std::string TakeNotice();

// A right click at p (client coordinates of the control), or the Menu key on it.
void RightClick(TWinControl* control, TPoint p);
void MenuKey(TWinControl* control);
// A key press with Ctrl / Shift on the control's widget, as the keyboard gives it to the focus.
void PressKey(TWinControl* control, int qtKey, bool ctrl, bool shift);
