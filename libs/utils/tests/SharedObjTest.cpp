/*
 * Tests for the base reference-counting handles and two small helpers. CSharedObj holds an
 * intrusive count on CRetainableBase objects: copies add a reference, and releasing the last one
 * deletes the object. CSharedComObj does the same through an object's own AddRef and Release.
 * CNumberPool hands out integers and reports the taken ones as inclusive ranges. CInstanceHost
 * builds one object in place and destroys it on Empty or destruction. CCounted and SProbe count
 * destructor runs so the tests can check each object is destroyed exactly once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "base/InstanceHost.h"
#include "base/NumberPool.h"
#include "base/SharedComObj.h"
#include "base/SharedObj.h"
#include "media/MediaFrame.h"

namespace {

class CCounted : public utils::CRetainableBase {
public:
    explicit CCounted(std::atomic<int>& deletions) : m_Deletions(deletions) {}
    ~CCounted() override { ++m_Deletions; }

private:
    std::atomic<int>& m_Deletions;
};

class CDerived : public CCounted {
public:
    using CCounted::CCounted;
};

TEST(SharedObj, HandleOwnsTheCreatorsReference)
{
    std::atomic<int> deletions{0};
    {
        base::CSharedObj<CCounted> handle(new CCounted(deletions));
        EXPECT_EQ(handle->RefCount(), 1);
        base::CSharedObj<CCounted> copy = handle;
        EXPECT_EQ(handle->RefCount(), 2);
        // Assigning the same object again, self-move and self-assignment must all leave the count
        // at 2.
        copy = handle;
        copy = std::move(copy);
        handle = handle;
        EXPECT_EQ(handle->RefCount(), 2);
        copy.Reset();
        EXPECT_EQ(handle->RefCount(), 1);
        // Reset drops the handle's reference and leaves it empty, testing false.
        EXPECT_FALSE(copy);
    }
    EXPECT_EQ(deletions, 1);
}

TEST(SharedObj, AssignmentReleasesTheOldObject)
{
    std::atomic<int> deletions{0};
    base::CSharedObj<CCounted> a(new CCounted(deletions));
    base::CSharedObj<CCounted> b(new CCounted(deletions));
    a = b;
    // Assigning b over a releases a's only reference, so a's first object is deleted at once.
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(a, b);
    EXPECT_EQ(b->RefCount(), 2);
}

TEST(SharedObj, DowncastIsCheckedAndRetains)
{
    std::atomic<int> deletions{0};
    base::CSharedObj<CCounted> base(new CDerived(deletions));
    // A successful DynamicCast returns a new handle with its own reference (count 2); a failed one
    // returns an empty handle and leaves the count at 1.
    base::CSharedObj<CDerived> derived = base.DynamicCast<CDerived>();
    ASSERT_TRUE(derived);
    EXPECT_EQ(base->RefCount(), 2);
    base::CSharedObj<CCounted> plain(new CCounted(deletions));
    EXPECT_FALSE(plain.DynamicCast<CDerived>());
    EXPECT_EQ(plain->RefCount(), 1);
    // Converting a derived handle to a base handle also adds a reference, giving 3.
    base::CSharedObj<CCounted> up = derived;
    EXPECT_EQ(up->RefCount(), 3);
}

TEST(SharedObj, CopiesReleasedOnTwoThreadsDeleteOnce)
{
    // Repeated so the two releases often overlap; the count must reach zero and delete the object
    // exactly once per round.
    for (int round = 0; round < 200; ++round) {
        std::atomic<int> deletions{0};
        auto* a = new base::CSharedObj<CCounted>(new CCounted(deletions));
        auto* b = new base::CSharedObj<CCounted>(*a);
        std::thread t1([a] { delete a; });
        std::thread t2([b] { delete b; });
        t1.join();
        t2.join();
        ASSERT_EQ(deletions, 1);
    }
}

TEST(MediaFrameBase, CarriesTimeStampAndDuration)
{
    base::CSharedObj<MediaFrame> frame(new MediaFrame(-5, 400000));
    EXPECT_EQ(frame->GetTimestamp(), -5);
    EXPECT_EQ(frame->GetDuration(), 400000);
    EXPECT_EQ(frame->RefCount(), 1);
}

class CComLike {
public:
    void AddRef() { ++refs; }
    void Release() { --refs; }
    int refs = 1;
};

TEST(SharedComObj, CopiesAddRefAndDestructionReleases)
{
    CComLike obj;
    {
        // Built from a raw pointer, the handle adopts the existing reference without AddRef;
        // copying adds one and moving does not.
        base::CSharedComObj<CComLike> owned(&obj);
        EXPECT_EQ(obj.refs, 1);
        base::CSharedComObj<CComLike> copy = owned;
        EXPECT_EQ(obj.refs, 2);
        base::CSharedComObj<CComLike> moved = std::move(copy);
        EXPECT_EQ(obj.refs, 2);
        auto shared = base::CSharedComObj<CComLike>::Share(&obj);
        EXPECT_EQ(obj.refs, 3);
        // Receive releases the held reference and hands out the cleared slot, which is null.
        CComLike** slot = shared.Receive();
        EXPECT_EQ(obj.refs, 2);
        EXPECT_EQ(*slot, nullptr);
    }
    // owned and moved release their references on scope exit, bringing the count from 2 to 0.
    EXPECT_EQ(obj.refs, 0);
}

using Ranges = std::vector<std::pair<unsigned, unsigned>>;

TEST(NumberPool, AcquireLowestFillsGaps)
{
    base::CNumberPool<unsigned> pool;
    EXPECT_EQ(pool.AcquireLowest(), 0u);
    EXPECT_EQ(pool.AcquireLowest(), 1u);
    EXPECT_EQ(pool.AcquireLowest(), 2u);
    pool.Release(1);
    // Releasing 1 splits the taken range {0,2} into {0,0} and {2,2}; AcquireLowest then fills that
    // gap first.
    EXPECT_EQ(pool.Ranges(), (Ranges{{0, 0}, {2, 2}}));
    EXPECT_EQ(pool.AcquireLowest(), 1u);
    EXPECT_EQ(pool.Ranges(), (Ranges{{0, 2}}));
    pool.Release(0);
    EXPECT_EQ(pool.AcquireLowest(), 0u);
    pool.Release(0);
    pool.Release(1);
    EXPECT_EQ(pool.Ranges(), (Ranges{{2, 2}}));
    EXPECT_EQ(pool.AcquireLowest(), 0u);
    EXPECT_EQ(pool.Ranges(), (Ranges{{0, 0}, {2, 2}}));
}

TEST(NumberPool, AcquireLowestJoinsRanges)
{
    base::CNumberPool<unsigned> pool;
    for (int i = 0; i < 5; ++i)
        pool.AcquireUpper();
    pool.Release(3);
    EXPECT_EQ(pool.Ranges(), (Ranges{{0, 2}, {4, 4}}));
    EXPECT_EQ(pool.AcquireLowest(), 3u);
    EXPECT_EQ(pool.Ranges(), (Ranges{{0, 4}}));
}

TEST(NumberPool, AcquireUpperSkipsGaps)
{
    base::CNumberPool<unsigned> pool;
    EXPECT_EQ(pool.AcquireUpper(), 0u);
    for (int i = 0; i < 5; ++i)
        pool.AcquireUpper();
    for (unsigned n = 1; n <= 4; ++n)
        pool.Release(n);
    EXPECT_EQ(pool.Ranges(), (Ranges{{0, 0}, {5, 5}}));
    // AcquireUpper ignores the freed gap 1 to 4 and takes 6, one past the highest taken number, 5.
    EXPECT_EQ(pool.AcquireUpper(), 6u);
    EXPECT_EQ(pool.Ranges(), (Ranges{{0, 0}, {5, 6}}));
}

TEST(NumberPool, ReleaseSplitsAndIgnoresUnused)
{
    base::CNumberPool<unsigned> pool;
    for (int i = 0; i < 10; ++i)
        pool.AcquireUpper();
    pool.Release(7);
    // Releasing a number twice, or one never taken (12), changes nothing.
    pool.Release(7);
    pool.Release(12);
    EXPECT_EQ(pool.Ranges(), (Ranges{{0, 6}, {8, 9}}));
    pool.Release(3);
    EXPECT_EQ(pool.Ranges(), (Ranges{{0, 2}, {4, 6}, {8, 9}}));
    pool.Release(9);
    // Releasing the end of a range shrinks it: 9 leaves {8,8} and 0 leaves {1,2}.
    pool.Release(0);
    EXPECT_EQ(pool.Ranges(), (Ranges{{1, 2}, {4, 6}, {8, 8}}));
}

struct SProbe {
    explicit SProbe(int& destroyed) : m_Destroyed(destroyed) {}
    ~SProbe() { ++m_Destroyed; }
    int& m_Destroyed;
};

TEST(InstanceHost, EmptyingDestroysOnce)
{
    int destroyed = 0;
    {
        base::CInstanceHost<sizeof(SProbe)> host;
        EXPECT_TRUE(host.IsEmpty());
        host.Construct<SProbe>(destroyed);
        EXPECT_FALSE(host.IsEmpty());
        host.Empty();
        // A second Empty on an empty host destroys nothing.
        host.Empty();
        EXPECT_EQ(destroyed, 1);
        host.Construct<SProbe>(destroyed);
    }
    EXPECT_EQ(destroyed, 2);
}

} // namespace
