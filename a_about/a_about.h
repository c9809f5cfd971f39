// The about window, and the loader that puts an embedded JPEG picture into an image control.
#pragma once

#include <string>

#include "vcl/extctrls.h"
#include "vcl/forms.h"
#include "vcl/graphics.h"
#include "vcl/stdctrls.h"

// Puts the JPEG picture stored as raw-data resource `name` into `picture`, in 24-bit colour.
// A missing resource or undecodable data raises and leaves `picture` as it was.
void LoadJpegResource(const std::string& name, TPicture* picture);

class Tfrm_about : public TForm {
public:
    explicit Tfrm_about(TComponent* AOwner);

    TImage* _splash = nullptr;
    TButton* Button1 = nullptr;
    TLabel* Label1 = nullptr;
    TLabel* Label2 = nullptr;

    void FormShow(TObject* Sender);
    void FormHide(TObject* Sender);
};

extern Tfrm_about* frm_about;
