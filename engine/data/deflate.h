// Our own deflate compressor (LZ77 over hash chains, dynamic Huffman blocks, stored blocks when
// nothing else is smaller) in a zlib stream, as PNG image data needs it. Integer code only, so
// the same input gives the same bytes on every platform.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace scrivel::deflate {

// Appends the zlib stream (header, deflate blocks, Adler-32 of the input) of `bytes` to `out`.
void zlib_compress(std::span<const uint8_t> bytes, std::vector<uint8_t>& out);

// Adler-32 of the bytes continued from `adler` (1 for a fresh sum).
uint32_t adler32(std::span<const uint8_t> bytes, uint32_t adler = 1);

}  // namespace scrivel::deflate
