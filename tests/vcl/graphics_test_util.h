// Small helpers of the drawing tests.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "vcl/graphics.h"

constexpr TColor kGround = 0x336699;   // what a fresh test bitmap is filled with

inline std::unique_ptr<TBitmap> MakeBitmap(int w, int h, TColor ground = kGround)
{
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(pf24bit);
    b->SetSize(w, h);
    b->Canvas()->Brush()->SetColor(ground);
    b->Canvas()->Brush()->SetStyle(bsSolid);
    b->Canvas()->FillRect(Rect(0, 0, w, h));
    return b;
}

// A bitmap whose every pixel has its own colour, made from its coordinates.
inline TColor PatternColor(int x, int y) { return RGB(10 + 20 * x, 200 - 15 * y, (x * 7 + y * 13) & 0xFF); }

inline std::unique_ptr<TBitmap> MakePatternBitmap(int w, int h)
{
    auto b = MakeBitmap(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b->Canvas()->SetPixel(x, y, PatternColor(x, y));
    return b;
}

inline std::string Hex(TColor c)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%06X", static_cast<unsigned>(c) & 0xFFFFFFu);
    return buf;
}
