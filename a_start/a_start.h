// The splash window shown while the program starts.
#pragma once

#include "vcl/extctrls.h"
#include "vcl/forms.h"
#include "vcl/stdctrls.h"

class Tfrm_start : public TForm {
public:
    explicit Tfrm_start(TComponent* AOwner);

    TImage* i_start = nullptr;
    TLabel* Label1 = nullptr;
    TShape* Shape1 = nullptr;
    TLabel* Label2 = nullptr;

    void FormCreate(TObject* Sender);
};

extern Tfrm_start* frm_start;
