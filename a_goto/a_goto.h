// "Go to Frame…": takes a frame number or a time and names the frame; a position the video does
// not have gets a message in the window, which stays open.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "vcl/forms.h"
#include "vcl/stdctrls.h"

class Tfrm_goto : public TForm {
public:
    explicit Tfrm_goto(TComponent* AOwner);

    TLabel* lbl_prompt = nullptr;
    TEdit* ed_position = nullptr;
    TLabel* lbl_message = nullptr;
    TButton* btn_ok = nullptr;
    TButton* btn_cancel = nullptr;

    void btn_okClick(TObject* Sender);

    // Gives the frame for the typed text, or the message why there is none.
    std::function<std::string(const std::string& text, std::int64_t& frame)> find;
    // The frame found when the window closed with OK.
    std::int64_t frame = -1;
};

extern Tfrm_goto* frm_goto;
