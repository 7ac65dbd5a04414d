#pragma once

#include <media/MediaBufferBlock.h>
#include <mmedia/IData.h>

#include <atomic>
#include <cstddef>

namespace mmedia {

// Bytes of a media buffer block as device data; writing copies the block first while another
// holder shares it.
class CSharedBufferData final : public IData {
public:
    // Returns the new data with its count at 1.
    static CSharedBufferData* Create(MediaBufferRef block, size_t size);

    void AddRef() override;
    void Release() override;
    const uint8_t* GetData() const override;
    uint8_t* GetData() override;

private:
    CSharedBufferData(MediaBufferRef block, size_t size) : m_Block(std::move(block)), m_Size(size) {}
    ~CSharedBufferData() = default;

    std::atomic<int64_t> m_RefCount{1};
    MediaBufferRef m_Block;
    size_t m_Offset = 0;
    const size_t m_Size;
};

// The data input handed to an observer over one shared buffer, on which it holds a reference for
// its life.
class CDirectDataInput final : public IDataInput {
public:
    explicit CDirectDataInput(IData& data) : m_Data(data) { m_Data.AddRef(); }
    ~CDirectDataInput() { m_Data.Release(); }
    CDirectDataInput(const CDirectDataInput&) = delete;
    CDirectDataInput& operator=(const CDirectDataInput&) = delete;

    const uint8_t* GetData() const override { return static_cast<const IData&>(m_Data).GetData(); }
    IData* GetRetainedData() override
    {
        m_Data.AddRef();
        return &m_Data;
    }

private:
    IData& m_Data;
};

} // namespace mmedia
