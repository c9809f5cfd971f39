/*
 * Links components to their owners, moves bytes through streams and keeps string lists that
 * announce changes. Each component holds a plain pointer to its owner while the owner lists it, so
 * InsertComponent and RemoveComponent update both sides together, and destruction walks that list
 * from the back. The checked stream calls sit on the virtual Read and Write, which the memory
 * stream implements over one byte vector and a position that may lie past its end. String list
 * edits change the items first and then call Changed.
 */
#include "vcl/classes.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <typeinfo>

#include "vcl/layout.h"

void TPersistent::Assign(TPersistent* Source)
{
    const std::string from = Source ? typeid(*Source).name() : "nil";
    throw EInvalidOperation("Cannot assign a " + from + " to a " + std::string(typeid(*this).name()));
}

TComponent::TComponent(TComponent* AOwner)
{
    if (AOwner != nullptr)
        AOwner->InsertComponent(this);
}

TComponent::~TComponent()
{
    // Last created first; each one takes itself out of this list as it goes.
    while (!components_.empty()) {
        TComponent* c = components_.back();
        c->BeforeDestruction();
        // BeforeDestruction can run code that alters the list, so c is popped only if it is still
        // last. Clearing its owner then keeps its destructor from searching this list again;
        // otherwise that destructor unlinks it through RemoveComponent.
        if (!components_.empty() && components_.back() == c) {
            components_.pop_back();
            c->owner_ = nullptr;
        }
        delete c;
    }
    if (owner_ != nullptr)
        owner_->RemoveComponent(this);
}

TComponent* TComponent::FindComponent(const std::string& name) const
{
    // Components start with an empty name, so an empty key would match the first unnamed one.
    if (name.empty())
        return nullptr;
    // Folds only ASCII letters: "OkButton" finds "OKBUTTON", while other bytes must match exactly.
    auto lower = [](std::string s) {
        for (char& ch : s)
            if (ch >= 'A' && ch <= 'Z')
                ch = static_cast<char>(ch - 'A' + 'a');
        return s;
    };
    const std::string key = lower(name);
    for (TComponent* c : components_)
        if (lower(c->Name()) == key)
            return c;
    return nullptr;
}

void TComponent::RemoveComponent(TComponent* c)
{
    auto it = std::find(components_.begin(), components_.end(), c);
    if (it != components_.end()) {
        components_.erase(it);
        c->owner_ = nullptr;
    }
}

void TComponent::InsertComponent(TComponent* c)
{
    if (c == nullptr || c->owner_ == this)
        return;
    // A component left in two lists would be deleted twice. RemoveComponent also clears owner_, so
    // the new owner is set after it.
    if (c->owner_ != nullptr)
        c->owner_->RemoveComponent(c);
    components_.push_back(c);
    c->owner_ = this;
}

bool TComponent::SetLayoutProperty(const std::string& name, const TLayoutValue& v, TLayoutContext&)
{
    if (name == "Tag") {
        SetTag(v.AsInt());
        return true;
    }
    return false;
}

void TStream::ReadBuffer(void* buffer, std::int64_t count)
{
    // A short read still advances a memory stream's position before the exception.
    if (count < 0 || Read(buffer, count) != count)
        throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count)
{
    if (count < 0 || Write(buffer, count) != count)
        throw EStreamError("Stream write error");
}

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count)
{
    const std::int64_t size = Size();
    if (count <= 0 || pos_ >= size)
        return 0;
    // With 10 bytes stored and the position at 8, a request for 5 copies 2.
    const std::int64_t n = std::min(count, size - pos_);
    std::memcpy(buffer, data_.data() + pos_, static_cast<std::size_t>(n));
    pos_ += n;
    return n;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count)
{
    if (count <= 0)
        return 0;
    if (pos_ > std::numeric_limits<std::int64_t>::max() - count)
        throw EOutOfResources("Out of memory while expanding memory stream");
    const std::int64_t end = pos_ + count;
    // Growing zero-fills any gap left by seeking past the end: size 10, position 20 and 4 bytes
    // give size 24, with bytes 10 to 19 zero. If growth throws, the position is unchanged.
    if (end > Size())
        SetSize(end);
    std::memcpy(data_.data() + pos_, buffer, static_cast<std::size_t>(count));
    pos_ = end;
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, int origin)
{
    std::int64_t base = 0;
    if (origin == soFromCurrent)
        base = pos_;
    else if (origin == soFromEnd)
        base = Size();
    else if (origin != soFromBeginning)
        throw EStreamError("Invalid stream seek origin");
    // base is never negative, so only a positive offset can overflow; that test must come before
    // the addition.
    if ((offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset) || base + offset < 0)
        throw EStreamError("Invalid stream position");
    pos_ = base + offset;
    return pos_;
}

void TMemoryStream::SetSize(std::int64_t n)
{
    // Keep well below what a vector could be asked for; a size from a file never reaches here
    // unchecked.
    constexpr std::int64_t limit = std::int64_t(1) << 40;
    if (n < 0 || n > limit)
        throw EOutOfResources("Out of memory while expanding memory stream");
    try {
        data_.resize(static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
        throw EOutOfResources("Out of memory while expanding memory stream");
    } catch (const std::length_error&) {
        throw EOutOfResources("Out of memory while expanding memory stream");
    }
    // Shrinking from 10 to 4 with the position at 8 moves it to 4.
    if (pos_ > n)
        pos_ = n;
}

const std::string& TStrings::Strings(int i) const
{
    if (i < 0 || i >= Count())
        throw EListError("List index out of bounds (" + std::to_string(i) + ")");
    return items_[static_cast<std::size_t>(i)].text;
}

TObject* TStrings::Objects(int i) const
{
    if (i < 0 || i >= Count())
        throw EListError("List index out of bounds (" + std::to_string(i) + ")");
    return items_[static_cast<std::size_t>(i)].object;
}

int TStrings::AddObject(const std::string& s, TObject* obj)
{
    items_.push_back(Item{s, obj});
    Changed();
    return Count() - 1;
}

void TStrings::Clear()
{
    // Clearing an empty list sends no change notification.
    if (items_.empty())
        return;
    items_.clear();
    Changed();
}

void TStrings::Delete(int i)
{
    if (i < 0 || i >= Count())
        throw EListError("List index out of bounds (" + std::to_string(i) + ")");
    items_.erase(items_.begin() + i);
    Changed();
}

int TStrings::IndexOf(const std::string& s) const
{
    // Unlike FindComponent, this compares case-sensitively; the first of several duplicates wins.
    for (int i = 0; i < Count(); ++i)
        if (items_[static_cast<std::size_t>(i)].text == s)
            return i;
    return -1;
}
