#include "sqlparser/qpBlockCache.h"

#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define QP_BLOCK_CACHE 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QP_BLOCK_CACHE 0
#endif
#endif
#ifndef QP_BLOCK_CACHE
#define QP_BLOCK_CACHE 1
#endif

namespace {

// Sizes are rounded up to a multiple of kGrain; each multiple has its list.
constexpr std::size_t kGrain = 16;
constexpr std::size_t kClasses = kqpMaxCachedBlock / kGrain;
constexpr std::size_t kMaxBlocksPerClass = std::size_t(1) << 14;

#if QP_BLOCK_CACHE
// The free blocks of this thread, linked through their first word. Plain
// data, so that it stays readable while the thread ends; the drain below
// empties it then and marks it closed. A block is kept only once the drain
// is registered (open), so that the hot paths test one flag.
struct BlockCache {
    void* head[kClasses];
    unsigned count[kClasses];
    bool open;
    bool closed;
};
thread_local BlockCache tBlocks{};

struct BlockDrain {
    ~BlockDrain()
    {
        tBlocks.open = false;
        tBlocks.closed = true;
        for (std::size_t c = 0; c < kClasses; ++c) {
            while (void* block = tBlocks.head[c]) {
                tBlocks.head[c] = *static_cast<void**>(block);
                ::operator delete(block);
            }
            tBlocks.count[c] = 0;
        }
    }
};

// Registers the drain of this thread; false once the thread is ending.
[[gnu::noinline]] bool OpenCache()
{
    if (tBlocks.closed)
        return false;
    thread_local BlockDrain drain;
    tBlocks.open = true;
    return true;
}

// The list of a size, or kClasses or more when blocks of that size are not
// kept (a size of 0 wraps round to the largest value).
std::size_t ClassOf(std::size_t size)
{
    return (size - 1) / kGrain;
}
#endif

}  // namespace

namespace qp_blocks {

void* Allocate(std::size_t Size)
{
#if QP_BLOCK_CACHE
    const std::size_t c = ClassOf(Size);
    if (c < kClasses) {
        BlockCache& cache = tBlocks;
        if (void* block = cache.head[c]) {
            void* next = *static_cast<void**>(block);
            cache.head[c] = next;
            --cache.count[c];
            // Freed blocks come back in no particular order of address, so
            // the next one is most likely cold: fetch it while this one is
            // put to use.
            if (next)
                __builtin_prefetch(next, 1);
            return block;
        }
        return ::operator new((c + 1) * kGrain);
    }
#endif
    return ::operator new(Size);
}

namespace {
// Release past the fast path: the cache of this thread not yet open, the
// list of that size full, or a block too big to keep.
[[gnu::noinline]] void ReleaseSlow(void* Block, [[maybe_unused]] std::size_t Size) noexcept
{
#if QP_BLOCK_CACHE
    const std::size_t c = ClassOf(Size);
    if (c < kClasses) {
        BlockCache& cache = tBlocks;
        if (cache.count[c] < kMaxBlocksPerClass && (cache.open || OpenCache())) {
            *static_cast<void**>(Block) = cache.head[c];
            cache.head[c] = Block;
            ++cache.count[c];
            return;
        }
    }
#endif
    ::operator delete(Block);
}
}  // namespace

void Release(void* Block, [[maybe_unused]] std::size_t Size) noexcept
{
    if (!Block)
        return;
#if QP_BLOCK_CACHE
    // A statement going away gives back thousands of blocks: the usual case
    // touches the cache once and saves nothing on the stack.
    const std::size_t c = ClassOf(Size);
    BlockCache& cache = tBlocks;
    if (c < kClasses && cache.open && cache.count[c] < kMaxBlocksPerClass) [[likely]] {
        *static_cast<void**>(Block) = cache.head[c];
        cache.head[c] = Block;
        ++cache.count[c];
        return;
    }
#endif
    ReleaseSlow(Block, Size);
}

}  // namespace qp_blocks
