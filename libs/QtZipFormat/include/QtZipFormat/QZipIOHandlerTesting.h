#pragma once

// Test-only hook of the zip format core: makes deflate fail for lack of memory.
namespace zip_testing {

void SetDeflateOutOfMemory(bool fail);
bool DeflateOutOfMemory();

// Makes deflate fail for one scope.
class CScopedDeflateOutOfMemory {
public:
    CScopedDeflateOutOfMemory() : m_Previous(DeflateOutOfMemory()) { SetDeflateOutOfMemory(true); }
    ~CScopedDeflateOutOfMemory() { SetDeflateOutOfMemory(m_Previous); }
    CScopedDeflateOutOfMemory(const CScopedDeflateOutOfMemory&) = delete;
    CScopedDeflateOutOfMemory& operator=(const CScopedDeflateOutOfMemory&) = delete;

private:
    bool m_Previous;
};

} // namespace zip_testing
