#pragma once

#include <iterator>
#include <map>
#include <type_traits>
#include <utility>
#include <vector>

namespace base {

// The set of small unsigned numbers in use, kept as disjoint, non-touching ranges.
template <class T>
class CNumberPool {
    static_assert(std::is_unsigned<T>::value, "unsigned numbers only");

public:
    // The smallest number not in use, counting from 0.
    T AcquireLowest();
    // One above the largest number in use (0 when none is); gaps below are not reused.
    T AcquireUpper();
    // Marks `number` free; a number not in use is ignored.
    void Release(T number);

    // The ranges in use as {low, high} pairs, lowest first.
    std::vector<std::pair<T, T>> Ranges() const;

private:
    std::map<T, T> m_Ranges; // high -> low
};

template <class T>
T CNumberPool<T>::AcquireLowest()
{
    auto first = m_Ranges.begin();
    if (first == m_Ranges.end() || first->second >= 2) {
        m_Ranges.emplace(T(0), T(0));
        return 0;
    }
    if (first->second == 1) {
        first->second = 0;
        return 0;
    }
    const T result = static_cast<T>(first->first + 1);
    auto next = std::next(first);
    if (next != m_Ranges.end() && next->second == result + 1) {
        next->second = 0;
        m_Ranges.erase(first);
    } else {
        m_Ranges.erase(first);
        m_Ranges.emplace(result, T(0));
    }
    return result;
}

template <class T>
T CNumberPool<T>::AcquireUpper()
{
    if (m_Ranges.empty()) {
        m_Ranges.emplace(T(0), T(0));
        return 0;
    }
    auto last = std::prev(m_Ranges.end());
    const T low = last->second;
    const T result = static_cast<T>(last->first + 1);
    m_Ranges.erase(last);
    m_Ranges.emplace(result, low);
    return result;
}

template <class T>
void CNumberPool<T>::Release(T number)
{
    auto range = m_Ranges.lower_bound(number);
    if (range == m_Ranges.end() || number < range->second)
        return;
    const T low = range->second;
    const T high = range->first;
    if (low < number)
        m_Ranges.emplace(static_cast<T>(number - 1), low);
    if (number == high)
        m_Ranges.erase(range);
    else
        range->second = static_cast<T>(number + 1);
}

template <class T>
std::vector<std::pair<T, T>> CNumberPool<T>::Ranges() const
{
    std::vector<std::pair<T, T>> ranges;
    for (const auto& [high, low] : m_Ranges)
        ranges.emplace_back(low, high);
    return ranges;
}

} // namespace base
