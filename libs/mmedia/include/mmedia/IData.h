#pragma once

#include <cstdint>

namespace mmedia {

// Reference-counted bytes of the device layer.
class IData {
public:
    virtual void AddRef() = 0;
    virtual void Release() = 0;
    virtual const uint8_t* GetData() const = 0;
    virtual uint8_t* GetData() = 0;

protected:
    ~IData() = default;
};

// Bytes handed to an observer; valid during the callback only.
class IDataInput {
public:
    virtual const uint8_t* GetData() const = 0;
    // A retained copy made on the first request and reused by later ones.
    virtual IData* GetRetainedData() = 0;

protected:
    ~IDataInput() = default;
};

// The shared data object without bytes.
class CEmptyData final : public IData {
public:
    static CEmptyData& Instance()
    {
        static CEmptyData empty;
        return empty;
    }
    void AddRef() override {}
    void Release() override {}
    const uint8_t* GetData() const override { return nullptr; }
    uint8_t* GetData() override { return nullptr; }

private:
    CEmptyData() = default;
};

} // namespace mmedia
