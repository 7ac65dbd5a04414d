#pragma once

#include <cstdlib>
#include <stdexcept>
#include <string>

// A fresh folder under /tmp, removed with its contents when the object goes.
class CTempDir {
public:
    CTempDir()
    {
        char pattern[] = "/tmp/plist_test_XXXXXX";
        if (!mkdtemp(pattern))
            throw std::runtime_error("mkdtemp failed");
        m_Path = pattern;
    }
    ~CTempDir() { std::system(("rm -rf '" + m_Path + "'").c_str()); }
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;

    const std::string& Path() const { return m_Path; }
    std::string File(const char* name) const { return m_Path + "/" + name; }

private:
    std::string m_Path;
};
