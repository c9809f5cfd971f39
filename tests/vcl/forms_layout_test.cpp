// The layout reader: what it builds from a layout text, and every way it refuses one.
#include <gtest/gtest.h>

#include "forms_test_util.h"
#include "vcl/comctrls.h"
#include "vcl/dialogs.h"
#include "vcl/extctrls.h"
#include "vcl/imglist.h"
#include "vcl/spin.h"
#include "vcl/stdctrls.h"

namespace {

using LayoutTest = AppTest;

// Targets for the two event signatures. The bodies are empty because the tests look only at
// whether a handler's type fits the event it is named for.
struct Handlers {
    void Click(TObject*) {}
    void Draw(TWinControl*, int, TRect, TOwnerDrawState) {}
};

// One refused layout. The name becomes part of the test's name, so it must be unique and hold only
// letters, digits and underscores.
struct ErrorCase {
    const char* name;
    const char* body;        // lines inside the window
    const char* expected;    // part of the message
};

const ErrorCase error_cases[] = {
    {"UnknownClass", "object w1: TFancyWidget\nend\n", "Layout TFRM_TEST: control w1: unknown class \"TFancyWidget\""},
    {"UnknownProperty", "object lbAVI: TListBox\n ItemHieght = 94\nend\n", "Layout TFRM_TEST: control lbAVI: unknown property \"ItemHieght\""},
    {"UnknownFontProperty", "object l1: TLabel\n Font.Weight = 3\nend\n", "control l1: unknown property \"Font.Weight\""},
    {"UnknownHandler", "object b1: TButton\n OnClick = NoSuchHandler\nend\n", "Layout TFRM_TEST: control b1: unknown handler \"NoSuchHandler\""},
    {"HandlerOfOtherType", "object lb: TListBox\n OnDrawItem = ClickHandler\nend\n", "control lb: handler \"ClickHandler\" does not fit event \"OnDrawItem\""},
    {"DrawHandlerAsClick", "object b1: TButton\n OnClick = DrawHandler\nend\n", "control b1: handler \"DrawHandler\" does not fit event \"OnClick\""},
    {"StringForInteger", "object l1: TLabel\n Left = 'ten'\nend\n", "control l1: property \"Left\" (line 3): expects an integer"},
    {"UnknownEnumValue", "object l1: TLabel\n Alignment = taMiddle\nend\n", "control l1: property \"Alignment\" (line 3): unknown value \"taMiddle\""},
    {"UnknownSetMember", "object tb: TToolBar\n EdgeBorders = [ebTop, ebInside]\nend\n", "unknown value \"ebInside\""},
    {"UnknownColour", "object p1: TPanel\n Color = clSunset\nend\n", "control p1: property \"Color\""},
    {"UnknownComponentReference", "object tb: TToolBar\n Images = il_missing\nend\n", "control tb: unknown component \"il_missing\""},
    {"ComponentOfWrongKind", "object l1: TLabel\nend\nobject tb: TToolBar\n Images = l1\nend\n", "component \"l1\" is of the wrong kind"},
    {"ControlInsideGraphicControl", "object l1: TLabel\n object l2: TLabel\n end\nend\n", "control l2: a control must lie on a windowed control"},
    {"DuplicateName", "object l1: TLabel\nend\nobject l1: TLabel\nend\n", "control l1: the name is used twice"},
    {"MissingEnd", "object l1: TLabel\n", "Layout TFRM_TEST: line"},
    {"Fraction", "object l1: TLabel\n Left = 2.5\nend\n", "fractional numbers are not supported"},
    {"UnclosedString", "object l1: TLabel\n Caption = 'open\nend\n", "string not closed"},
    {"IntegerTooLarge", "object l1: TLabel\n Left = 99999999999\nend\n", "integer out of range"},
    {"ResourceMissing", "object il: TImageList\n ResourceName = 'IL_NOT_THERE'\nend\n", "control il: property \"ResourceName\": Image list resource IL_NOT_THERE not found"},
};

// Joins the application fixture with the parameter interface, which gives TEST_P its GetParam.
class LayoutErrorTest : public LayoutTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(LayoutErrorTest, NamesWindowControlAndWord)
{
    const ErrorCase& c = GetParam();
    Handlers h;
    // Wraps the body in the window's own object and `end`, so a row must close the objects it
    // opens unless the missing `end` is its point.
    const std::string text = std::string("object frm_test: Tfrm_test\n") + c.body + "end\n";
    std::string error;
    // Both handlers are bound for each row. The two rows with a handler of another type therefore
    // fail on the type, while NoSuchHandler fails because the name is not bound.
    TTestForm* f = LoadForm(text, [&](TTestForm* form) {
        form->BindEvent("ClickHandler", &h, &Handlers::Click);
        form->BindEvent("DrawHandler", &h, &Handlers::Draw);
    }, &error);
    EXPECT_EQ(f, nullptr);
    // Looks for a part of the message only, so a row can leave out the leading words that others
    // check.
    EXPECT_NE(error.find(c.expected), std::string::npos) << "message: " << error;
}

// Names each case after its row instead of its index, so a failure points straight at the entry in
// the table.
INSTANTIATE_TEST_SUITE_P(Cases, LayoutErrorTest, ::testing::ValuesIn(error_cases),
                         [](const ::testing::TestParamInfo<ErrorCase>& i) { return std::string(i.param.name); });

TEST_F(LayoutTest, RootOfAnotherClassIsRefused)
{
    std::string error;
    EXPECT_EQ(LoadForm("object frm_other: Tfrm_other\nend\n", &error), nullptr);
    // The message has to name both sides: the layout being read and the class found in it.
    EXPECT_NE(error.find("Layout TFRM_TEST"), std::string::npos) << error;
    EXPECT_NE(error.find("Tfrm_other"), std::string::npos) << error;
}

TEST_F(LayoutTest, BoundFieldMissingFromTheLayoutIsAnError)
{
    TLabel* lbl = nullptr;
    std::string error;
    // A binding is also a demand: the layout itself is well formed and fails only because nothing
    // in it is called Label9.
    EXPECT_EQ(LoadForm("object frm_test: Tfrm_test\nend\n", [&](TTestForm* f) { f->BindComponent("Label9", lbl); }, &error), nullptr);
    EXPECT_NE(error.find("component \"Label9\" is bound but not in the layout"), std::string::npos) << error;
}

TEST_F(LayoutTest, BoundFieldOfAnotherLibraryClassIsAnError)
{
    TLabel* lbl = nullptr;
    std::string error;
    // TButton is a class the reader knows, but the bound field is a TLabel pointer, so the two
    // must be compared and the mismatch reported.
    EXPECT_EQ(LoadForm("object frm_test: Tfrm_test\n object Label1: TButton\n end\nend\n",
                       [&](TTestForm* f) { f->BindComponent("Label1", lbl); }, &error), nullptr);
    EXPECT_NE(error.find("control Label1: class \"TButton\" does not match"), std::string::npos) << error;

    // A misspelt class for a bound library field is unknown, not silently taken from the field.
    EXPECT_EQ(LoadForm("object frm_test: Tfrm_test\n object Label1: TLabell\n end\nend\n",
                       [&](TTestForm* f) { f->BindComponent("Label1", lbl); }, &error), nullptr);
    EXPECT_NE(error.find("control Label1: unknown class \"TLabell\""), std::string::npos) << error;
}

// A control class of the program's own, known to the reader only through its field.
class TOwnBox : public TGraphicControl {
public:
    using TGraphicControl::TGraphicControl;
    // Returns true for a property it has dealt with and hands all others to the base class.
    // Without that last call `Left = 3` in the test below would not reach the control.
    bool SetLayoutProperty(const std::string& name, const TLayoutValue& v, TLayoutContext& ctx) override
    {
        if (name == "Level") {
            // AsInt is the checked way to the value; the reader's table of errors above shows a
            // string given for an integer being refused.
            level = v.AsInt();
            return true;
        }
        return TGraphicControl::SetLayoutProperty(name, v, ctx);
    }
    int level = 0;
};

TEST_F(LayoutTest, ProgramClassComesFromItsField)
{
    TOwnBox* box = nullptr;
    // TOwnBox is registered nowhere in this test. The binding ties the name box1 to a field of
    // that type, and this is how the reader can create the object and fill in the pointer.
    TTestForm* f = LoadForm("object frm_test: Tfrm_test\n object box1: TOwnBox\n  Level = 7\n  Left = 3\n end\nend\n",
                            [&](TTestForm* form) { form->BindComponent("box1", box); });
    ASSERT_NE(f, nullptr);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->level, 7);
    EXPECT_EQ(box->Left(), 3);
    // The new control is both placed on the form and owned by it, as a control made by hand with
    // the form as owner and parent would be.
    EXPECT_EQ(box->Parent(), f);
    EXPECT_EQ(box->Owner(), f);
}

TEST_F(LayoutTest, ValuesOfEveryKindReachTheControls)
{
    TLabel* lbl = nullptr;
    TPanel* pnl = nullptr;
    TSpinEdit* se = nullptr;
    TOpenDialog* od = nullptr;
    Handlers h;
    // The text covers each kind of value at once: quoted strings with character codes, joined
    // strings, negative and hexadecimal integers, sets, enumerated names, colours, dotted font
    // properties and an event handler.
    TTestForm* f = LoadForm(
        "object frm_test: Tfrm_test\n"
        "  Caption = 'It''s a '#84'est'\n"
        "  ClientWidth = 300\n"
        "  ClientHeight = 200\n"
        "  BorderIcons = [biSystemMenu, biMinimize]\n"
        "  BorderStyle = bsSingle\n"
        "  Font.Height = -11\n"
        "  Font.Style = [fsBold, fsItalic]\n"
        "  Font.Charset = DEFAULT_CHARSET\n"
        "  PixelsPerInch = 96\n"
        "  TextHeight = 13\n"
        "  object Label1: TLabel\n"
        "    Left = -4\n    Top = 10\n    Caption = 'one' +\n      ' two'\n    AutoSize = False\n    Width = 40\n"
        "    Font.Color = $000000FF\n    ParentFont = False\n    Tag = 12\n"
        "  end\n"
        "  object P1: TPanel\n    Color = clWindow\n    BevelOuter = bvLowered\n    OnClick = ClickHandler\n"
        "    object se1: TSpinEdit\n      MaxValue = 10\n      MinValue = 1\n      Value = 4\n    end\n"
        "  end\n"
        "  object od1: TOpenDialog\n    Filter = 'AVI files (*.avi)|*.avi'\n  end\n"
        "end\n",
        [&](TTestForm* form) {
            form->BindComponent("Label1", lbl);
            form->BindComponent("P1", pnl);
            // se1 lies inside the panel, yet it is bound on the form like the others: bindings go
            // by name, whatever the nesting.
            form->BindComponent("se1", se);
            form->BindComponent("od1", od);
            form->BindEvent("ClickHandler", &h, &Handlers::Click);
        });
    ASSERT_NE(f, nullptr);
    // A doubled quote stands for one quote and #84 is the character T, so 'It''s a '#84'est' reads
    // as It's a Test.
    EXPECT_EQ(f->Caption(), "It's a Test");
    EXPECT_EQ(f->Name(), "frm_test");
    EXPECT_EQ(f->ClientWidth(), 300);
    EXPECT_EQ(f->BorderStyle(), bsSingle);
    EXPECT_TRUE(f->BorderIcons().Contains(biMinimize));
    // A set in the layout replaces the value as a whole: biMaximize is not listed, so it must be
    // absent.
    EXPECT_FALSE(f->BorderIcons().Contains(biMaximize));
    EXPECT_TRUE(f->Font()->Style().Contains(fsItalic));
    EXPECT_EQ(lbl->Left(), -4);
    // A plus sign at the end of a line joins the string with the one on the next line.
    EXPECT_EQ(lbl->Caption(), "one two");
    EXPECT_EQ(lbl->Width(), 40);
    // Colours keep red in the lowest byte, so $000000FF is red and not blue.
    EXPECT_EQ(lbl->Font()->Color(), clRed);
    EXPECT_FALSE(lbl->ParentFont());
    EXPECT_EQ(lbl->Tag(), 12);
    EXPECT_EQ(pnl->Color(), clWindow);
    EXPECT_EQ(pnl->BevelOuter(), bvLowered);
    EXPECT_EQ(se->Parent(), pnl);
    EXPECT_EQ(se->Value(), 4);
    EXPECT_EQ(od->Filter(), "AVI files (*.avi)|*.avi");
    // Only Label1 and P1 count: se1 belongs to the panel, and the open dialog is a component
    // without a place on the window.
    EXPECT_EQ(f->ControlCount(), 2);
    // Controls are numbered in the order the layout declares them.
    EXPECT_EQ(f->Controls(0), lbl);
    EXPECT_EQ(f->Controls(1), pnl);
}

TEST_F(LayoutTest, ReferencesResolveAcrossTheFile)
{
    // Images names a component that the file declares after the tool bar.
    TToolBar* tb = nullptr;
    TImageList* il = nullptr;
    // When `Images = il1` is read, il1 does not exist yet, so the reference has to be kept and
    // settled once the later object is there. Resolving it on the spot would report an unknown
    // component.
    TTestForm* f = LoadForm("object frm_test: Tfrm_test\n object tb: TToolBar\n  Images = il1\n end\n"
                            " object il1: TImageList\n  Width = 24\n  Height = 24\n end\nend\n",
                            [&](TTestForm* form) {
                                form->BindComponent("tb", tb);
                                form->BindComponent("il1", il);
                            });
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(tb->Images(), il);
    EXPECT_EQ(il->Width(), 24);
}

TEST_F(LayoutTest, ToolButtonsAreLaidOutByTheBar)
{
    TToolBar* tb = nullptr;
    std::string text = "object frm_test: Tfrm_test\n ClientWidth = 593\n object tb: TToolBar\n  Left = 0\n  Top = 0\n"
                       "  Width = 593\n  Height = 48\n  AutoSize = True\n  ButtonHeight = 44\n  ButtonWidth = 61\n"
                       "  EdgeBorders = [ebTop, ebBottom]\n  ShowCaptions = True\n";
    // The row of buttons: b is a button 61 wide, s a separator 25 wide.
    const char* kinds[] = {"b", "b", "s", "b", "s", "b", "s", "b"};
    for (int i = 0; i < 8; ++i) {
        text += "  object t" + std::to_string(i) + ": TToolButton\n";
        if (kinds[i][0] == 's')
            text += "   Width = 25\n   Style = tbsSeparator\n";
        else
            text += "   Caption = 'B" + std::to_string(i) + "'\n";
        text += "  end\n";
    }
    text += " end\nend\n";
    TTestForm* f = LoadForm(text, [&](TTestForm* form) { form->BindComponent("tb", tb); });
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(tb->ButtonCount(), 8);
    // Each left is the sum of the widths before it: 61 + 61 = 122 for the separator, + 25 = 147
    // for the next button, + 61 = 208, and so on. The layout gives the buttons no Left, so these
    // come from the bar.
    const int lefts[] = {0, 61, 122, 147, 208, 233, 294, 319};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(tb->Buttons(i)->Left(), lefts[i]) << "button " << i;
        // Button positions count from inside the etched edge, so Top is 0 although ebTop takes
        // room above the buttons.
        EXPECT_EQ(tb->Buttons(i)->Top(), 0);
        EXPECT_EQ(tb->Buttons(i)->Width(), kinds[i][0] == 's' ? 25 : 61);
        EXPECT_EQ(tb->Buttons(i)->Height(), 44);
    }
    // Sized to its buttons plus the two etched edges.
    EXPECT_EQ(tb->Height(), 48);
    // AutoSize fits the height only. The buttons end at 319 + 61 = 380, but the bar keeps its 593.
    EXPECT_EQ(tb->Width(), 593);
}

TEST_F(LayoutTest, WrappedButtonsStandInAColumn)
{
    TToolBar* tb = nullptr;
    // The bar gets neither Top nor Height; both are left to alRight. ClientWidth 569 less the
    // bar's 33 gives the 536 expected for Left.
    std::string text = "object frm_test: Tfrm_test\n ClientWidth = 569\n ClientHeight = 490\n"
                       " object tb: TToolBar\n  Left = 536\n  Width = 33\n  Align = alRight\n  ButtonHeight = 25\n"
                       "  ButtonWidth = 25\n  EdgeBorders = [ebLeft]\n";
    // Wrap ends the row after its button, so five wrapped buttons make five rows. The Tag records
    // the order of declaration and is checked against the index below.
    for (int i = 0; i < 5; ++i)
        text += "  object t" + std::to_string(i) + ": TToolButton\n   Wrap = True\n   Tag = " + std::to_string(i) + "\n  end\n";
    text += " end\nend\n";
    TTestForm* f = LoadForm(text, [&](TTestForm* form) { form->BindComponent("tb", tb); });
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(tb->Left(), 536);
    // The aligned bar takes the full client height, not the 5 * 25 = 125 pixels its buttons need.
    EXPECT_EQ(tb->Height(), 490);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(tb->Buttons(i)->Left(), 0);
        // Each row is one ButtonHeight further down: 0, 25, 50, 75, 100.
        EXPECT_EQ(tb->Buttons(i)->Top(), 25 * i);
        EXPECT_EQ(tb->Buttons(i)->Tag(), i);
    }
}

// Plain TEST from here on: these functions work on numbers and text alone and need no application
// fixture.
TEST(LayoutParse, MulDivRoundsHalvesAwayFromZero)
{
    EXPECT_EQ(MulDiv(156, 13, 16), 127);   // 126.75
    EXPECT_EQ(MulDiv(8, 13, 16), 7);       // 6.5
    // -104 / 16 is -6.5 and goes to -7, away from zero, so a negative offset scales as the mirror
    // image of a positive one.
    EXPECT_EQ(MulDiv(-8, 13, 16), -7);
    EXPECT_EQ(MulDiv(431, 13, 16), 350);   // 350.19
    // A zero divisor must not lead to a division; the call gives 5 back.
    EXPECT_EQ(MulDiv(5, 1, 0), 5);
}

TEST(LayoutParse, NestingAndLinesAreChecked)
{
    // Together with the loop this opens 101 objects, one inside the other, and closes none. The
    // parser has to answer with ELayoutError.
    std::string deep = "object a: TA\n";
    for (int i = 0; i < 100; ++i)
        deep += "object x" + std::to_string(i) + ": TPanel\n";
    EXPECT_THROW(ParseLayout(deep, "TA"), ELayoutError);
    // Caught by hand instead of with EXPECT_THROW, because the text of the message matters as
    // well.
    try {
        ParseLayout("object a: TA\n  Top = 1\n  Left = \nend\n", "TA");
        FAIL() << "no error";
    } catch (const ELayoutError& e) {
        EXPECT_NE(std::string(e.what()).find("line 3: value expected"), std::string::npos) << e.what();
    }
    // ParseLayout checks the form of the text, not the meaning of names, so the made-up properties
    // S and B pass. The last `end` has no line break after it, which must be accepted too.
    const TLayoutObject o = ParseLayout("object a: TA\n Color = $00FF00FF\n S = [ ]\n B = false\nend", "TA");
    // An assertion that stops the test, since the lines below index the list, which keeps the
    // properties in the order of the text.
    ASSERT_EQ(o.properties.size(), 3u);
    // The leading zero byte of $00FF00FF drops out, leaving 0xFF00FF.
    EXPECT_EQ(o.properties[0].second.Int, 0xFF00FF);
    EXPECT_TRUE(o.properties[1].second.Items.empty());
    // The word false in small letters becomes a Boolean value, not a name to be looked up.
    EXPECT_EQ(o.properties[2].second.Kind, TLayoutValue::Boolean);
    EXPECT_FALSE(o.properties[2].second.AsBool());
}

} // namespace
