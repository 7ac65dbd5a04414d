#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace kernels_test {

// Bytes placed between two inaccessible pages, ending right at the upper one: a read or write past
// the end faults at once, and one that runs back past the first page boundary before the start
// faults too.
class CGuardedBuffer {
public:
    explicit CGuardedBuffer(size_t size) : m_size(size)
    {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t body = (size + page - 1) / page * page;
        m_mapped = body + 2 * page;
        void* base = mmap(nullptr, m_mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED)
            throw std::runtime_error("mmap failed");
        m_base = static_cast<uint8_t*>(base);
        if (mprotect(m_base, page, PROT_NONE) != 0 || mprotect(m_base + page + body, page, PROT_NONE) != 0) {
            munmap(m_base, m_mapped);
            throw std::runtime_error("mprotect failed");
        }
        m_data = m_base + page + body - size;
    }
    ~CGuardedBuffer() { munmap(m_base, m_mapped); }
    CGuardedBuffer(const CGuardedBuffer&) = delete;
    CGuardedBuffer& operator=(const CGuardedBuffer&) = delete;

    uint8_t* data() { return m_data; }
    const uint8_t* data() const { return m_data; }
    size_t size() const { return m_size; }
    uint8_t& operator[](size_t i) { return m_data[i]; }
    std::vector<uint8_t> bytes() const { return std::vector<uint8_t>(m_data, m_data + m_size); }
    // Copies the first bytes of `v` (at most size()).
    void assign(const std::vector<uint8_t>& v)
    {
        for (size_t i = 0; i < m_size && i < v.size(); ++i)
            m_data[i] = v[i];
    }
    void fill(uint8_t value)
    {
        for (size_t i = 0; i < m_size; ++i)
            m_data[i] = value;
    }

private:
    size_t m_size;
    size_t m_mapped = 0;
    uint8_t* m_base = nullptr;
    uint8_t* m_data = nullptr;
};

} // namespace kernels_test
