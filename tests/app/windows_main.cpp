// Test main for the program's windows: the application and its three lasting windows exist for
// the whole run, made the way start-up makes them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "a_about/a_about.h"
#include "a_prev/a_prev.h"
#include "main_window/main_window.h"
#include "mci/media_device.h"
#include "vcl/forms.h"

void RecordError(const std::string& message);

int main(int argc, char* argv[])
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests at build time happens without the test environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Settings of this run only: nothing remembered from an earlier run or from the user.
    const std::filesystem::path config =
        std::filesystem::temp_directory_path() / ("framorix-config-" + std::to_string(::getpid()));
    std::filesystem::create_directories(config);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    mci::SetUpMediaLibraries();
    TApplicationHost host(argc, argv);
    Application->SetOnException([](TObject*, const std::exception& e) { RecordError(e.what()); });
    Application->CreateForm(frm_main);
    Application->CreateForm(frm_about);
    Application->CreateForm(frm_prev);
    frm_main->Show();
    Application->ProcessMessages();
    const int result = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(config, ec);
    return result;
}
