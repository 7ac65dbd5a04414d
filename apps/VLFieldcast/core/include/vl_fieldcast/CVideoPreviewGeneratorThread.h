#pragma once

#include <cstdint>

#include "base/SharedObj.h"
#include "media/MediaBufferCache.h"
#include "utils/MediaThread.h"
#include "vl_fieldcast/CFieldcastPreviewVideoFrame.h"
#include "vl_fieldcast/IStageFailureObserver.h"

namespace vl_fieldcast {

// Reduces pictures of monitored devices to previews no taller than about the height limit.
class CVideoPreviewGeneratorThread final : public MediaThread::ThreadObserver {
public:
    class IControl {
    public:
        virtual void OnPreviewFrame(const base::CSharedObj<CFieldcastPreviewVideoFrame>& preview) = 0;

    protected:
        ~IControl() = default;
    };

    CVideoPreviewGeneratorThread(IControl* observer, uint64_t heightLimit);
    ~CVideoPreviewGeneratorThread() override;

    void OnStart(void*) override {}
    void OnThreadBegin() override {}
    void Process(uint64_t input, base::CSharedObj<MediaFrame>& frame, uint64_t queued) override;
    // An error that ends the generator is logged; the previews stop.
    void OnThreadEnd(const std::exception* error) override { ReportStageEnd("[PREVIEW]", error, nullptr); }

    // Halving (1) or quartering (2) of a picture `height` lines high.
    static int PreviewShift(uint64_t heightLimit, int64_t height);

private:
    IControl* m_Observer;
    uint64_t m_HeightLimit;
    // Pictures freed while previews run are kept for the next ones.
    MediaBufferCache::CReuseScope m_PictureReuse;
};

} // namespace vl_fieldcast
