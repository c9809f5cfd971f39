#include "project/framorix.h"

#include <exception>

#include "a_about/a_about.h"
#include "a_prev/a_prev.h"
#include "a_start/a_start.h"
#include "main_window/main_window.h"
#include "vcl/forms.h"
#include "winapi/windows.h"

int RunFramorix(int argc, char* argv[])
{
    TApplicationHost host(argc, argv);
    Application->Initialize();

    std::exception_ptr failure;
    try {
        frm_start = NewForm<Tfrm_start>(Application);
        frm_start->Show();
        frm_start->Refresh();
        Application->ProcessMessages();
        Application->CreateForm(frm_main);
        Application->CreateForm(frm_about);
        Application->CreateForm(frm_prev);
    } catch (...) {
        failure = std::current_exception();
    }
    // The splash goes and the loop runs even when a window could not be made.
    Sleep(1000);
    Application->ProcessMessages();
    if (frm_start != nullptr) {
        frm_start->Close();
        frm_start->Release();
    }
    Application->ProcessMessages();
    frm_start = nullptr;
    Application->Run();

    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            Application->ShowException(e);
        }
        return 1;
    }
    return 0;
}
