/*
 * Runs the encoding stage of the video pipeline. OnStart keeps the shared pipeline context, builds
 * an encoder setting from it and creates the matching encoder. Process then records the queue
 * depth in that context and hands each frame to the encoder. OnThreadEnd passes an error ending to
 * the failure observer. OnStart must run before Process, which reads m_Context without a check.
 */
#include "vl_fieldcast/CVideoEncoderThread.h"

#include "encoders/VideoEncoderJpeg.h"
#include "utils/CWLogManager.h"
#include "vl_fieldcast/VideoStageFormats.h"

namespace vl_fieldcast {

CVideoEncoderThread::CVideoEncoderThread(VideoEncoder::FrameEncodeCompleteObserver* observer,
                                         VideoEncoder::H264AvccObserver* avcc, IStageFailureObserver* failure)
    : m_Observer(observer), m_AvccObserver(avcc), m_Failure(failure)
{
}

CVideoEncoderThread::~CVideoEncoderThread()
{
    utils::LogText(utils::LogInfo, "[ENCODER] Stopped...");
    // The encoder is released between the two log lines, so "Stopped Done" is logged only after
    // its destructor has returned.
    m_Encoder.reset();
    utils::LogText(utils::LogInfo, "[ENCODER] Stopped Done");
}

void CVideoEncoderThread::OnStart(void* context)
{
    m_Context = static_cast<SPipelineContext*>(context);
    const VideoEncoder::SettingRef setting = MakeVideoEncoderSetting(*m_Context);
    // An MJPG setting builds the JPEG encoder directly, and any other non-empty setting goes to
    // the factory. An empty setting from an unknown encoder type leaves m_Encoder null, so Process
    // records queue lengths but encodes nothing.
    if (const auto mjpeg = setting.DynamicCast<VideoEncoder::SettingMjpg>())
        m_Encoder.reset(new VideoEncoderJpeg(m_Observer, mjpeg));
    else if (setting)
        m_Encoder.reset(VideoEncoder::Create(m_Observer, setting, m_AvccObserver));
    utils::LogText(utils::LogInfo, "[ENCODER] Video Encoder Has Started");
}

void CVideoEncoderThread::OnThreadEnd(const std::exception* error) { ReportStageEnd("[ENCODER]", error, m_Failure); }

void CVideoEncoderThread::Process(uint64_t, base::CSharedObj<MediaFrame>& frame, uint64_t queued)
{
    // exchange stores the new depth atomically; the previous value is discarded.
    m_Context->encoderQueueLength.exchange(static_cast<uint32_t>(queued));
    if (m_Encoder)
        m_Encoder->Encode(frame);
}

} // namespace vl_fieldcast
