#pragma once

#include "encoders/VideoEncoder.h"

#include <media/MediaBufferBlock.h>

#include <utils/CRetainableBase.h>

#include <cstddef>
#include <cstdint>

// One layer's SPS and PPS (whole NAL units, no start code or length) and the AVC decoder
// configuration record built from them once both are known.
class VideoEncoder::Avcc : public utils::CRetainableBase {
public:
    // Bytes of the record beyond the two parameter sets.
    static constexpr size_t RECORD_OVERHEAD = 11;

    Avcc();
    // Reads the parameter sets back from a record; one that the record is too short to hold stays
    // empty with length 0.
    Avcc(const uint8_t* record, size_t length);

    void SetSps(const uint8_t* data, size_t length);
    void SetPps(const uint8_t* data, size_t length);
    bool IsComplete() const { return m_SpsSize != 0 && m_PpsSize != 0; }

    size_t GetSpsSize() const { return m_SpsSize; }
    size_t GetPpsSize() const { return m_PpsSize; }
    const uint8_t* GetSps() const { return m_Sps.Payload(); }
    const uint8_t* GetPps() const { return m_Pps.Payload(); }
    size_t GetRecordSize() const { return m_RecordSize; }
    const uint8_t* GetRecord() const { return m_Record.Payload(); }

    // Writes the record from the stored parameter sets.
    void Rebuild();

private:
    size_t m_RecordSize = 0;
    MediaBufferRef m_Record;
    size_t m_SpsSize = 0;
    MediaBufferRef m_Sps;
    size_t m_PpsSize = 0;
    MediaBufferRef m_Pps;
};
