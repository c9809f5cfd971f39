/*
 * Turns the text description of a window into live components on a form. ParseLayout builds a tree
 * of TLayoutObject nodes with their property values; ReadLayout then walks it, first creating and
 * parenting the components, then setting their properties, then ending the loading state. Classes
 * come from a registry shared by all forms and guarded by a mutex, or from the factories of the
 * form's bound fields. Values are checked for their kind only when a component asks for them
 * through the TLayoutValue accessors. Errors leave as ELayoutError, and the parser or the
 * TLayoutContext puts the place in front of the message.
 */
#include "vcl/layout.h"

#include <cctype>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>

#include "vcl/comctrls.h"
#include "vcl/controls.h"
#include "vcl/dialogs.h"
#include "vcl/extctrls.h"
#include "vcl/forms.h"
#include "vcl/imglist.h"
#include "vcl/spin.h"
#include "vcl/stdctrls.h"

namespace {

// A value of the wrong kind; the reader adds the window, the control and the property.
class ELayoutValueError : public ELayoutError {
public:
    using ELayoutError::ELayoutError;
};

// This is 4 MiB; a text of exactly that size still passes.
constexpr std::size_t max_layout_size = 4u << 20;
// The root has depth 0, so 64 levels of children pass and the 65th fails. The limit bounds the
// recursion of ParseObject and also that of the create step in ReadLayout, which walks the same
// tree.
constexpr int max_depth = 64;

// Compares byte by byte without regard to case. The casts are needed because tolower is undefined
// for negative char values, which bytes of UTF-8 text can be.
bool SameText(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Values

int TLayoutValue::AsInt() const
{
    if (Kind != Integer)
        throw ELayoutValueError("expects an integer");
    // The parser accepts numbers beyond 32 bits, so the range is checked here: $FFFFFFFF is
    // 4294967295 and fails, although AsColorBits takes it.
    if (Int < std::numeric_limits<std::int32_t>::min() || Int > std::numeric_limits<std::int32_t>::max())
        throw ELayoutValueError("integer out of range");
    return static_cast<int>(Int);
}

// Accepts both the signed and the unsigned way to write 32 bits: -1 and $FFFFFFFF give the same
// result, and so do -2147483648 and $80000000.
std::uint32_t TLayoutValue::AsColorBits() const
{
    if (Kind != Integer)
        throw ELayoutValueError("expects an integer");
    if (Int < std::numeric_limits<std::int32_t>::min() || Int > std::numeric_limits<std::uint32_t>::max())
        throw ELayoutValueError("integer out of range");
    return static_cast<std::uint32_t>(Int);
}

bool TLayoutValue::AsBool() const
{
    if (Kind != Boolean)
        throw ELayoutValueError("expects True or False");
    return Int != 0;
}

const std::string& TLayoutValue::AsString() const
{
    if (Kind != String)
        throw ELayoutValueError("expects a string");
    return Str;
}

const std::string& TLayoutValue::AsIdent() const
{
    if (Kind != Identifier)
        throw ELayoutValueError("expects a name");
    return Str;
}

const std::vector<std::string>& TLayoutValue::AsSet() const
{
    if (Kind != Set)
        throw ELayoutValueError("expects a set [...]");
    return Items;
}

// Each item sets the bit of its position in names: with names a, b, c the set [c, a] gives 4 + 1 =
// 5. An empty set gives 0 and a repeated item changes nothing. Names after the 32nd are not looked
// at, as the result has no bits for them.
std::uint32_t TLayoutValue::AsSetOf(const std::vector<std::string>& names) const
{
    std::uint32_t bits = 0;
    for (const std::string& item : AsSet()) {
        bool found = false;
        for (std::size_t i = 0; i < names.size() && i < 32; ++i)
            if (SameText(item, names[i])) {
                bits |= 1u << i;
                found = true;
            }
        if (!found)
            throw ELayoutValueError("unknown value \"" + item + "\"");
    }
    return bits;
}

// The result is the position in names, so a caller that casts it to an enum must list the names in
// the order of the enum's values, counted from 0.
int TLayoutValue::AsEnum(const std::vector<std::string>& names) const
{
    const std::string& id = AsIdent();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (SameText(id, names[i]))
            return static_cast<int>(i);
    throw ELayoutValueError("unknown value \"" + id + "\"");
}

// Computes v * m / d, rounded to the nearest integer. The product of two ints fits in 64 bits, and
// a result beyond int is clamped to its limits. A zero divisor returns v unchanged.
int MulDiv(int v, int m, int d)
{
    if (d == 0)
        return v;
    const long long n = static_cast<long long>(v) * m;
    // Division truncates, so the remainder decides about rounding: 7 * 1 / 2 gives q = 3, r = 1
    // and becomes 4; -7 gives -3, r = -1 and becomes -4. The direction comes from the signs of n
    // and d because q itself may be 0, as for -1 * 1 / 2, which becomes -1.
    long long q = n / d;
    const long long r = n % d;
    // Halves away from zero.
    if (2 * std::llabs(r) >= std::llabs(static_cast<long long>(d)))
        q += ((n < 0) != (d < 0)) ? -1 : 1;
    if (q > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (q < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(q);
}

// ---------------------------------------------------------------------------------------------
// Context

TLayoutContext::TLayoutContext(TForm* root, std::string windowName) : root_(root), window_(std::move(windowName)) {}

// Gives the form in which component and handler names are looked up, which makes both lookups
// blind to case.
std::string TLayoutContext::Lower(const std::string& s)
{
    std::string r = s;
    for (char& c : r)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// Finds components that ReadLayout has registered with AddComponent. All of them are registered
// before the first property is set, so a property may name a component that stands further down in
// the layout. An unknown name does not return.
TComponent* TLayoutContext::Component(const std::string& name) const
{
    auto it = components_.find(Lower(name));
    if (it == components_.end())
        Fail("unknown component \"" + name + "\" in property \"" + property_ + "\"");
    return it->second;
}

// The result points into the form's own bindings and is nullptr when there is no form or no such
// handler. Keys of the handlers map must be in lower case, since the name is lowered before the
// search.
const std::any* TLayoutContext::FindHandler(const std::string& name) const
{
    if (root_ == nullptr)
        return nullptr;
    const TLayoutBindings& b = root_->bindings_;
    auto it = b.handlers.find(Lower(name));
    return it == b.handlers.end() ? nullptr : &it->second;
}

// ReadLayout recognises these messages by their leading "Layout " and does not wrap them again, so
// the beginning of the text must stay as it is.
void TLayoutContext::Fail(const std::string& what) const
{
    throw ELayoutError("Layout " + window_ + ": control " + (control_.empty() ? "?" : control_) + ": " + what);
}

// ---------------------------------------------------------------------------------------------
// Registry of the library's own classes

namespace {

// The list is filled with the library's classes on first use, so it does not depend on the order
// in which static objects are initialised. Callers hold RegistryMutex while they use it.
std::vector<TLayoutClass>& Registry()
{
    static std::vector<TLayoutClass> classes;
    static std::once_flag once;
    std::call_once(once, [] {
        auto add = [](TLayoutClass c) { classes.push_back(std::move(c)); };
        // The pointer argument only carries the type T and is never dereferenced. The entry's test
        // uses dynamic_cast, so it also accepts objects of classes derived from T.
        auto make = []<typename T>(const char* name, T*) {
            return TLayoutClass{name, typeid(T), [](TComponent* o) -> TComponent* { return new T(o); },
                                [](TComponent* c) { return dynamic_cast<T*>(c) != nullptr; }};
        };
        add(make("TLabel", static_cast<TLabel*>(nullptr)));
        add(make("TButton", static_cast<TButton*>(nullptr)));
        add(make("TEdit", static_cast<TEdit*>(nullptr)));
        add(make("TListBox", static_cast<TListBox*>(nullptr)));
        add(make("TPanel", static_cast<TPanel*>(nullptr)));
        add(make("TBevel", static_cast<TBevel*>(nullptr)));
        add(make("TShape", static_cast<TShape*>(nullptr)));
        add(make("TImage", static_cast<TImage*>(nullptr)));
        add(make("TScrollBox", static_cast<TScrollBox*>(nullptr)));
        add(make("TToolBar", static_cast<TToolBar*>(nullptr)));
        add(make("TToolButton", static_cast<TToolButton*>(nullptr)));
        add(make("TStatusBar", static_cast<TStatusBar*>(nullptr)));
        add(make("TSpinEdit", static_cast<TSpinEdit*>(nullptr)));
        add(make("TOpenDialog", static_cast<TOpenDialog*>(nullptr)));
        add(make("TImageList", static_cast<TImageList*>(nullptr)));
    });
    return classes;
}

std::mutex& RegistryMutex()
{
    static std::mutex m;
    return m;
}

} // namespace

// A class whose name is already known, in whatever case, replaces the old entry in place, so a
// program can put its own class behind a library name.
void RegisterLayoutClass(TLayoutClass cls)
{
    std::lock_guard<std::mutex> lock(RegistryMutex());
    auto& r = Registry();
    for (auto& c : r)
        if (SameText(c.name, cls.name)) {
            c = std::move(cls);
            return;
        }
    r.push_back(std::move(cls));
}

// The result points into the registry, so it holds only until a later registration, which may
// replace or move the entries.
const TLayoutClass* FindLayoutClass(const std::string& name)
{
    std::lock_guard<std::mutex> lock(RegistryMutex());
    for (const auto& c : Registry())
        if (SameText(c.name, name))
            return &c;
    return nullptr;
}

// Matches the exact type, unlike the entry's isA test: a class derived from a registered one is
// not found unless it is registered itself.
const TLayoutClass* FindLayoutClass(std::type_index type)
{
    std::lock_guard<std::mutex> lock(RegistryMutex());
    for (const auto& c : Registry())
        if (c.type == type)
            return &c;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Parser

namespace {

// A recursive descent parser over one text. The methods share the read position and the line
// number and must move both together, since messages name the current line.
class Parser {
public:
    Parser(const std::string& text, const std::string& window) : s_(text), window_(window) {}

    // Accepts exactly one outer object; only blanks and comments may stand around it.
    TLayoutObject ParseRoot()
    {
        SkipSpace();
        TLayoutObject root = ParseObject(0);
        SkipSpace();
        if (pos_ < s_.size())
            Fail("text after the last \"end\"");
        return root;
    }

private:
    [[noreturn]] void Fail(const std::string& what) const
    {
        throw ELayoutError("Layout " + window_ + ": line " + std::to_string(line_) + ": " + what);
    }

    void SkipSpace()
    {
        while (pos_ < s_.size()) {
            const char c = s_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++pos_;
            } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '/') {
                // Stops in front of the line end, so that the next round of the outer loop counts
                // the line.
                while (pos_ < s_.size() && s_[pos_] != '\n')
                    ++pos_;
            } else {
                break;
            }
        }
    }

    static bool IdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
    static bool IdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

    // With dotted set, names such as Font.Name are read as one word. A dot is taken only when a
    // name follows it, so "Font." ends before the dot.
    std::string Ident(bool dotted)
    {
        SkipSpace();
        if (pos_ >= s_.size() || !IdentStart(s_[pos_]))
            Fail(pos_ >= s_.size() ? "unexpected end of the layout" : std::string("a name expected at '") + s_[pos_] + "'");
        const std::size_t start = pos_;
        while (pos_ < s_.size() && (IdentChar(s_[pos_]) || (dotted && s_[pos_] == '.' && pos_ + 1 < s_.size() && IdentStart(s_[pos_ + 1]))))
            ++pos_;
        return s_.substr(start, pos_ - start);
    }

    void Expect(char c)
    {
        SkipSpace();
        if (pos_ >= s_.size() || s_[pos_] != c)
            Fail(std::string("'") + c + "' expected");
        ++pos_;
    }

    TLayoutObject ParseObject(int depth)
    {
        if (depth > max_depth)
            Fail("objects nested too deeply");
        TLayoutObject o;
        // Both callers have skipped the blanks already, so this is the line of the "object"
        // keyword.
        o.line = line_;
        const std::string kw = Ident(false);
        if (!SameText(kw, "object"))
            Fail("\"object\" expected, found \"" + kw + "\"");
        o.name = Ident(false);
        Expect(':');
        o.className = Ident(false);
        for (;;) {
            SkipSpace();
            if (pos_ >= s_.size())
                Fail("\"end\" missing for object " + o.name);
            // Whether a child or a property follows shows only after the word is read. For a child
            // the position goes back, because the nested call reads the keyword itself.
            const std::size_t save = pos_;
            const int saveLine = line_;
            const std::string word = Ident(true);
            if (SameText(word, "end"))
                return o;
            if (SameText(word, "object")) {
                pos_ = save;
                line_ = saveLine;
                o.children.push_back(ParseObject(depth + 1));
                continue;
            }
            if (SameText(word, "inherited") || SameText(word, "inline"))
                Fail("\"" + word + "\" objects are not supported");
            Expect('=');
            TLayoutValue v = ParseValue();
            // Properties stay in the order of the text and are later set in that order. One that
            // is written twice is also set twice.
            o.properties.emplace_back(word, std::move(v));
        }
    }

    // Appends one code point as one to four bytes, the first carrying the high bits and the others
    // six bits each. Code 233 (0xE9) has 3 above its low six bits 0x29, which gives C3 A9.
    void AppendUtf8(std::string& out, long cp)
    {
        if (cp < 0 || cp > 0x10FFFF)
            Fail("character code out of range");
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // 'text' pieces and #code characters, joined directly or with '+' (also across lines).
    std::string ParseString()
    {
        std::string out;
        for (;;) {
            if (pos_ < s_.size() && s_[pos_] == '\'') {
                ++pos_;
                for (;;) {
                    // A string piece cannot run over a line end, so a forgotten quote is reported
                    // on its own line instead of swallowing the text after it.
                    if (pos_ >= s_.size() || s_[pos_] == '\n')
                        Fail("string not closed");
                    if (s_[pos_] == '\'') {
                        // Two quotes in a row stand for one: 'It''s' becomes It's.
                        if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '\'') {
                            out += '\'';
                            pos_ += 2;
                            continue;
                        }
                        ++pos_;
                        break;
                    }
                    out += s_[pos_++];
                }
            } else if (pos_ < s_.size() && s_[pos_] == '#') {
                ++pos_;
                long cp = 0;
                int digits = 0;
                while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) {
                    cp = cp * 10 + (s_[pos_++] - '0');
                    // The limit keeps cp within a long while digits are added; AppendUtf8 then
                    // checks the real range.
                    if (++digits > 7)
                        Fail("character code too long");
                }
                if (digits == 0)
                    Fail("character code expected after '#'");
                AppendUtf8(out, cp);
            } else {
                break;
            }
            // A '+' continues the string.
            const std::size_t save = pos_;
            const int saveLine = line_;
            SkipSpace();
            if (pos_ < s_.size() && s_[pos_] == '+') {
                ++pos_;
                SkipSpace();
                if (pos_ >= s_.size() || (s_[pos_] != '\'' && s_[pos_] != '#'))
                    Fail("string expected after '+'");
            } else {
                // Without a '+' the skipped blanks are given back, so pieces without it must
                // touch: 'a'#10'b' is one string of three characters, while in 'a' 'b' the string
                // ends after the first piece.
                pos_ = save;
                line_ = saveLine;
                if (pos_ >= s_.size() || (s_[pos_] != '\'' && s_[pos_] != '#'))
                    break;
            }
        }
        return out;
    }

    TLayoutValue ParseValue()
    {
        const int valueLine = line_;
        SkipSpace();
        // A value has to start on the line of its '='. Otherwise the name on the next line would
        // be taken as the value, so the line number is put back and the error names the line with
        // the '='.
        if (line_ != valueLine) {
            line_ = valueLine;
            Fail("value expected after '='");
        }
        TLayoutValue v;
        v.Line = line_;
        if (pos_ >= s_.size())
            Fail("value expected");
        const char c = s_[pos_];
        if (c == '\'' || c == '#') {
            v.Kind = TLayoutValue::String;
            v.Str = ParseString();
        } else if (c == '-' || c == '+' || std::isdigit(static_cast<unsigned char>(c))) {
            bool neg = false;
            if (c == '-' || c == '+') {
                neg = c == '-';
                ++pos_;
            }
            if (pos_ >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[pos_])))
                Fail("number expected");
            std::int64_t n = 0;
            while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) {
                n = n * 10 + (s_[pos_++] - '0');
                // Checked after each digit, so n is at most 2^40 before the next step and n * 10 +
                // 9 cannot overflow. The narrower range of the property is left to AsInt and
                // AsColorBits.
                if (n > (std::int64_t(1) << 40))
                    Fail("number too large");
            }
            // Without this, 1e3 would be read as the number 1 followed by a property name e3.
            if (pos_ < s_.size() && (s_[pos_] == '.' || s_[pos_] == 'e' || s_[pos_] == 'E'))
                Fail("fractional numbers are not supported");
            v.Kind = TLayoutValue::Integer;
            v.Int = neg ? -n : n;
        } else if (c == '$') {
            ++pos_;
            std::int64_t n = 0;
            int digits = 0;
            while (pos_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[pos_]))) {
                const char h = static_cast<char>(std::tolower(static_cast<unsigned char>(s_[pos_++])));
                // $1F gives 1, then 1 * 16 + 15 = 31. With at most eight digits the value stays
                // positive in 64 bits, up to 4294967295.
                n = n * 16 + (h <= '9' ? h - '0' : h - 'a' + 10);
                if (++digits > 8)
                    Fail("hexadecimal number too long");
            }
            if (digits == 0)
                Fail("hexadecimal digits expected after '$'");
            v.Kind = TLayoutValue::Integer;
            v.Int = n;
        } else if (c == '[') {
            ++pos_;
            v.Kind = TLayoutValue::Set;
            SkipSpace();
            if (pos_ < s_.size() && s_[pos_] == ']') {
                ++pos_;
                return v;
            }
            // Each round needs a name, so a comma before the closing bracket is an error; the
            // empty set was handled above. Once opened, a set may run over several lines.
            for (;;) {
                v.Items.push_back(Ident(false));
                SkipSpace();
                if (pos_ < s_.size() && s_[pos_] == ',') {
                    ++pos_;
                    continue;
                }
                Expect(']');
                break;
            }
        } else if (IdentStart(c)) {
            const std::string id = Ident(true);
            // These two words are taken as Boolean in any case, so AsIdent and AsEnum refuse them.
            if (SameText(id, "True") || SameText(id, "False")) {
                v.Kind = TLayoutValue::Boolean;
                v.Int = SameText(id, "True") ? 1 : 0;
            } else {
                v.Kind = TLayoutValue::Identifier;
                v.Str = id;
            }
        } else if (c == '(' || c == '{' || c == '<') {
            Fail("lists and binary data are not supported");
        } else {
            Fail(std::string("unexpected character '") + c + "'");
        }
        return v;
    }

    // Both are references, so the text and the window name must outlive the parser.
    const std::string& s_;
    const std::string& window_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

} // namespace

TLayoutObject ParseLayout(const std::string& text, const std::string& windowName)
{
    if (text.size() > max_layout_size)
        throw ELayoutError("Layout " + windowName + ": the layout is too large");
    Parser p(text, windowName);
    return p.ParseRoot();
}

// ---------------------------------------------------------------------------------------------
// Reader

namespace {

// Pairs a node with its component for the later passes. Neither pointer owns anything: the node
// lies in the parsed tree, which must stay unchanged while ReadLayout runs.
struct Created {
    const TLayoutObject* node;
    TComponent* component;
};

} // namespace

void ReadLayout(TForm* form, const std::string& text, const std::string& windowName, TLayoutBindings& bindings)
{
    // The whole text is parsed before the form is touched, so a syntax error leaves the form as it
    // was.
    const TLayoutObject root = ParseLayout(text, windowName);
    TLayoutContext ctx(form, windowName);
    ctx.SetCurrent(form, root.name);
    if (!SameText(root.className, windowName))
        ctx.Fail("the layout describes class \"" + root.className + "\", not " + windowName);
    form->SetName(root.name);
    // The form is registered as well, so properties can refer to it by name like to any other
    // component.
    ctx.AddComponent(root.name, form);

    std::vector<Created> created;
    created.push_back({&root, form});
    // One flag for each bound field, set when its component is made and checked after the first
    // phase.
    std::vector<bool> bound(bindings.fields.size(), false);

    // Phase 1: every component, in file order, with its parent.
    std::function<void(const TLayoutObject&, TComponent*)> create = [&](const TLayoutObject& node, TComponent* container) {
        for (const TLayoutObject& child : node.children) {
            ctx.SetCurrent(nullptr, child.name);
            ctx.SetPropertyName("");
            // Names must be unique in the whole window, not just within one parent, because
            // properties and fields find components by name alone.
            if (SameText(child.name, root.name) || form->FindComponent(child.name) != nullptr)
                ctx.Fail("the name is used twice");
            const TLayoutClass* known = FindLayoutClass(child.className);
            // An index equal to the size means that no field has this name.
            std::size_t fi = bindings.fields.size();
            for (std::size_t i = 0; i < bindings.fields.size(); ++i)
                if (SameText(bindings.fields[i].name, child.name))
                    fi = i;
            TComponent* c = nullptr;
            if (fi < bindings.fields.size()) {
                const TLayoutBindings::Field& f = bindings.fields[fi];
                if (known == nullptr) {
                    // Not a library class: only right if the field is of a class of the program's
                    // own (or another library's); a library field names its own class.
                    if (const TLayoutClass* fieldClass = FindLayoutClass(f.type))
                        ctx.Fail("unknown class \"" + child.className + "\" (the field is a " + fieldClass->name + ")");
                }
                if (!f.create)
                    ctx.Fail("the field's class cannot be created");
                // The field's own factory makes the object, not the registered class, so a field
                // of a derived class gets that class. A field derived from TLabel fits a layout
                // that says TLabel; a TButton field does not and fails the isA test.
                c = f.create(form);
                if (known != nullptr && !known->isA(c)) {
                    delete c;
                    ctx.Fail("class \"" + child.className + "\" does not match the field's class");
                }
                // assign stores the pointer in the field and can refuse it. The name and the
                // parent are set only after both tests, so a refused component can be deleted on
                // the spot.
                if (!f.assign(c)) {
                    delete c;
                    ctx.Fail("the component does not fit its field");
                }
                bound[fi] = true;
            } else {
                if (known == nullptr)
                    ctx.Fail("unknown class \"" + child.className + "\"");
                c = known->create(form);
            }
            c->SetName(child.name);
            ctx.AddComponent(child.name, c);
            if (auto* control = dynamic_cast<TControl*>(c)) {
                // The loading state is on before the control gets its parent and stays on until
                // all properties of the window are set.
                control->SetLoadingState(true);
                // Only controls need a parent. Other components, such as an image list, skip this
                // and may stand anywhere in the tree, but a control placed inside one of them is
                // refused.
                auto* parent = dynamic_cast<TWinControl*>(container);
                if (parent == nullptr)
                    ctx.Fail("a control must lie on a windowed control");
                control->SetParent(parent);
            }
            // Recorded before its children, so later passes reach a parent before what lies on it.
            created.push_back({&child, c});
            create(child, c);
        }
    };
    form->SetLoadingState(true);
    create(root, form);

    // Each bound field must have been filled, so the program can use its fields without testing
    // them once ReadLayout has returned.
    for (std::size_t i = 0; i < bindings.fields.size(); ++i)
        if (!bound[i]) {
            ctx.SetCurrent(form, root.name);
            ctx.Fail("component \"" + bindings.fields[i].name + "\" is bound but not in the layout");
        }

    // Phase 2: the properties, in file order.
    for (const Created& cr : created) {
        // This sets the control that messages name from here on, as SetPropertyName does for the
        // property.
        ctx.SetCurrent(cr.component, cr.node->name);
        for (const auto& [name, value] : cr.node->properties) {
            ctx.SetPropertyName(name);
            bool ok = false;
            // ELayoutValueError derives from ELayoutError, so its handler has to come first. Value
            // errors carry only the reason, such as "expects an integer"; the control, the
            // property and the line are added here.
            try {
                ok = cr.component->SetLayoutProperty(name, value, ctx);
            } catch (const ELayoutValueError& e) {
                ctx.Fail("property \"" + name + "\" (line " + std::to_string(value.Line) + "): " + e.what());
            } catch (const ELayoutError& e) {
                // A message that begins this way came from TLayoutContext::Fail, for example for
                // an unknown component, and already names window and control. Wrapping it again
                // would repeat them.
                if (std::string(e.what()).rfind("Layout ", 0) == 0)
                    throw;
                ctx.Fail("property \"" + name + "\" (line " + std::to_string(value.Line) + "): " + e.what());
            } catch (const std::exception& e) {
                ctx.Fail("property \"" + name + "\": " + e.what());
            }
            if (!ok)
                ctx.Fail("unknown property \"" + name + "\"");
        }
    }

    // Loading done: sizes that depend on content, then alignment.
    for (const Created& cr : created)
        if (auto* control = dynamic_cast<TControl*>(cr.component)) {
            // This runs only after all properties are set, so AdjustSize works with the final
            // content. The state is cleared first for each control, and parents come before their
            // children.
            control->SetLoadingState(false);
            control->AdjustSize();
        }
}
