/*
 * Implements the value side of a property-list item. Typed getters throw plist_exception unless
 * the item holds exactly the requested kind. Setters store a value and switch the kind tag, and
 * text setters first convert the number in the C locale through number_text. The Add and Append
 * helpers build dict members and array elements. The tag m_Type decides which value field is
 * meaningful; Integer and Integer64 share m_Integer and differ only in the tag. Text setters throw
 * before any setter runs, so a failed conversion leaves the item's previous kind and value
 * untouched.
 */
#include "plist/CPlist.h"

#include "NumberText.h"

namespace vl_plist {

using Item = CPlist::CPlistItem;
using number_text::EReadResult;

namespace {

// Throws with the given message when the kinds differ, so an Integer64 item asked for GetInteger
// fails with "Not INTEGER" instead of returning the shared m_Integer.
void Require(CPlist::EItemType actual, CPlist::EItemType wanted, const char* message)
{
    if (actual != wanted)
        throw CPlist::plist_exception(message);
}

// Turns a failed read into plist_exception with the kind in the message, keeping the trailing
// space: NoNumber for "real" gives "No conversion could be performed (real) ". Ok returns
// normally.
void ThrowUnlessRead(EReadResult result, const char* kindName)
{
    switch (result) {
    case EReadResult::NoNumber:
        throw CPlist::plist_exception(std::string("No conversion could be performed (") + kindName + ") ");
    case EReadResult::OutOfRange:
        throw CPlist::plist_exception(std::string("The value read is out of the range of representable values (") +
                                      kindName + ") ");
    case EReadResult::Ok:
        break;
    }
}

// Reads a decimal integer as strtoull does; a minus sign negates modulo 2^64.
int64_t IntegerFromText(const char* text, const char* kindName)
{
    uint64_t value = 0;
    ThrowUnlessRead(number_text::ReadUnsigned(text, value), kindName);
    // The cast reinterprets the unsigned result, so "18446744073709551615" becomes -1 and
    // "9223372036854775808" becomes INT64_MIN; only values above 2^64 - 1 fail as OutOfRange.
    return static_cast<int64_t>(value);
}

// Builds a default item and applies one setter, so each Add helper can store a typed child in one
// expression.
template <class T>
Item Make(void (Item::*setter)(T), T value)
{
    Item item;
    (item.*setter)(value);
    return item;
}

} // namespace

int64_t Item::GetInteger() const
{
    Require(m_Type, Integer, "Not INTEGER");
    return m_Integer;
}

int64_t Item::GetInteger64() const
{
    Require(m_Type, Integer64, "Not INTEGER64");
    return m_Integer;
}

double Item::GetReal() const
{
    Require(m_Type, Real, "Not REAL");
    return m_Real;
}

bool Item::GetBool() const
{
    Require(m_Type, Bool, "Not BOOL");
    return m_Bool;
}

std::string Item::GetString() const
{
    Require(m_Type, String, "Not STRING");
    return m_String;
}

void Item::SetString(const std::string& value)
{
    m_String = value;
    m_Type = String;
}

void Item::SetInteger(int64_t value)
{
    // m_Integer is shared with Integer64; only the tag written next tells the getters which kind
    // was set.
    m_Integer = value;
    m_Type = Integer;
}

void Item::SetInteger64(int64_t value)
{
    m_Integer = value;
    m_Type = Integer64;
}

void Item::SetReal(double value)
{
    m_Real = value;
    m_Type = Real;
}

void Item::SetBool(bool value)
{
    m_Bool = value;
    m_Type = Bool;
}

void Item::SetIntegerFromText(const char* text) { SetInteger(IntegerFromText(text, "integer")); }

void Item::SetInteger64FromText(const char* text) { SetInteger64(IntegerFromText(text, "integer64")); }

void Item::SetRealFromText(const char* text)
{
    double value = 0.0;
    ThrowUnlessRead(number_text::ReadReal(text, value), "real");
    SetReal(value);
}

void Item::AddString(const std::string& key, const std::string& value)
{
    // The template argument is spelled out because deduction from SetString's parameter gives
    // const std::string& while deduction from value gives std::string, and the two would conflict.
    members[key] = Make<const std::string&>(&Item::SetString, value);
}

// Assigning through members[key] replaces any existing entry, so adding the same key twice keeps
// the last value.
void Item::AddInteger(const std::string& key, int64_t value) { members[key] = Make(&Item::SetInteger, value); }

void Item::AddInteger64(const std::string& key, int64_t value) { members[key] = Make(&Item::SetInteger64, value); }

void Item::AddReal(const std::string& key, double value) { members[key] = Make(&Item::SetReal, value); }

void Item::AddBool(const std::string& key, bool value) { members[key] = Make(&Item::SetBool, value); }

// The test CopiesAreDeep expects the stored child to be independent of later changes to the
// argument.
void Item::AddItem(const std::string& key, const Item& item) { members[key] = item; }

void Item::AppendItem(const Item& item) { elements.push_back(item); }

} // namespace vl_plist
