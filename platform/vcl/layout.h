// The window layout reader: a text of nested `object Name: TClass ... end` blocks with
// `Property = value` lines. Components are created first, then their properties are set in file
// order through each class's SetLayoutProperty, so values may name components declared later.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "vcl/classes.h"

class TForm;

class ELayoutError : public Exception {
public:
    using Exception::Exception;
};

// A value of a layout property line.
struct TLayoutValue {
    enum TKind { Integer, String, Identifier, Boolean, Set };

    TKind Kind = Integer;
    std::int64_t Int = 0;            // Integer ($hex values included), Boolean as 0/1
    std::string Str;                 // String text or Identifier name
    std::vector<std::string> Items;  // Set members
    int Line = 0;                    // line in the layout text, for messages

    // Typed access; a value of another kind raises ELayoutError ("expects an integer", ...).
    int AsInt() const;                     // must fit a 32-bit signed integer
    std::uint32_t AsColorBits() const;     // 32-bit unsigned or signed integer
    bool AsBool() const;
    const std::string& AsString() const;   // a 'string' (identifiers are refused)
    const std::string& AsIdent() const;    // an identifier
    const std::vector<std::string>& AsSet() const;
    // A set value whose members must all be names in `names`; returns the bit set by index.
    std::uint32_t AsSetOf(const std::vector<std::string>& names) const;
    // An identifier that must be one of `names`; returns its index.
    int AsEnum(const std::vector<std::string>& names) const;
};

// What a class sees while its layout properties are set.
class TLayoutContext {
public:
    TLayoutContext(TForm* root, std::string windowName);

    TForm* Root() const { return root_; }
    TComponent* Current() const { return current_; }
    const std::string& WindowName() const { return window_; }
    const std::string& PropertyName() const { return property_; }

    // A component of the window by name (the window itself included); raises ELayoutError naming
    // the window, the current control and the name when there is none.
    TComponent* Component(const std::string& name) const;
    template <typename T>
    T* ComponentAs(const std::string& name) const
    {
        T* t = dynamic_cast<T*>(Component(name));
        if (t == nullptr)
            Fail("component \"" + name + "\" is of the wrong kind for property \"" + property_ + "\"");
        return t;
    }

    // The handler the window bound under `handlerName`, as event type T. Raises ELayoutError
    // when no handler of that name is bound or when its type is not T.
    template <typename T>
    T Event(const std::string& handlerName) const
    {
        const std::any* a = FindHandler(handlerName);
        if (a == nullptr)
            Fail("unknown handler \"" + handlerName + "\"");
        const T* f = std::any_cast<T>(a);
        if (f == nullptr)
            Fail("handler \"" + handlerName + "\" does not fit event \"" + property_ + "\"");
        return *f;
    }
    template <typename T>
    T Event(const TLayoutValue& v) const { return Event<T>(v.AsIdent()); }

    // Raises ELayoutError "Layout <WINDOW>: control <name>: <what>".
    [[noreturn]] void Fail(const std::string& what) const;

    // Used by the reader.
    void SetCurrent(TComponent* c, std::string controlName) { current_ = c; control_ = std::move(controlName); }
    void SetPropertyName(std::string p) { property_ = std::move(p); }
    void AddComponent(const std::string& name, TComponent* c) { components_[Lower(name)] = c; }
    static std::string Lower(const std::string& s);

private:
    const std::any* FindHandler(const std::string& name) const;

    TForm* root_;
    std::string window_;
    TComponent* current_ = nullptr;
    std::string control_;
    std::string property_;
    std::map<std::string, TComponent*> components_;
};

// Names, factories and handlers a window gives the reader (filled by TForm::BindComponent and
// TForm::BindEvent before the layout is read).
struct TLayoutBindings {
    struct Field {
        std::string name;
        std::type_index type = typeid(void);
        std::function<TComponent*(TComponent* owner)> create;   // makes the field's own class
        std::function<bool(TComponent*)> assign;                // stores into the field if it fits
    };
    std::vector<Field> fields;
    std::map<std::string, std::any> handlers;   // keyed by lower-case name
};

// The library's own classes that a layout may name without a bound field.
struct TLayoutClass {
    std::string name;
    std::type_index type = typeid(void);
    std::function<TComponent*(TComponent* owner)> create;
    std::function<bool(TComponent*)> isA;   // the object is of this class or derives from it
};
void RegisterLayoutClass(TLayoutClass cls);
const TLayoutClass* FindLayoutClass(const std::string& name);
const TLayoutClass* FindLayoutClass(std::type_index type);

template <typename T>
void RegisterLayoutClass(const std::string& name)
{
    RegisterLayoutClass(TLayoutClass{
        name, typeid(T), [](TComponent* owner) -> TComponent* { return new T(owner); },
        [](TComponent* c) { return dynamic_cast<T*>(c) != nullptr; }});
}

// Parsed layout text (exposed for tests and tools).
struct TLayoutObject {
    std::string name;
    std::string className;
    int line = 0;
    std::vector<std::pair<std::string, TLayoutValue>> properties;
    std::vector<TLayoutObject> children;
};
// Parses layout text; raises ELayoutError naming `windowName` and the line on a syntax error.
TLayoutObject ParseLayout(const std::string& text, const std::string& windowName);

// Reads `text` into `form`: creates the components, binds the fields, sets every property.
// Raises ELayoutError on any unknown class, property, handler, or a bound field the layout lacks.
void ReadLayout(TForm* form, const std::string& text, const std::string& windowName, TLayoutBindings& bindings);

// Rounds v * m / d to the nearest whole number (halves away from zero), as layout scaling does.
int MulDiv(int v, int m, int d);
