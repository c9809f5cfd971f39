/*
 * Binds the splash form's components and its FormCreate event by name; that handler loads the JPEG
 * resource CLOCK into the image.
 */
#include "a_start/a_start.h"

#include "a_about/a_about.h"

Tfrm_start* frm_start = nullptr;

Tfrm_start::Tfrm_start(TComponent* AOwner) : TForm(AOwner, "TFRM_START")
{
    BindComponent("i_start", i_start);
    BindComponent("Label1", Label1);
    BindComponent("Shape1", Shape1);
    BindComponent("Label2", Label2);
    BindEvent("FormCreate", this, &Tfrm_start::FormCreate);
}

void Tfrm_start::FormCreate(TObject*)
{
    LoadJpegResource("CLOCK", i_start->Picture());
}
