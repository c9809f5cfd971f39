// Platform side of bitmap handles: the class library turns an HBITMAP into its pixels here.
#pragma once

#include <QImage>

#include "winapi/windows.h"

// The pixels behind a handle made by LoadBitmap (a null image for a null handle). The handle keeps
// its own copy; free it with DeleteObject.
QImage BitmapHandleImage(HBITMAP h);
inline QImage BitmapImage(HBITMAP h) { return BitmapHandleImage(h); }
