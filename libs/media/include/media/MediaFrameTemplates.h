#pragma once

#include "media/MediaBufferBlock.h"

#include <base/SharedObj.h>

#include <cstdint>
#include <stdexcept>
#include <utility>

namespace media_detail {

// The source frame a wrapper is built over; a wrapper over nothing is refused.
template <class T>
T& Source(const base::CSharedObj<T>& source)
{
    if (!source)
        throw std::invalid_argument("media frame wrapper without a source frame");
    return *source;
}

// A frame of class Base whose payload is one block of its own.
template <class Base>
class BlockOwningFrame : public Base {
public:
    uint8_t* GetData() override { return m_Block.Payload(); }
    const uint8_t* GetData() const override { return m_Block.Payload(); }
    MediaBufferRef GetBuffer() override { return m_Block; }
    MediaBufferRef GetBuffer() const override { return m_Block; }

protected:
    template <class... BaseArgs>
    explicit BlockOwningFrame(MediaBufferRef block, BaseArgs&&... baseArgs)
        : Base(std::forward<BaseArgs>(baseArgs)...), m_Block(std::move(block))
    {
    }

    MediaBufferRef m_Block;
};

// A frame of class Base that keeps a Source frame alive and presents its bytes.
template <class Base, class Source>
class ForwardingFrame : public Base {
public:
    uint8_t* GetData() override { return m_Source->GetData(); }
    const uint8_t* GetData() const override { return m_Source->GetData(); }
    MediaBufferRef GetBuffer() override { return m_Source->GetBuffer(); }
    MediaBufferRef GetBuffer() const override { return m_Source->GetBuffer(); }

    const base::CSharedObj<Source>& GetSource() const { return m_Source; }

protected:
    template <class... BaseArgs>
    explicit ForwardingFrame(base::CSharedObj<Source> source, BaseArgs&&... baseArgs)
        : Base(std::forward<BaseArgs>(baseArgs)...), m_Source(std::move(source))
    {
    }

    base::CSharedObj<Source> m_Source;
};

} // namespace media_detail
