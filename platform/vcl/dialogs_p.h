// Toolkit side of the message boxes, for the class library's dialog units only.
#pragma once

#include <QMessageBox>

#include "vcl/dialogs.h"

QMessageBox::Icon MessageBoxIcon(TMsgDlgType type);
