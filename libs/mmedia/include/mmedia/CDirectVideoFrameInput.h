#pragma once

#include "mmedia/IVideoFrame.h"

namespace mmedia {

// The picture input handed to an observer, over a frame it holds one reference on.
class CDirectVideoFrameInput final : public IVideoFrameInput {
public:
    explicit CDirectVideoFrameInput(IVideoFrame& frame) : m_Frame(frame) { m_Frame.AddRef(); }
    ~CDirectVideoFrameInput() { m_Frame.Release(); }
    CDirectVideoFrameInput(const CDirectVideoFrameInput&) = delete;
    CDirectVideoFrameInput& operator=(const CDirectVideoFrameInput&) = delete;

    SConstPlane GetPlane(int plane) const override { return static_cast<const IVideoFrame&>(m_Frame).GetPlane(plane); }
    IVideoFrame* GetFrame() override
    {
        m_Frame.AddRef();
        return &m_Frame;
    }

private:
    IVideoFrame& m_Frame;
};

} // namespace mmedia
