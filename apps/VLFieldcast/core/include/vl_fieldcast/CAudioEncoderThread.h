/*
 * Declares the AAC encoder stage that a MediaThread drives as its thread observer. OnStart
 * receives the context, Process handles each queued frame, encoded output goes to the observer
 * passed to the constructor, and OnThreadEnd receives the error, if any, that ended the thread.
 */
#pragma once

#include <cstdint>
#include <memory>

#include "base/SharedObj.h"
#include "encoders/AudioEncoder.h"
#include "utils/MediaThread.h"
#include "vl_fieldcast/IStageFailureObserver.h"
#include "vl_fieldcast/SPipelineContext.h"

namespace vl_fieldcast {

// Encodes the converted audio to AAC at 128 kbit/s.
class CAudioEncoderThread final : public MediaThread::ThreadObserver {
public:
    static constexpr int32_t kBitRate = 128;

    // `failure` (may be null) hears of an error that ends the stage.
    explicit CAudioEncoderThread(AudioEncoder::EncodeCompleteObserver* observer,
                                 IStageFailureObserver* failure = nullptr);
    ~CAudioEncoderThread() override;

    void OnStart(void* context) override;
    void OnThreadBegin() override {}
    void Process(uint64_t input, base::CSharedObj<MediaFrame>& frame, uint64_t queued) override;
    void OnThreadEnd(const std::exception* error) override;

private:
    // Deleter for m_Encoder: it frees the encoder with Release() instead of delete.
    struct SEncoderRelease {
        void operator()(AudioEncoder* encoder) const { encoder->Release(); }
    };

    AudioEncoder::EncodeCompleteObserver* m_Observer;
    IStageFailureObserver* m_Failure;
    // Null until OnStart supplies the context.
    SPipelineContext* m_Context = nullptr;
    std::unique_ptr<AudioEncoder, SEncoderRelease> m_Encoder;
};

} // namespace vl_fieldcast
