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
std::size_t RoundedSize(std::size_t size)
{
    return (size + kGrain - 1) / kGrain * kGrain;
}

// The free blocks of this thread, linked through their first word. Plain
// data, so that it stays readable while the thread ends; the drain below
// empties it then and marks it closed.
struct BlockCache {
    void* head[kClasses];
    std::size_t count[kClasses];
    bool closed;
};
thread_local BlockCache tBlocks{};

struct BlockDrain {
    ~BlockDrain()
    {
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

// The list of a size, or kClasses when blocks of that size are not kept.
std::size_t ClassOf(std::size_t size)
{
    return size == 0 || size > kqpMaxCachedBlock ? kClasses : (size - 1) / kGrain;
}
#endif

}  // namespace

namespace qp_blocks {

void* Allocate(std::size_t Size)
{
#if QP_BLOCK_CACHE
    const std::size_t c = ClassOf(Size);
    if (c < kClasses) {
        if (void* block = tBlocks.head[c]) {
            tBlocks.head[c] = *static_cast<void**>(block);
            --tBlocks.count[c];
            return block;
        }
        return ::operator new(RoundedSize(Size));
    }
#endif
    return ::operator new(Size);
}

void Release(void* Block, [[maybe_unused]] std::size_t Size) noexcept
{
    if (!Block)
        return;
#if QP_BLOCK_CACHE
    const std::size_t c = ClassOf(Size);
    if (c < kClasses && !tBlocks.closed && tBlocks.count[c] < kMaxBlocksPerClass) {
        thread_local BlockDrain drain;
        *static_cast<void**>(Block) = tBlocks.head[c];
        tBlocks.head[c] = Block;
        ++tBlocks.count[c];
        return;
    }
#endif
    ::operator delete(Block);
}

}  // namespace qp_blocks
