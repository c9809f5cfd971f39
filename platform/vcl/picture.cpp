// Pictures (their files are read and written in graphic_files.cpp).
#include "vcl/picture.h"

#include "vcl/canvas_backend.h"

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

TBitmap* TPicture::Bitmap()
{
    if (auto* b = dynamic_cast<TBitmap*>(graphic_.get()))
        return b;
    // Take fires OnChange, so merely asking for the bitmap of an empty picture or one of another
    // class counts as a change.
    Take(std::make_unique<TBitmap>());
    return static_cast<TBitmap*>(graphic_.get());
}

int TPicture::Width() const { return graphic_ ? graphic_->Width() : 0; }
int TPicture::Height() const { return graphic_ ? graphic_->Height() : 0; }

void TPicture::Assign(TPersistent* Source)
{
    if (Source == nullptr) {
        Take(nullptr);
        return;
    }
    if (auto* p = dynamic_cast<TPicture*>(Source)) {
        // A picture assigned to itself is left alone; an empty source passes nullptr on and
        // empties this one.
        if (p != this)
            Assign(p->Graphic());
        return;
    }
    if (auto* g = dynamic_cast<TGraphic*>(Source)) {
        // Assigning the picture's own graphic back does nothing and fires no OnChange.
        if (g == graphic_.get())
            return;
        // The copy is complete before the old graphic goes.
        std::unique_ptr<TGraphic> copy(g->Clone());
        Take(std::move(copy));
        return;
    }
    TPersistent::Assign(Source);
}

void TPicture::Take(std::unique_ptr<TGraphic> g)
{
    // Frees the previous graphic, then routes later edits of the new one to this picture's
    // OnChange.
    graphic_ = std::move(g);
    if (graphic_)
        graphic_->SetOnChange([this](TObject*) { Changed(); });
    Changed();
}
