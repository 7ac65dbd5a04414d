#pragma once

#include "kernels/CpuFeaturesTesting.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

namespace picture_test {

// Bytes that end right before an inaccessible page, so a read or write past the end faults.
class CGuardedBuffer {
public:
  explicit CGuardedBuffer(size_t size) : m_size(size) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    m_mappedSize = (size + page - 1) / page * page + page;
    void* p = mmap(nullptr, m_mappedSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
      throw std::runtime_error("mmap failed");
    m_base = static_cast<uint8_t*>(p);
    if (mprotect(m_base + m_mappedSize - page, page, PROT_NONE) != 0)
      throw std::runtime_error("mprotect failed");
    m_data = m_base + m_mappedSize - page - size;
  }
  ~CGuardedBuffer() { munmap(m_base, m_mappedSize); }
  CGuardedBuffer(const CGuardedBuffer&) = delete;
  CGuardedBuffer& operator=(const CGuardedBuffer&) = delete;

  uint8_t* data() { return m_data; }
  size_t size() const { return m_size; }
  uint8_t& operator[](size_t i) { return m_data[i]; }
  std::vector<uint8_t> bytes() const { return std::vector<uint8_t>(m_data, m_data + m_size); }
  void assign(const std::vector<uint8_t>& v) {
    for (size_t i = 0; i < m_size && i < v.size(); ++i)
      m_data[i] = v[i];
  }
  void fill(uint8_t value) {
    for (size_t i = 0; i < m_size; ++i)
      m_data[i] = value;
  }

private:
  size_t m_size;
  size_t m_mappedSize = 0;
  uint8_t* m_base = nullptr;
  uint8_t* m_data = nullptr;
};

inline std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v)
    b = static_cast<uint8_t>(rng());
  return v;
}

inline void FillRandom(CGuardedBuffer& buffer, uint32_t seed) { buffer.assign(RandomBytes(buffer.size(), seed)); }

// The bytes a picture of `rows` rows at `stride` needs when the last row holds `rowBytes`.
inline size_t PictureBytes(int64_t rows, int64_t stride, int64_t rowBytes) {
  return rows < 1 ? 1 : static_cast<size_t>((rows - 1) * stride + rowBytes);
}

// The kernel paths a test runs, each reached by switching the wider extensions off.
struct SPath {
  const char* name;
  unsigned disabled;
};

using namespace cpu_features_testing;
constexpr SPath kPathPlain = {"plain", kAllFeatures};
constexpr SPath kPathSse2 = {"sse2", kAllFeatures & ~(kMmx | kSse | kSse2)};
constexpr SPath kPathSsse3 = {"ssse3", kSse41 | kAvx};
constexpr SPath kPathAll = {"all", 0};

}  // namespace picture_test
