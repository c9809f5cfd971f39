// Shared set-up of the window and control tests: a fresh application object per test, with its
// errors collected instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vcl/forms.h"

class AppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(Application, nullptr);
        app = new TApplication();
        app->SetOnException([this](TObject*, const std::exception& e) { errors.push_back(e.what()); });
    }
    void TearDown() override
    {
        delete app;
        app = nullptr;
    }
    TApplication* app = nullptr;
    std::vector<std::string> errors;
};

// A window whose layout text the test gives.
class TTestForm : public TForm {
public:
    explicit TTestForm(TComponent* owner, const char* name = "TFRM_TEST") : TForm(owner, name) {}
};

// A window without a layout.
class TBareForm : public TForm {
public:
    explicit TBareForm(TComponent* owner) : TForm(owner, nullptr) {}
};

// The window described by `layout`, or nullptr after a failure whose message goes to `error`.
template <typename Bind>
TTestForm* LoadForm(const std::string& layout, Bind bind, std::string* error = nullptr)
{
    auto* f = new TTestForm(Application);
    bind(f);
    try {
        f->InitializeFormFromText(layout);
    } catch (const ELayoutError& e) {
        if (error)
            *error = e.what();
        delete f;
        return nullptr;
    }
    return f;
}

inline TTestForm* LoadForm(const std::string& layout, std::string* error = nullptr)
{
    return LoadForm(layout, [](TTestForm*) {}, error);
}
