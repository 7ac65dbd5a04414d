#pragma once

namespace base {

// Base of every class whose objects must not be copied.
class CNoCopy {
public:
    CNoCopy() = default;
    CNoCopy(const CNoCopy&) = delete;
    CNoCopy& operator=(const CNoCopy&) = delete;

protected:
    ~CNoCopy() = default;
};

} // namespace base
