#pragma once

#include <cstdint>
#include <memory>

#include "base/SharedObj.h"
#include "encoders/VideoEncoder.h"
#include "utils/MediaThread.h"
#include "vl_fieldcast/IStageFailureObserver.h"
#include "vl_fieldcast/SPipelineContext.h"

namespace vl_fieldcast {

// Encodes the converted pictures to H.264 or MJPEG.
class CVideoEncoderThread final : public MediaThread::ThreadObserver {
public:
    // `failure` (may be null) hears of an error that ends the stage.
    CVideoEncoderThread(VideoEncoder::FrameEncodeCompleteObserver* observer, VideoEncoder::H264AvccObserver* avcc,
                        IStageFailureObserver* failure = nullptr);
    ~CVideoEncoderThread() override;

    void OnStart(void* context) override;
    void OnThreadBegin() override {}
    // Without an encoder (an unknown type) the frame is dropped.
    void Process(uint64_t input, base::CSharedObj<MediaFrame>& frame, uint64_t queued) override;
    void OnThreadEnd(const std::exception* error) override;

    bool HasEncoder() const { return m_Encoder != nullptr; }

private:
    struct SEncoderRelease {
        void operator()(VideoEncoder* encoder) const { encoder->Release(); }
    };

    VideoEncoder::FrameEncodeCompleteObserver* m_Observer;
    VideoEncoder::H264AvccObserver* m_AvccObserver;
    IStageFailureObserver* m_Failure;
    SPipelineContext* m_Context = nullptr;
    std::unique_ptr<VideoEncoder, SEncoderRelease> m_Encoder;
};

} // namespace vl_fieldcast
