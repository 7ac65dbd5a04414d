/*
 * Converts captured frames to the encoder's input format. OnStart keeps the pipeline context and
 * builds a converter from the capture format to the format EncoderInputFormat derives. Process
 * records the queue depth, converts each frame and passes the result to the observer. Process uses
 * the context and converter without checks, so OnStart must come first.
 */
#include "vl_fieldcast/CVideoProcessingThread.h"

#include <stdexcept>

#include "utils/CWLogManager.h"
#include "vl_fieldcast/VideoStageFormats.h"

namespace vl_fieldcast {

CVideoProcessingThread::CVideoProcessingThread(IControl* observer, IStageFailureObserver* failure)
    : m_Observer(observer), m_Failure(failure)
{
    // Process calls the observer on every frame, so a null observer is refused here with a log
    // line and an exception.
    if (observer == nullptr) {
        utils::LogText(utils::LogError, "[PROCESSING] CVideoProcessingThread observer");
        throw std::runtime_error("CVideoProcessingThread observer");
    }
}

CVideoProcessingThread::~CVideoProcessingThread() { utils::LogText(utils::LogInfo, "[PROCESSING] Stopped"); }

void CVideoProcessingThread::OnStart(void* context)
{
    m_Context = static_cast<SPipelineContext*>(context);
    MediaVideoFormat output = EncoderInputFormat(*m_Context);
    // The converter's target carries no frame timing; only the pixel type, aspect and size are
    // set.
    output.timescale = 0;
    output.frameDuration = 0;
    m_Converter.reset();
    m_Converter = std::make_shared<VideoFrameConvertor>(m_Context->captureFormat, output);
}

void CVideoProcessingThread::OnThreadEnd(const std::exception* error)
{
    ReportStageEnd("[PROCESSING]", error, m_Failure);
}

void CVideoProcessingThread::Process(uint64_t, base::CSharedObj<MediaFrame>& frame, uint64_t queued)
{
    m_Context->processingQueueLength.exchange(static_cast<uint32_t>(queued));
    base::CSharedObj<MediaFrame> converted;
    m_Converter->Convert(converted, frame);
    m_Observer->OnProcessedFrame(converted);
}

} // namespace vl_fieldcast
