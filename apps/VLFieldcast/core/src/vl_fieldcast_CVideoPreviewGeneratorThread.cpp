/*
 * Makes reduced-size preview frames. Each captured picture that is a CFieldcastVideoFrame is
 * scaled to a half or a quarter of its size, chosen from the height limit, and copied into a new
 * buffer. That buffer is wrapped in a preview frame that keeps the source's device id, pixel code,
 * scan, aspect, frame duration and arrival time, and it is offered to the observer. Any other
 * frame type is skipped.
 */
#include "vl_fieldcast/CVideoPreviewGeneratorThread.h"

#include "kernels/UyvyDownscalers.h"
#include "utils/CWLogManager.h"
#include "vl_fieldcast/CFieldcastVideoFrame.h"

namespace vl_fieldcast {

CVideoPreviewGeneratorThread::CVideoPreviewGeneratorThread(IControl* observer, uint64_t heightLimit)
    : m_Observer(observer), m_HeightLimit(heightLimit)
{
}

CVideoPreviewGeneratorThread::~CVideoPreviewGeneratorThread()
{
    utils::LogText(utils::LogInfo, "~CVideoPreviewGeneratorThread");
}

int CVideoPreviewGeneratorThread::PreviewShift(uint64_t heightLimit, int64_t height)
{
    // Quarter scale (shift 2) is used only when the limit is below half the height. With limit 360
    // and height 1080, 360 < 540 gives 2; with height 720, 360 < 360 fails and gives 1.
    return static_cast<int64_t>(heightLimit) < height / 2 ? 2 : 1;
}

void CVideoPreviewGeneratorThread::Process(uint64_t, base::CSharedObj<MediaFrame>& frame, uint64_t)
{
    const auto picture = frame.DynamicCast<CFieldcastVideoFrame>();
    if (!picture)
        return;
    const mmedia::SVideoChannelParams& params = picture->ChannelParams();
    const int shift = PreviewShift(m_HeightLimit, params.height);
    const int64_t width = params.width >> shift;
    const int64_t height = params.height >> shift;
    // UYVY holds two bytes per pixel, so a 1920x1080 source at shift 1 needs 960*2*540 = 1,036,800
    // bytes, and the destination stride below is width * 2.
    MediaBufferRef block = MediaBufferRef::Make(static_cast<size_t>(width * 2 * height));
    auto downscale = shift == 2 ? &DownscaleUyvyQuarter : &DownscaleUyvyHalf;
    downscale(picture->GetData(), static_cast<int32_t>(params.width), static_cast<int32_t>(params.height),
              picture->GetStride(), block.Payload(), width * 2);
    const base::CSharedObj<CFieldcastPreviewVideoFrame> preview(
        new CFieldcastPreviewVideoFrame(picture->DeviceId(), std::move(block), params.pixelCode, params.scan, width,
                                        height, params.aspect, params.frameDuration, picture->ArrivalTime()));
    // With no observer the preview is still built and downscaled, then dropped.
    if (m_Observer != nullptr)
        m_Observer->OnPreviewFrame(preview);
}

} // namespace vl_fieldcast
