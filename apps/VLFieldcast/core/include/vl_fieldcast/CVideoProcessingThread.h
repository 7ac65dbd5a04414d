#pragma once

#include <cstdint>
#include <memory>

#include "base/SharedObj.h"
#include "media/MediaBufferCache.h"
#include "media/VideoFrameConvertor.h"
#include "utils/MediaThread.h"
#include "vl_fieldcast/IStageFailureObserver.h"
#include "vl_fieldcast/SPipelineContext.h"

namespace vl_fieldcast {

// Converts each captured picture to the encoder's input format at the session's size.
class CVideoProcessingThread final : public MediaThread::ThreadObserver {
public:
    class IControl {
    public:
        virtual void OnProcessedFrame(base::CSharedObj<MediaFrame>& frame) = 0;

    protected:
        ~IControl() = default;
    };

    // Throws std::runtime_error "CVideoProcessingThread observer" for a null observer. `failure`
    // (may be null) hears of an error that ends the stage.
    explicit CVideoProcessingThread(IControl* observer, IStageFailureObserver* failure = nullptr);
    ~CVideoProcessingThread() override;

    void OnStart(void* context) override;
    void OnThreadBegin() override {}
    void Process(uint64_t input, base::CSharedObj<MediaFrame>& frame, uint64_t queued) override;
    void OnThreadEnd(const std::exception* error) override;

private:
    IControl* m_Observer;
    IStageFailureObserver* m_Failure;
    SPipelineContext* m_Context = nullptr;
    std::shared_ptr<VideoFrameConvertor> m_Converter;
    // Pictures freed during the session are kept for the next ones; its end gives them back.
    MediaBufferCache::CReuseScope m_PictureReuse;
};

} // namespace vl_fieldcast
