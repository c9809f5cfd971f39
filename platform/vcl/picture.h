// Pictures: one graphic of any registered file format.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "vcl/bitmap.h"
#include "vcl/classes.h"
#include "vcl/graphic.h"

// Holds one graphic of its own. Assigning copies the source into a new graphic of the same
// class and frees the previous one; every change fires OnChange.
class TPicture : public TPersistent {
public:
    TPicture();
    ~TPicture() override;
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    TGraphic* Graphic() const { return graphic_.get(); }
    void SetGraphic(TGraphic* g) { Assign(g); }
    // The graphic as a bitmap: a graphic of another class is replaced by an empty bitmap.
    TBitmap* Bitmap();
    int Width() const;
    int Height() const;
    // From a TPicture, a TGraphic, or nullptr (empties the picture).
    void Assign(TPersistent* Source) override;
    void SetOnChange(TNotifyEvent f) { on_change_ = std::move(f); }

    // A graphic of the class registered for the file's extension (bmp, jpg, jpeg, png, and any
    // registered later), read from the file.
    void LoadFromFile(const std::string& fileName);
    // The graphic in the format of the file's extension: one of another class is converted to
    // the registered class first (a bitmap saved as "x.png" is written as PNG). An extension
    // without a registered class writes the graphic's own format.
    void SaveToFile(const std::string& fileName);
    // Makes files ending in ".ext" (case ignored) read and written by graphics from `create`.
    static void RegisterFileFormat(const std::string& ext, const std::string& description,
                                   std::function<TGraphic*()> create);

private:
    void Take(std::unique_ptr<TGraphic> g);
    void Changed() { if (on_change_) on_change_(this); }
    std::unique_ptr<TGraphic> graphic_;
    TNotifyEvent on_change_;
};
