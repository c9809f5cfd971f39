// The desktop's clipboard: text, and pictures offered as PNG and BMP in 24 bits.
#pragma once

#include <string>

#include "vcl/classes.h"

class TClipboard : public TPersistent {
public:
    // A TGraphic or TPicture goes on as an image (its pixels in 24 bits); nullptr clears.
    void Assign(TPersistent* Source) override;
    std::string AsText() const;
    void SetAsText(const std::string& text);
    bool HasText() const;
    bool HasPicture() const;
    void Clear();
};

// The one clipboard of the program.
TClipboard* Clipboard();
