// Shared helpers of the program's tests: the real windows, the real dialog answered by the test.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vcl/classes.h"
#include "vcl/graphics.h"

// Messages that reached the application's exception handler since the last call.
std::vector<std::string> TakeErrors();

// Answers the next open dialog that appears with `path`, or cancels it when path is empty.
void AnswerOpenDialog(const std::string& path);

// Handles events for about `ms` milliseconds.
void PumpEvents(int ms);

// Clicks a control the way the user does: exceptions go to the application's handler.
void UserClick(class TControl* control);

// Opens `path` through the main window's open dialog, as the user does, and lets it settle.
void OpenThroughDialog(const std::string& path);

// The lines of the main window's information list.
std::vector<std::string> InfoLines();

// A folder of its own for one test's files.
std::string TestDir(const std::string& name);

// What the main window shows in the rectangle, copied through its canvas.
TBitmap* GrabMainWindow(const TRect& r);

// Shows the preview through the main window's button and runs `whileShown` in it; `close` then
// closes it unless `whileShown` did. Fails the test where it was not shown or stayed open.
void RunPreview(const std::function<void()>& whileShown, const std::function<void()>& close);

// Puts `count` pictures of w x h, 24-bit, pixel (x, y) of picture i in colour(i, x, y), into the
// main window's frame list (kept in `frames`), item `selected` selected.
void FillFrameList(std::vector<std::unique_ptr<TBitmap>>& frames, int count, int w, int h, int selected,
                   const std::function<TColor(int, int, int)>& colour);
