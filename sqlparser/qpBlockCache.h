#pragma once
// Memory for the parser's small objects. A parsed statement makes and frees
// thousands of token objects, lists and cursors of a few fixed sizes; the
// blocks freed on a thread are kept there by size and handed out again, so
// that a statement costs the heap little. Blocks of more than
// kqpMaxCachedBlock bytes, and every block under AddressSanitizer (so that a
// use after free is still caught), go straight to the heap.
//
// A block may be freed on another thread than the one it came from; it then
// joins that thread's cache. Each cache keeps a bounded number of blocks per
// size and gives them back to the heap when its thread ends.
#include <cstddef>

inline constexpr std::size_t kqpMaxCachedBlock = 1024;

namespace qp_blocks {
// A block of at least Size bytes.
void* Allocate(std::size_t Size);
// Frees a block that Allocate gave for the same Size.
void Release(void* Block, std::size_t Size) noexcept;
}  // namespace qp_blocks
