#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <string>
#include <vector>

namespace pugi {
class xml_node;
}

namespace vl_plist {

// A property-list document: one root item, read from and written to the XML property-list form
// (plus the non-standard `integer64` element).
class CPlist {
public:
    enum EItemType : uint32_t {
        String = 0,
        Integer = 1,
        Integer64 = 2,
        Real = 3,
        Bool = 4,
        Dict = 5,
        Array = 6,
        None = 7,
    };

    class plist_exception : public std::exception {
    public:
        explicit plist_exception(std::string message) : m_Message(std::move(message)) {}
        const char* what() const noexcept override { return m_Message.c_str(); }

    private:
        std::string m_Message;
    };

    // One value of the tree. Copying copies the whole subtree.
    class CPlistItem {
    public:
        explicit CPlistItem(EItemType type = None) : m_Type(type) {}

        EItemType GetType() const { return m_Type; }

        int64_t GetInteger() const;
        int64_t GetInteger64() const;
        double GetReal() const;
        bool GetBool() const;
        std::string GetString() const;

        void SetString(const std::string& value);
        void SetInteger(int64_t value);
        void SetInteger64(int64_t value);
        void SetReal(double value);
        void SetBool(bool value);
        void SetIntegerFromText(const char* text);
        void SetInteger64FromText(const char* text);
        void SetRealFromText(const char* text);

        void AddString(const std::string& key, const std::string& value);
        void AddInteger(const std::string& key, int64_t value);
        void AddInteger64(const std::string& key, int64_t value);
        void AddReal(const std::string& key, double value);
        void AddBool(const std::string& key, bool value);
        void AddItem(const std::string& key, const CPlistItem& item);
        void AppendItem(const CPlistItem& item);

        // Dict members, sorted by key bytes; array elements in order.
        std::map<std::string, CPlistItem> members;
        std::vector<CPlistItem> elements;

    private:
        int64_t m_Integer = 0;
        double m_Real = 0.0;
        bool m_Bool = false;
        std::string m_String;
        EItemType m_Type;
    };

    // Deepest nesting of dicts and arrays that Parse accepts (the root dict counts as one).
    static constexpr unsigned kMaxNesting = 64;

    // Replaces the root by the dict of a NUL-terminated UTF-8 document and returns a copy of it.
    // Throws plist_exception and keeps the root on failure.
    CPlistItem Parse(const char* text);
    CPlistItem GetRoot() const { return root; }
    std::string Serialize() const;

    CPlistItem root;

private:
    static CPlistItem ReadDict(const pugi::xml_node& node, unsigned depth);
    static CPlistItem ReadArray(const pugi::xml_node& node, unsigned depth);
    static CPlistItem ReadValue(const pugi::xml_node& node, unsigned depth);

    static void WriteDict(pugi::xml_node& parent, const std::string& key, const CPlistItem& item);
    static void WriteArray(pugi::xml_node& parent, const std::string& key, const CPlistItem& item);
    static void WriteItem(pugi::xml_node& parent, const std::string& key, const CPlistItem& item);
    static void WriteText(pugi::xml_node& parent, const std::string& key, const char* element, const std::string& text);
    static void WriteBool(pugi::xml_node& parent, const std::string& key, bool value);
    static void WriteKey(pugi::xml_node& parent, const std::string& key);
};

} // namespace vl_plist
