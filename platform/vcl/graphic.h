// The base of every picture format, and the errors of writing one to a file.
#pragma once

#include <string>

#include "vcl/canvas.h"
#include "vcl/classes.h"

// A file that could not be made or written; the message names the file and the reason.
class EFCreateError : public EStreamError { using EStreamError::EStreamError; };
class EWriteError : public EStreamError { using EStreamError::EStreamError; };

class TGraphic : public TPersistent {
public:
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual void SetWidth(int w) = 0;
    virtual void SetHeight(int h) = 0;
    virtual bool Empty() const = 0;
    virtual void LoadFromStream(TStream* stream) = 0;
    virtual void SaveToStream(TStream* stream) = 0;
    // A new graphic of the same class with a copy of this one's content.
    virtual TGraphic* Clone() const = 0;
    // Draws the whole graphic scaled (nearest neighbour) into r of the canvas.
    virtual void Draw(TCanvas* canvas, const TRect& r) = 0;

    // The file's whole content through LoadFromStream; EReadError names the file and the reason.
    void LoadFromFile(const std::string& fileName);
    // SaveToStream's data into a new file beside fileName that then takes its place, so the file
    // is either whole or as it was; EFCreateError / EWriteError name the file and the reason.
    void SaveToFile(const std::string& fileName);
    // The same without waiting for the disk to hold the file before it is renamed: for many
    // files in a row, where a system crash may lose the last ones but no error leaves a part.
    void SaveToFileUnsynced(const std::string& fileName);

    bool Transparent() const { return transparent_; }
    virtual void SetTransparent(bool t);

    void SetOnChange(TNotifyEvent f) { on_change_ = std::move(f); }
    const TNotifyEvent& OnChange() const { return on_change_; }

protected:
    void Changed() { if (on_change_) on_change_(this); }

private:
    bool transparent_ = false;
    TNotifyEvent on_change_;
};
