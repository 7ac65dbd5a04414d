/*
 * Manages an autostart entry that launches a given program at login. Queries and changes both scan
 * the autostart folder for .desktop files whose [Desktop Entry] Exec names the program, undoing
 * the desktop-entry string escapes and then the Exec quoting. Adding writes the program's own
 * entry through a temporary file and then deletes the other matches; removing deletes every match.
 * ExecValue and ProgramOfExec are inverse encodings, so a written path is recognised again.
 */
#include "desktop/LoginItem.h"
#include "desktop/LoginItemTesting.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char kEntryStem[] = "vlfieldcast";
const std::string::size_type kMaxLine = 16384;

fs::path AutostartFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored; when HOME is also missing, the folder is empty and
    // callers skip all work.
    if (config && config[0] == '/')
        return fs::path(config) / "autostart";
    const char* home = std::getenv("HOME");
    if (!home || home[0] == '\0')
        return {};
    return fs::path(home) / ".config" / "autostart";
}

// Desktop-entry string escapes: \s \n \t \r \\.
std::string UnescapeString(const std::string& text)
{
    std::string value;
    for (std::string::size_type i = 0; i < text.size(); ++i) {
        // Unknown escapes keep their character and a trailing backslash is kept as is; for
        // example, a doubled backslash gives one backslash and \s gives a space.
        if (text[i] != '\\' || i + 1 == text.size()) {
            value += text[i];
            continue;
        }
        const char c = text[++i];
        value += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
    return value;
}

// The Exec value for the program: its path quoted, with the characters that quoting reserves and
// the field-code sign escaped, then the string escapes.
std::string ExecValue(const std::string& programPath)
{
    // Example: the path /a"b becomes "/a\"b" after quoting and "/a\\"b" after the string escapes,
    // and reading it back undoes the two layers in reverse order. A % is doubled so that it is not
    // read as a field code.
    std::string quoted = "\"";
    for (char c : programPath) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    quoted += '"';
    std::string value;
    for (char c : quoted) {
        if (c == '\\')
            value += '\\';
        value += c;
    }
    return value;
}

std::string ExecOfEntry(const fs::path& entry)
{
    std::ifstream in(entry);
    std::string line;
    bool inMainGroup = false;
    while (std::getline(in, line)) {
        // An over-long line ends the scan with no Exec, so such an entry never matches.
        if (line.size() > kMaxLine)
            return {};
        if (!line.empty() && line.front() == '[')
            inMainGroup = line.rfind("[Desktop Entry]", 0) == 0;
        else if (inMainGroup && line.rfind("Exec=", 0) == 0)
            return UnescapeString(line.substr(5));
    }
    return {};
}

bool StartsProgram(const fs::path& entry, const std::string& programPath)
{
    // The extension must be exactly .desktop, so a name such as x.desktop.bak never matches; the
    // program path must equal the whole parsed path.
    return entry.extension() == ".desktop" && ProgramOfExec(ExecOfEntry(entry)) == programPath;
}

std::vector<fs::path> EntriesStarting(const fs::path& folder, const std::string& programPath)
{
    std::vector<fs::path> matching;
    std::error_code error;
    // Filesystem errors are swallowed, so a missing or unreadable folder gives no matches.
    if (!fs::is_directory(folder, error))
        return matching;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        if (StartsProgram(entry.path(), programPath))
            matching.push_back(entry.path());
    }
    return matching;
}

void RemoveEntries(const std::vector<fs::path>& entries, const fs::path& keep = {})
{
    std::error_code error;
    // Removal errors are ignored, and keep spares the entry just written.
    for (const fs::path& entry : entries)
        if (entry != keep)
            fs::remove(entry, error);
}

// Writes the program's own entry in place of any earlier one, then drops the other entries that
// start the program, so that it starts once at login.
void AddEntry(const fs::path& folder, const std::string& programPath)
{
    std::error_code error;
    // If the folder cannot be made, the temporary file fails to flush and nothing changes.
    fs::create_directories(folder, error);
    const fs::path entry = folder / (std::string(kEntryStem) + ".desktop");
    const fs::path temporary = entry.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << "[Desktop Entry]\n"
            << "Type=Application\n"
            << "Name=Velmora Mixdesk Fieldcast\n"
            << "Exec=" << ExecValue(programPath) << "\n"
            << "X-GNOME-Autostart-enabled=true\n";
        if (!out.flush())
            return fs::remove(temporary, error), void();
    }
    // rename replaces an existing entry of the same name in one step, even one that starts another
    // program. On failure the temporary file is removed and the older entries stay.
    fs::rename(temporary, entry, error);
    if (error)
        return fs::remove(temporary, error), void();
    // The other matching entries are deleted only after the program's own entry is in place.
    RemoveEntries(EntriesStarting(folder, programPath), entry);
}

std::string ThisProgram()
{
    std::error_code error;
    // An error yields an empty path, which the public functions treat as nothing to do.
    const fs::path path = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

} // namespace

std::string ProgramOfExec(const std::string& execValue)
{
    std::string program;
    std::string::size_type i = 0;
    if (execValue.empty())
        return {};
    // An unquoted value ends at the first space or tab. A quoted one reads backslash escapes up to
    // the closing quote and is rejected if no closing quote follows. Arguments are dropped either
    // way, and then %% becomes %, so /p%%q yields /p%q.
    if (execValue[0] != '"') {
        const std::string::size_type end = execValue.find_first_of(" \t");
        program = execValue.substr(0, end);
    } else {
        for (i = 1; i < execValue.size() && execValue[i] != '"'; ++i) {
            if (execValue[i] == '\\' && i + 1 < execValue.size())
                ++i;
            program += execValue[i];
        }
        if (i == execValue.size())
            return {};
    }
    std::string unescaped;
    for (i = 0; i < program.size(); ++i) {
        if (program[i] == '%' && i + 1 < program.size() && program[i + 1] == '%')
            ++i;
        unescaped += program[i];
    }
    return unescaped;
}

bool IsLoginItemFor(const std::string& programPath)
{
    const fs::path folder = AutostartFolder();
    if (programPath.empty() || folder.empty())
        return false;
    return !EntriesStarting(folder, programPath).empty();
}

void SetLoginItemFor(const std::string& programPath, bool add)
{
    const fs::path folder = AutostartFolder();
    if (programPath.empty() || folder.empty())
        return;
    if (add)
        return AddEntry(folder, programPath);
    RemoveEntries(EntriesStarting(folder, programPath));
}

void SetLoginItem(bool add) { SetLoginItemFor(ThisProgram(), add); }

bool IsLoginItem() { return IsLoginItemFor(ThisProgram()); }
