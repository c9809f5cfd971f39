/*
 * Decodes a JPEG resource by way of a memory stream and hands the result to an image control. The
 * form's show handler fetches the picture and its hide handler clears it, so the image control
 * holds it just while the window is shown.
 */
#include "a_about/a_about.h"

#include <memory>

#include "vcl/jpeg.h"
#include "winapi/windows.h"

Tfrm_about* frm_about = nullptr;

void LoadJpegResource(const std::string& name, TPicture* picture)
{
    HRSRC rs = FindResource(HInstance, name.c_str(), RT_RCDATA);
    if (rs == nullptr)
        throw EResNotFound("The picture resource " + name + " is missing from the program.");
    HGLOBAL h = LoadResource(HInstance, rs);
    const void* bytes = h ? LockResource(h) : nullptr;
    if (bytes == nullptr) {
        if (h)
            FreeResource(h);
        throw EResNotFound("The picture resource " + name + " cannot be loaded.");
    }

    // Owned here so that every path, the failing ones included, frees both.
    auto stream = std::make_unique<TMemoryStream>();
    auto jpeg = std::make_unique<TJPEGImage>();
    jpeg->SetPixelFormat(jf24Bit);
    jpeg->SetGrayscale(false);
    const DWORD size = SizeofResource(HInstance, rs);
    try {
        stream->SetSize(size);
        stream->SetPosition(0);
        stream->WriteBuffer(bytes, size);
    } catch (...) {
        // No smart pointer owns the resource handle, so a failed copy has to free it here before
        // the exception travels on.
        FreeResource(h);
        throw;
    }
    FreeResource(h);
    // Writing left the stream at its end, and the decoder reads from the current position, so it
    // must go back to the start.
    stream->Seek(0, soFromBeginning);
    jpeg->LoadFromStream(stream.get());
    picture->Assign(jpeg.get());
}

Tfrm_about::Tfrm_about(TComponent* AOwner) : TForm(AOwner, "TFRM_ABOUT")
{
    BindComponent("_splash", _splash);
    BindComponent("Button1", Button1);
    BindComponent("Label1", Label1);
    BindComponent("Label2", Label2);
    BindEvent("FormShow", this, &Tfrm_about::FormShow);
    BindEvent("FormHide", this, &Tfrm_about::FormHide);
}

void Tfrm_about::FormShow(TObject*)
{
    LoadJpegResource("QUORVEL", _splash->Picture());
}

void Tfrm_about::FormHide(TObject*)
{
    _splash->Picture()->Assign(nullptr);
}
