/*
 * Exercises MediaBufferCache, which maps large blocks at page-multiple lengths and keeps freed
 * blocks for reuse only while a CReuseScope lives. A scope's end or Trim unmaps the kept blocks,
 * and a free block that would push the kept bytes past kMaxFreeBytes is unmapped at once. Some
 * tests drive private caches through Take and Give. Others use Shared, the cache behind
 * MediaBufferRef::Make, and release blocks on other threads or while the heap fails. mincore tells
 * whether a block's pages are still mapped and resident. The checks of Shared's FreeBytes expect
 * earlier scopes to have ended, leaving nothing kept.
 */
#include "media/MediaBufferCache.h"
#include "FailingHeap.h"
#include "media/MediaBufferBlock.h"
#include "media/MediaVideoRawFrame.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

namespace {

// One 1920x1080 picture at 4 bytes per pixel is 8,294,400 bytes.
constexpr size_t kPicture = 1920 * 1080 * 4;

// True while every page of the range is mapped: mincore fails with ENOMEM on an unmapped page.
bool Mapped(const void* block, size_t length)
{
    std::vector<unsigned char> pages((length + 4095) / 4096);
    // mincore fills one byte per page; only ENOMEM means some page in the range is unmapped, so
    // success or any other error counts as mapped.
    return mincore(const_cast<void*>(block), length, pages.data()) == 0 || errno != ENOMEM;
}

// Resident pages of a range.
size_t ResidentPages(const void* block, size_t length)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> pages((length + page - 1) / page);
    // A failed query counts as no resident pages.
    if (mincore(const_cast<void*>(block), length, pages.data()) != 0)
        return 0;
    size_t resident = 0;
    for (unsigned char state : pages)
        resident += state & 1;
    return resident;
}

// Each doubling splits into four equal steps: 128 KiB plus one byte rounds up to 160 KiB, and 8
// MiB plus one rounds up to 10 MiB. Between 2 and 4 MiB the steps are 512 KiB, so 3,110,400 bytes
// plus EXTRA_BYTES lands on 3 MiB.
TEST(MediaBufferCache, LengthsAreWholePagesFourPerDoubling)
{
    const struct {
        size_t bytes;
        size_t length;
    } rows[] = {
        {MediaBufferCache::kMinBytes, 128 * 1024},
        {MediaBufferCache::kMinBytes + 1, 160 * 1024},
        {kPicture + MediaBufferBlock::EXTRA_BYTES, 8 * 1024 * 1024},
        {8 * 1024 * 1024 + 1, 10 * 1024 * 1024},
        {1920 * 1080 * 2 + MediaBufferBlock::EXTRA_BYTES, 4 * 1024 * 1024},
        {1920 * 1080 + MediaBufferBlock::EXTRA_BYTES, 2 * 1024 * 1024},
        {1920 * 1080 * 3 / 2 + MediaBufferBlock::EXTRA_BYTES, 3 * 1024 * 1024},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.length, MediaBufferCache::LengthFor(row.bytes)) << row.bytes;
}

TEST(MediaBufferCache, AFreedBlockServesTheNextOfItsLengthWithItsPages)
{
    MediaBufferCache cache;
    const MediaBufferCache::CReuseScope reuse(cache);
    size_t length = 0;
    // Take reports the mapped length through its pointer argument, and Give must receive that same
    // length back.
    auto* first = static_cast<unsigned char*>(cache.Take(kPicture, &length));
    std::memset(first, 1, kPicture);
    cache.Give(first, length);
    // FreeBytes counts the whole mapped length, not the bytes that were requested.
    EXPECT_EQ(length, cache.FreeBytes());

    size_t again = 0;
    // One page less still rounds to the same 8 MiB length, so the freed block serves this request.
    void* second = cache.Take(kPicture - 4096, &again);
    EXPECT_EQ(first, second);
    EXPECT_EQ(length, again);
    EXPECT_EQ(0u, cache.FreeBytes());
    // The pages written before the Give stay resident, unlike a fresh mapping, whose pages are
    // absent until touched.
    EXPECT_GE(ResidentPages(second, kPicture), kPicture / 4096) << "reuse keeps the pages: no faults";

    size_t other = 0;
    // Twice the size is a different length, so it needs a new mapping.
    void* larger = cache.Take(2 * kPicture, &other);
    EXPECT_NE(second, larger);
    cache.Give(second, again);
    cache.Give(larger, other);
}

// Blocks of one length come back latest freed first (its pages are the warm ones); every take
// counts as mapped anew or served again, and without a scope nothing is served again.
TEST(MediaBufferCache, TheLatestFreedBlockComesFirstAndTakesAreCounted)
{
    MediaBufferCache cache;
    // The scope is held in an optional so it can end partway through with reset.
    std::optional<MediaBufferCache::CReuseScope> reuse(std::in_place, cache);
    size_t length = 0, otherLength = 0;
    void* first = cache.Take(kPicture, &length);
    void* second = cache.Take(kPicture, &length);
    void* other = cache.Take(2 * kPicture, &otherLength);
    cache.Give(first, length);
    cache.Give(other, otherLength);
    cache.Give(second, length);
    EXPECT_EQ(3u, cache.TakeCounts().mapped);
    EXPECT_EQ(0u, cache.TakeCounts().reused);

    // The block given last comes back first.
    EXPECT_EQ(second, cache.Take(kPicture, &length));
    EXPECT_EQ(first, cache.Take(kPicture, &length));
    EXPECT_EQ(3u, cache.TakeCounts().mapped);
    EXPECT_EQ(2u, cache.TakeCounts().reused);
    EXPECT_EQ(otherLength, cache.FreeBytes()) << "the other length stays kept";
    cache.Give(first, length);
    cache.Give(second, length);

    // Ending the scope unmaps all three kept blocks; the two later takes then map anew and their
    // gives unmap at once, so mapped goes from 3 to 5 while reused stays at 2.
    reuse.reset();
    for (int i = 0; i < 2; ++i)
        cache.Give(cache.Take(kPicture, &length), MediaBufferCache::LengthFor(kPicture));
    EXPECT_EQ(5u, cache.TakeCounts().mapped);
    EXPECT_EQ(2u, cache.TakeCounts().reused);
}

TEST(MediaBufferCache, TrimGivesEveryFreeBlockBackToTheSystem)
{
    MediaBufferCache cache;
    const MediaBufferCache::CReuseScope reuse(cache);
    std::vector<std::pair<void*, size_t>> blocks;
    // The 300 KiB block is taken last and stays in use through Trim.
    for (size_t bytes : {kPicture, kPicture, size_t(1920 * 1080), size_t(300 * 1024)}) {
        size_t length = 0;
        void* block = cache.Take(bytes, &length);
        std::memset(block, 2, bytes);
        blocks.emplace_back(block, length);
    }
    void* kept = blocks.back().first;
    const size_t keptLength = blocks.back().second;
    blocks.pop_back();
    for (const auto& [block, length] : blocks)
        cache.Give(block, length);
    cache.Trim();

    EXPECT_EQ(0u, cache.FreeBytes());
    for (const auto& [block, length] : blocks)
        EXPECT_FALSE(Mapped(block, length)) << length;
    EXPECT_TRUE(Mapped(kept, keptLength)) << "a block still in use stays";
    cache.Give(kept, keptLength);
}

// Past the bound in bytes, which for the shortest blocks is also the table's size, a freed block
// is unmapped at once; the scope's end unmaps every kept one.
TEST(MediaBufferCache, FreeBlocksPastTheBoundAreUnmappedAtOnce)
{
    for (size_t bytes : {kPicture, MediaBufferCache::kMinBytes}) {
        MediaBufferCache cache;
        std::optional<MediaBufferCache::CReuseScope> reuse(std::in_place, cache);
        // Two more blocks than the bound can hold; the cache keeps floor(kMaxFreeBytes / length)
        // of them.
        const size_t count = MediaBufferCache::kMaxFreeBytes / MediaBufferCache::LengthFor(bytes) + 2;
        std::vector<std::pair<void*, size_t>> blocks(count);
        for (auto& [block, length] : blocks)
            block = cache.Take(bytes, &length);
        for (const auto& [block, length] : blocks)
            cache.Give(block, length);
        const size_t length = MediaBufferCache::LengthFor(bytes);
        EXPECT_EQ(MediaBufferCache::kMaxFreeBytes / length * length, cache.FreeBytes()) << bytes;
        // The block given last is past the bound and already unmapped, while the block given first
        // is kept.
        EXPECT_FALSE(Mapped(blocks.back().first, blocks.back().second)) << bytes;
        EXPECT_TRUE(Mapped(blocks.front().first, blocks.front().second)) << bytes;
        reuse.reset();
        EXPECT_EQ(0u, cache.FreeBytes()) << bytes;
        EXPECT_EQ(0,
                  std::count_if(blocks.begin(), blocks.end(), [](const auto& b) { return Mapped(b.first, b.second); }))
            << bytes;
    }
}

// Pictures made on one thread and freed on another, session after session: the blocks are reused
// within a session and none is left once the session's scope ends.
TEST(MediaBufferCache, PicturesFreedOnOtherThreadsAreReusedUntilTheScopeEnds)
{
    MediaBufferCache& cache = MediaBufferCache::Shared();
    for (int session = 0; session < 4; ++session) {
        std::vector<const void*> seen;
        {
            // A default-constructed scope applies to the Shared cache.
            const MediaBufferCache::CReuseScope reuse;
            for (int picture = 0; picture < 24; ++picture) {
                MediaBufferRef block = MediaBufferRef::Make(kPicture);
                std::memset(block.Payload(), picture, kPicture);
                seen.push_back(block.Get());
                // The last handle drops on another thread, and join ensures the block is free
                // before the next Make asks for one.
                std::thread([held = std::move(block)]() mutable { held = MediaBufferRef(); }).join();
            }
            std::sort(seen.begin(), seen.end());
            EXPECT_EQ(1, std::unique(seen.begin(), seen.end()) - seen.begin()) << "one block serves every picture";
            // Make takes kPicture plus EXTRA_BYTES, so exactly one block of that length is kept.
            EXPECT_EQ(MediaBufferCache::LengthFor(kPicture + MediaBufferBlock::EXTRA_BYTES), cache.FreeBytes());
        }
        EXPECT_EQ(0u, cache.FreeBytes());
        // Ending the scope unmaps the block, so every session starts with a fresh mapping.
        EXPECT_FALSE(Mapped(seen.front(), kPicture));
    }
}

TEST(MediaBufferCache, WithoutAScopeAFreedPictureIsUnmappedAtOnce)
{
    MediaBufferCache& cache = MediaBufferCache::Shared();
    const void* block = nullptr;
    {
        MediaBufferRef picture = MediaBufferRef::Make(kPicture);
        std::memset(picture.Payload(), 3, kPicture);
        block = picture.Get();
    }
    // Without a scope, the freed picture is neither kept nor left mapped.
    EXPECT_EQ(0u, cache.FreeBytes());
    EXPECT_FALSE(Mapped(block, kPicture));
}

TEST(MediaBufferCache, SmallBlocksComeFromTheHeap)
{
    MediaBufferCache& cache = MediaBufferCache::Shared();
    const MediaBufferCache::CReuseScope reuse;
    // Sizes up to one byte below kMinBytes minus EXTRA_BYTES come from the heap, so discarding
    // them adds nothing to the cache.
    for (size_t size : {size_t(0), size_t(4096), MediaBufferCache::kMinBytes - MediaBufferBlock::EXTRA_BYTES - 1})
        MediaBufferRef::Make(size);
    EXPECT_EQ(0u, cache.FreeBytes());
    // At exactly that threshold the block comes from the cache, and the scope keeps it once the
    // temporary is discarded.
    MediaBufferRef::Make(MediaBufferCache::kMinBytes - MediaBufferBlock::EXTRA_BYTES);
    EXPECT_EQ(MediaBufferCache::kMinBytes, cache.FreeBytes());
}

// A picture frame's last handle goes inside the frame's destructor while the heap fails: giving
// the block back needs no heap, so the program goes on; within a scope the block is kept and
// served again, without one it is unmapped.
TEST(MediaBufferCache, ALastReleaseInADestructorNeedsNoHeap)
{
    MediaBufferCache& cache = MediaBufferCache::Shared();
    const size_t bytes = kPicture + MediaBufferBlock::EXTRA_BYTES;
    for (const bool scoped : {true, false}) {
        std::optional<MediaBufferCache::CReuseScope> reuse;
        if (scoped)
            reuse.emplace();
        base::CSharedObj<GenericMediaVideoRawFrame> frame(new GenericMediaVideoRawFrame(0, 0, kPicture, 1920 * 4));
        // The address of the frame's own block, compared later with what the cache serves.
        void* block = frame->GetBuffer().Get();
        std::memset(frame->GetData(), 4, kPicture);
        size_t refused = 0;
        {
            // While this lives, any allocation on the release path would be refused and counted.
            const CFailingHeap failing;
            frame.Reset();
            refused = failing.Refused();
        }
        // Zero refusals show that the frame's destructor and the block's return allocated nothing.
        EXPECT_EQ(0u, refused) << scoped;
        EXPECT_EQ(scoped ? MediaBufferCache::LengthFor(bytes) : 0u, cache.FreeBytes()) << scoped;
        EXPECT_EQ(scoped, Mapped(block, kPicture));
        if (scoped) {
            size_t length = 0;
            // Within a scope, the freed block is the one served for the same size.
            void* served = cache.Take(bytes, &length);
            EXPECT_EQ(block, served);
            cache.Give(served, length);
        }
    }
}

} // namespace
