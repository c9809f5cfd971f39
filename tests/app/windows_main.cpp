// Test main for the program's windows: the application and its three lasting windows exist for
// the whole run, made the way start-up makes them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <string>

#include "a_about/a_about.h"
#include "a_prev/a_prev.h"
#include "main_window/main_window.h"
#include "vcl/forms.h"

void RecordError(const std::string& message);

int main(int argc, char* argv[])
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests at build time happens without the test environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TApplicationHost host(argc, argv);
    Application->SetOnException([](TObject*, const std::exception& e) { RecordError(e.what()); });
    Application->CreateForm(frm_main);
    Application->CreateForm(frm_about);
    Application->CreateForm(frm_prev);
    frm_main->Show();
    Application->ProcessMessages();
    return RUN_ALL_TESTS();
}
