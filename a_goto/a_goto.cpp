/*
 * Binds the window's controls and, on OK, hands the typed text to `find`, closing when that
 * returns no message.
 */
#include "a_goto/a_goto.h"

Tfrm_goto* frm_goto = nullptr;

Tfrm_goto::Tfrm_goto(TComponent* AOwner) : TForm(AOwner, "TFRM_GOTO")
{
    BindComponent("lbl_prompt", lbl_prompt);
    BindComponent("ed_position", ed_position);
    BindComponent("lbl_message", lbl_message);
    BindComponent("btn_ok", btn_ok);
    BindComponent("btn_cancel", btn_cancel);
    BindEvent("btn_okClick", this, &Tfrm_goto::btn_okClick);
}

void Tfrm_goto::btn_okClick(TObject*)
{
    std::int64_t found = -1;
    // An empty text means success. `frame` is set after that check, so a refused entry leaves it
    // as it was.
    const std::string why = find ? find(ed_position->Text(), found) : std::string("Nothing to go to.");
    if (!why.empty()) {
        lbl_message->SetCaption(why);
        ed_position->SetFocus();
        ed_position->SelectAll();
        return;
    }
    frame = found;
    SetModalResult(mrOk);
}
