/*
 * Reads and writes XML property lists with pugixml. Parse loads the text and requires the plist
 * element's first child to be a dict. ReadDict, ReadArray and ReadValue then walk it, passing a
 * depth down so CheckDepth can stop deep nesting, and the root changes only once the whole dict is
 * read. Serialize builds a declaration, a doctype and a plist element, then writes a dict root
 * through WriteItem, which dispatches on item type. Each Write helper first writes the member's
 * key, if it has one.
 */
#include "plist/CPlist.h"

#include "NumberText.h"
#include "Utf8Text.h"

#include <pugixml.hpp>

#include <cstring>
#include <sstream>

namespace vl_plist {

using Item = CPlist::CPlistItem;

namespace {

const char kDoctype[] = "plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\"";

// Too deeply nested input: fails the whole parse instead of dropping one member.
class CNestingTooDeep : public CPlist::plist_exception {
public:
    // As a plist_exception it is caught by the same handlers, yet ReadDict can tell it apart and
    // rethrow it rather than drop one member.
    CNestingTooDeep() : plist_exception("Plist parse error : nesting too deep") {}
};

// The root dict is depth 1 and each nested dict or array adds 1, so depth 64 passes and depth 65
// throws.
void CheckDepth(unsigned depth)
{
    if (depth > CPlist::kMaxNesting)
        throw CNestingTooDeep();
}

// Checking the type first means text nodes, comments and the null node never match.
bool IsNamed(const pugi::xml_node& node, const char* name)
{
    return node.type() == pugi::node_element && std::strcmp(node.name(), name) == 0;
}

// Hands the setter the text of the element's first child. An empty element, or one whose first
// child is an element, passes "", because pugixml returns "" for those.
Item NumberItem(const pugi::xml_node& node, void (Item::*setter)(const char*))
{
    Item item;
    (item.*setter)(node.first_child().value());
    return item;
}

} // namespace

Item CPlist::Parse(const char* text)
{
    pugi::xml_document document;
    // A null text is parsed as an empty document, which pugixml rejects, so it fails like any
    // malformed text.
    const pugi::xml_parse_result result = document.load_string(text ? text : "", pugi::parse_default);
    if (!result)
        throw plist_exception(std::string("XML parse error: ") + result.description());
    // parse_default keeps neither whitespace-only text nor comments, so an indented dict is still
    // the first child. A missing plist element gives a null node, which fails the check.
    const pugi::xml_node dict = document.child("plist").first_child();
    if (!IsNamed(dict, "dict"))
        throw plist_exception("Plist parse error : dict not found");
    // root is assigned only after ReadDict returns, so any throw leaves the earlier root in place.
    root = ReadDict(dict, 1);
    return root;
}

Item CPlist::ReadDict(const pugi::xml_node& node, unsigned depth)
{
    CheckDepth(depth);
    Item dict(Dict);
    // Only key elements begin a member, and any other node between members is skipped.
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (!IsNamed(child, "key"))
            continue;
        const std::string key = child.first_child().value();
        // The node after the key becomes both the value and the loop position. For example, with
        // <key>a</key><key>b</key><string>x</string>, a is stored as None, <string>x</string> is
        // then skipped, and b is lost.
        child = child.next_sibling();
        try {
            // ReadValue runs before the member is made, so a failing value adds nothing and keeps
            // an earlier member of the same key. A later duplicate that succeeds overwrites that
            // member.
            dict.members[key] = ReadValue(child, depth);
        } catch (const CNestingTooDeep&) {
            throw;
        } catch (const plist_exception&) {
            // A value that does not convert leaves its member out.
        }
        // A key with nothing after it stores None and ends the loop.
        if (!child)
            break;
    }
    return dict;
}

Item CPlist::ReadArray(const pugi::xml_node& node, unsigned depth)
{
    CheckDepth(depth);
    Item array(Array);
    // Every child becomes an element, a non-element node as None. Nothing is caught here, so one
    // failing value fails the whole array, and the enclosing ReadDict leaves that array out.
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        array.elements.push_back(ReadValue(child, depth));
    return array;
}

Item CPlist::ReadValue(const pugi::xml_node& node, unsigned depth)
{
    // Null and non-element nodes and unlisted element names all yield None, which Serialize writes
    // as nothing.
    if (node.type() != pugi::node_element)
        return Item(None);
    const char* name = node.name();
    if (std::strcmp(name, "string") == 0) {
        Item item;
        item.SetString(node.first_child().value());
        return item;
    }
    if (std::strcmp(name, "integer") == 0)
        return NumberItem(node, &Item::SetIntegerFromText);
    if (std::strcmp(name, "real") == 0)
        return NumberItem(node, &Item::SetRealFromText);
    if (std::strcmp(name, "dict") == 0)
        return ReadDict(node, depth + 1);
    if (std::strcmp(name, "array") == 0)
        return ReadArray(node, depth + 1);
    if (std::strcmp(name, "true") == 0 || std::strcmp(name, "false") == 0) {
        Item item;
        // Only the element name counts; any content inside true or false is ignored.
        item.SetBool(name[0] == 't');
        return item;
    }
    if (std::strcmp(name, "integer64") == 0)
        return NumberItem(node, &Item::SetInteger64FromText);
    return Item(None);
}

std::string CPlist::Serialize() const
{
    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    document.append_child(pugi::node_doctype).set_value(kDoctype);
    pugi::xml_node plist = document.append_child("plist");
    plist.append_attribute("version") = "1.0";
    // A root that is not a dict leaves the plist element empty. The root passes no key, so none is
    // written for it.
    if (root.GetType() == Dict)
        WriteDict(plist, std::string(), root);
    std::ostringstream stream;
    // Control characters other than tab, line feed and carriage return are left out: XML 1.0
    // cannot carry them even as character references, and one would make the whole reply
    // unreadable to its peer.
    document.save(stream, "\t", pugi::format_indent | pugi::format_skip_control_chars, pugi::encoding_auto);
    return stream.str();
}

void CPlist::WriteKey(pugi::xml_node& parent, const std::string& key)
{
    // An empty key writes no key element, which is how array elements and the root are written.
    // Keys, too, are made well-formed UTF-8.
    if (!key.empty())
        parent.append_child("key").append_child(pugi::node_pcdata).set_value(utf8_text::WellFormed(key).c_str());
}

void CPlist::WriteDict(pugi::xml_node& parent, const std::string& key, const Item& item)
{
    WriteKey(parent, key);
    pugi::xml_node dict = parent.append_child("dict");
    // Map iteration writes members in key order, whatever order they were added in.
    for (const auto& [memberKey, member] : item.members)
        WriteItem(dict, memberKey, member);
}

void CPlist::WriteArray(pugi::xml_node& parent, const std::string& key, const Item& item)
{
    WriteKey(parent, key);
    pugi::xml_node array = parent.append_child("array");
    for (const Item& element : item.elements)
        WriteItem(array, std::string(), element);
}

void CPlist::WriteText(pugi::xml_node& parent, const std::string& key, const char* element, const std::string& text)
{
    WriteKey(parent, key);
    // Ill-formed UTF-8 would make the whole document unreadable to its peer.
    parent.append_child(element).append_child(pugi::node_pcdata).set_value(utf8_text::WellFormed(text).c_str());
}

void CPlist::WriteBool(pugi::xml_node& parent, const std::string& key, bool value)
{
    WriteKey(parent, key);
    // Booleans are empty elements named true or false, the form ReadValue recognises by name.
    parent.append_child(value ? "true" : "false");
}

void CPlist::WriteItem(pugi::xml_node& parent, const std::string& key, const Item& item)
{
    switch (item.GetType()) {
    case String:
        WriteText(parent, key, "string", item.GetString());
        break;
    case Integer:
        WriteText(parent, key, "integer", number_text::WriteInteger(item.GetInteger()));
        break;
    case Integer64:
        // Integer64 items keep their own element, so parsing reads them back as Integer64, not as
        // Integer.
        WriteText(parent, key, "integer64", number_text::WriteInteger(item.GetInteger64()));
        break;
    case Real:
        WriteText(parent, key, "real", number_text::WriteReal(item.GetReal()));
        break;
    case Bool:
        WriteBool(parent, key, item.GetBool());
        break;
    case Dict:
        WriteDict(parent, key, item);
        break;
    case Array:
        WriteArray(parent, key, item);
        break;
    // None writes neither key nor value, so such a member or element disappears from the output.
    case None:
        break;
    }
}

} // namespace vl_plist
