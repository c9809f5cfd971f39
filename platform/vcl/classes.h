// Base classes of the class library: objects, components, geometry, streams, string lists,
// exceptions and the event types. No toolkit types appear here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class TObject {
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& msg) : std::runtime_error(msg) {}
    std::string Message() const { return what(); }
};
class EOutOfResources : public Exception { using Exception::Exception; };
class EInvalidGraphic : public Exception { using Exception::Exception; };
class EInvalidOperation : public Exception { using Exception::Exception; };
class EResNotFound : public Exception { using Exception::Exception; };
class EReadError : public Exception { using Exception::Exception; };
class EStreamError : public Exception { using Exception::Exception; };
class EListError : public Exception { using Exception::Exception; };

struct TPoint {
    int X = 0;
    int Y = 0;
    bool operator==(const TPoint&) const = default;
};

// Left/top inclusive, right/bottom exclusive.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    // Saturated: a rectangle wider than any int says so instead of wrapping.
    int Width() const { return SaturatedInt(static_cast<long long>(Right) - Left); }
    int Height() const { return SaturatedInt(static_cast<long long>(Bottom) - Top); }
    static int SaturatedInt(long long v)
    {
        return v > std::numeric_limits<int>::max()   ? std::numeric_limits<int>::max()
               : v < std::numeric_limits<int>::min() ? std::numeric_limits<int>::min()
                                                     : static_cast<int>(v);
    }
    bool operator==(const TRect&) const = default;
};

inline TPoint Point(int x, int y) { return TPoint{x, y}; }
inline TRect Rect(int l, int t, int r, int b) { return TRect{l, t, r, b}; }
inline TRect Bounds(int l, int t, int w, int h)
{
    return TRect{l, t, TRect::SaturatedInt(static_cast<long long>(l) + w), TRect::SaturatedInt(static_cast<long long>(t) + h)};
}

struct TLayoutValue;
class TLayoutContext;

class TPersistent : public TObject {
public:
    // Copies the settings of Source; raises EInvalidOperation when the kinds do not match.
    virtual void Assign(TPersistent* Source);
};

// Components own the components created with them as owner and free them, last created first.
class TComponent : public TPersistent {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    const std::string& Name() const { return name_; }
    virtual void SetName(const std::string& n) { name_ = n; }
    int Tag() const { return tag_; }
    void SetTag(int t) { tag_ = t; }
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int i) const { return components_.at(static_cast<std::size_t>(i)); }
    TComponent* FindComponent(const std::string& name) const;

    // Takes c out of this owner's list (it is then not freed by it).
    void RemoveComponent(TComponent* c);
    void InsertComponent(TComponent* c);

    // Sets one property named in a window layout; false when this class has no such property.
    // Subclasses handle their own names and pass the rest to their base class.
    virtual bool SetLayoutProperty(const std::string& name, const TLayoutValue& v, TLayoutContext& ctx);

    // Called by an owner (and by the window's release) just before it deletes this component,
    // while the most derived object is still whole; windows run their OnDestroy here.
    virtual void BeforeDestruction() {}

private:
    TComponent* owner_ = nullptr;
    std::string name_;
    int tag_ = 0;
    std::vector<TComponent*> components_;
};

enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };
constexpr int soFromBeginning = 0;
constexpr int soFromCurrent = 1;
constexpr int soFromEnd = 2;

class TStream : public TObject {
public:
    virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
    virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
    virtual std::int64_t Seek(std::int64_t offset, int origin) = 0;
    std::int64_t Position() { return Seek(0, soFromCurrent); }
    void SetPosition(std::int64_t p) { Seek(p, soFromBeginning); }
    virtual std::int64_t Size() = 0;
    virtual void SetSize(std::int64_t n) = 0;
    void ReadBuffer(void* buffer, std::int64_t count);   // raises EReadError when short
    void WriteBuffer(const void* buffer, std::int64_t count);
};

class TMemoryStream : public TStream {
public:
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, int origin) override;
    std::int64_t Size() override { return static_cast<std::int64_t>(data_.size()); }
    void SetSize(std::int64_t n) override;   // raises EOutOfResources for a size it cannot hold
    void* Memory() { return data_.data(); }
    void Clear() { data_.clear(); pos_ = 0; }

private:
    std::vector<std::uint8_t> data_;
    std::int64_t pos_ = 0;
};

// An ordered list of strings, each with an optional object it refers to (not owned).
class TStrings : public TPersistent {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    const std::string& Strings(int i) const;
    TObject* Objects(int i) const;
    int Add(const std::string& s) { return AddObject(s, nullptr); }
    virtual int AddObject(const std::string& s, TObject* obj);
    virtual void Clear();
    virtual void Delete(int i);
    int IndexOf(const std::string& s) const;
    void SetOnChange(std::function<void()> f) { on_change_ = std::move(f); }

protected:
    void Changed() { if (on_change_) on_change_(); }

private:
    struct Item { std::string text; TObject* object; };
    std::vector<Item> items_;
    std::function<void()> on_change_;
};

class TStringList : public TStrings {};

// Small set type for Delphi-style sets over an enumeration with fewer than 32 members.
template <typename E>
class TSet {
public:
    TSet() = default;
    TSet(std::initializer_list<E> l) { for (E e : l) bits_ |= Bit(e); }
    bool Contains(E e) const { return (bits_ & Bit(e)) != 0; }
    TSet& Include(E e) { bits_ |= Bit(e); return *this; }
    TSet& Exclude(E e) { bits_ &= ~Bit(e); return *this; }
    bool Empty() const { return bits_ == 0; }
    bool operator==(const TSet&) const = default;
    std::uint32_t Bits() const { return bits_; }

private:
    static std::uint32_t Bit(E e) { return 1u << static_cast<unsigned>(e); }
    std::uint32_t bits_ = 0;
};
