#pragma once

#include "mmedia/IData.h"
#include "mmedia/IVideoFrame.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace mmedia {

// A private picture of one or more planes in one block; each plane starts on a 32-byte boundary.
class CGenericVideoFrame final : public IVideoFrame {
public:
    struct SPlaneSize {
        int64_t pitch;
        int64_t lines;
    };

    // One reference for the caller.
    static CGenericVideoFrame* Create(const std::vector<SPlaneSize>& planes);

    void AddRef() override { ++m_Count; }
    void Release() override;
    SConstPlane GetPlane(int plane) const override;
    SPlane GetPlane(int plane) override;

private:
    explicit CGenericVideoFrame(const std::vector<SPlaneSize>& planes);
    ~CGenericVideoFrame() = default;

    std::atomic<int64_t> m_Count{1};
    std::unique_ptr<uint8_t[]> m_Block;
    std::vector<SPlane> m_Planes;
};

// Private bytes starting on a 32-byte boundary; the size travels with whoever made it.
class CGenericData final : public IData {
public:
    // One reference for the caller.
    static CGenericData* Create(uint64_t size);

    void AddRef() override { ++m_Count; }
    void Release() override;
    const uint8_t* GetData() const override { return m_pData; }
    uint8_t* GetData() override { return m_pData; }

private:
    explicit CGenericData(uint64_t size);
    ~CGenericData() = default;

    std::atomic<int64_t> m_Count{1};
    std::unique_ptr<uint8_t[]> m_Block;
    uint8_t* m_pData;
};

// Borrowed bytes handed to an observer; a retained copy is made on the first request.
class CConstDataInput final : public IDataInput {
public:
    CConstDataInput(const uint8_t* data, uint64_t size) : m_pData(data), m_Size(size) {}
    ~CConstDataInput();
    CConstDataInput(const CConstDataInput&) = delete;
    CConstDataInput& operator=(const CConstDataInput&) = delete;

    const uint8_t* GetData() const override { return m_pData; }
    IData* GetRetainedData() override;

private:
    const uint8_t* m_pData;
    uint64_t m_Size;
    CGenericData* m_pCopy = nullptr;
};

// Borrowed planes handed to an observer; GetFrame copies them once into a CGenericVideoFrame.
class CConstVideoFrameInput : public IVideoFrameInput {
public:
    struct SPlaneRecord {
        const uint8_t* data = nullptr;
        int64_t sourcePitch = 0;
        uint64_t bytesPerLine = 0;
        int64_t copyPitch = 0;
        int64_t lines = 0;
    };

    explicit CConstVideoFrameInput(std::vector<SPlaneRecord> planes) : m_Planes(std::move(planes)) {}
    virtual ~CConstVideoFrameInput();
    CConstVideoFrameInput(const CConstVideoFrameInput&) = delete;
    CConstVideoFrameInput& operator=(const CConstVideoFrameInput&) = delete;

    SConstPlane GetPlane(int plane) const override;
    IVideoFrame* GetFrame() override;

private:
    std::vector<SPlaneRecord> m_Planes;
    CGenericVideoFrame* m_pCopy = nullptr;
};

} // namespace mmedia
