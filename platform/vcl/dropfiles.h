// Files dropped on a window from a file manager.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "vcl/classes.h"

class TWinControl;

// The local files of one drop, in the order the file manager gave them.
using TDropFilesEvent = std::function<void(TObject* Sender, const std::vector<std::string>& Files)>;

// With a handler, the control (a window and everything on it) takes drops of local files and
// hands each drop to the handler after the drop has ended; nullptr stops taking them.
void DragAcceptFiles(TWinControl* control, TDropFilesEvent handler);
