/*
 * Compresses a byte span into a zlib stream: two header bytes, deflate blocks, then a big-endian
 * Adler-32 of the input. Compressor walks the input in segments of up to 2^30 bytes and finds LZ77
 * matches through hash chains keyed on four bytes, with a lazy look one byte ahead. It gathers
 * literals and matches, with their frequencies, into a block. Every 16384 symbols, and once at the
 * end, flush_block builds Huffman code lengths, prices dynamic, fixed and stored encodings, and
 * writes the cheapest through a BitWriter. The BitWriter packs bits least significant first into
 * the caller's vector, so zlib_compress must align it after run() and before appending the
 * trailer.
 */
#include "data/deflate.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace scrivel::deflate {
namespace {

// LZ77 window and matching.
constexpr uint32_t kWindowSize = 32768;
// The window size is a power of two, so position & kWindowMask picks a position's slot in prev_.
constexpr uint32_t kWindowMask = kWindowSize - 1;
constexpr uint32_t kMaxDistance = kWindowSize - 1;  // keeps a candidate's chain slot unshared
constexpr uint32_t kHashBits = 15;
// The hash covers four bytes (one RGBA pixel), so three-byte matches are not sought: in image
// rows they rarely pay for their distance code.
constexpr uint32_t kMinMatch = 4;
constexpr uint32_t kMaxMatch = 258;
// Search effort: candidates tried per position, a match long enough to stop searching, a match
// long enough to skip the lazy look one byte later, and one after which that look is cut short.
constexpr uint32_t kMaxChain = 128, kNiceMatch = 128, kMaxLazy = 16, kGoodMatch = 8;
// Positions are kept as 32-bit offsets into a segment; the matcher restarts for each segment.
constexpr size_t kSegmentSize = size_t(1) << 30;

// Blocks.
constexpr uint32_t kBlockSymbols = 16384;
// 286 literal/length symbols: 256 byte values, end-of-block (256) and 29 length codes starting at
// 257.
constexpr int kLitLenCodes = 286, kDistCodes = 30, kCodeLengthCodes = 19;
constexpr int kMaxCodeBits = 15, kMaxCodeLengthBits = 7;
constexpr int kEndOfBlock = 256;
// The largest length a stored block's 16-bit LEN field can hold.
constexpr size_t kMaxStoredBlock = 65535;

// Length code i covers lengths kLengthBase[i] to kLengthBase[i] + 2^kLengthExtra[i] - 1, with the
// offset sent in the extra bits.
constexpr std::array<uint16_t, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                  15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                  67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Distance code i covers distances kDistBase[i] to kDistBase[i] + 2^kDistExtra[i] - 1.
constexpr std::array<uint16_t, 30> kDistBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<uint8_t, 30> kDistExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The deflate format's order for sending the code-length code lengths, with the often-unused
// lengths last so that trailing zeros can be dropped.
constexpr std::array<uint8_t, kCodeLengthCodes> kCodeLengthOrder = {
    16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Maps each match length to its length code index. Code 27 (227, 5 extra bits) also reaches 258,
// but code 28 is written later and overwrites it, so 258 maps to 28. Length 20 falls in code 12
// (base 19, 2 extra bits, covering 19 to 22). Entries 0 to 2 stay 0 and are never read, since
// matches are at least 4 long.
constexpr std::array<uint8_t, kMaxMatch + 1> make_length_codes() {
  std::array<uint8_t, kMaxMatch + 1> codes{};
  for (size_t code = 0; code < kLengthBase.size(); ++code)
    for (uint32_t length = kLengthBase[code];
         length < kLengthBase[code] + (1u << kLengthExtra[code]) && length <= kMaxMatch; ++length)
      codes[length] = uint8_t(code);
  return codes;
}
constexpr std::array<uint8_t, kMaxMatch + 1> kLengthCode = make_length_codes();

// Distance 1 to 4 map straight to codes 0 to 3. Above that, the code is twice the top bit index of
// distance-1 plus the bit below it. Distance 100: d=99 (binary 1100011), top_bit=6, next bit 1,
// code 13, whose base 97 with 5 extra bits covers 97 to 128.
uint32_t distance_code(uint32_t distance) {
  const uint32_t d = distance - 1;
  if (d < 4) return d;
  const uint32_t top_bit = 31 - uint32_t(__builtin_clz(d));
  return 2 * top_bit + ((d >> (top_bit - 1)) & 1);
}

// memcpy reads four bytes from any alignment, in host byte order.
uint32_t load32(const uint8_t* p) {
  uint32_t value;
  std::memcpy(&value, p, 4);
  return value;
}

uint64_t load64(const uint8_t* p) {
  uint64_t value;
  std::memcpy(&value, p, 8);
  return value;
}

// Multiplicative hash of four bytes; the top 15 bits select one of the 32768 entries of head_.
uint32_t hash4(const uint8_t* p) {
  return (load32(p) * 0x9E3779B1u) >> (32 - kHashBits);
}

// How many bytes of a and b agree, up to `limit`.
uint32_t common_length(const uint8_t* a, const uint8_t* b, uint32_t limit) {
  // Compares eight bytes at a time and finishes byte by byte. Both pointers must stay readable for
  // `limit` bytes.
  uint32_t length = 0;
  while (length + 8 <= limit) {
    const uint64_t difference = load64(a + length) ^ load64(b + length);
    // On a little-endian host the first differing byte holds the lowest set bit of the XOR. A
    // mismatch in the third byte gives 16 to 23 trailing zeros and adds 2.
    if (difference != 0) return length + uint32_t(__builtin_ctzll(difference)) / 8;
    length += 8;
  }
  while (length < limit && a[length] == b[length]) ++length;
  return length;
}

struct Code {
  uint16_t bits = 0;  // bit-reversed, ready to be written least significant bit first
  uint8_t length = 0;
};

// Huffman code lengths for `count` symbols, none longer than `max_bits`. Unused symbols get 0;
// at least two symbols always get a length, so every code is complete.
void code_lengths(const uint32_t* frequencies, int count, int max_bits, uint8_t* lengths) {
  // leaves holds at most kLitLenCodes symbols, so count must not exceed 286. Each caller passes at
  // least two symbols.
  std::array<uint16_t, kLitLenCodes> leaves;
  int used = 0;
  for (int symbol = 0; symbol < count; ++symbol) {
    lengths[symbol] = 0;
    if (frequencies[symbol] > 0) leaves[used++] = uint16_t(symbol);
  }
  // With only end-of-block used, symbol 256 and symbol 0 both get length 1. With no distances
  // used, symbols 0 and 1 do.
  if (used < 2) {
    // One symbol (or none) still needs a complete code: pair it with a neighbour.
    const int first = used == 1 ? leaves[0] : 0;
    lengths[first] = 1;
    lengths[first == 0 ? 1 : 0] = 1;
    return;
  }
  // Rising frequency, ties broken by symbol number, so the result is the same on every run.
  std::sort(leaves.begin(), leaves.begin() + used, [&](uint16_t a, uint16_t b) {
    return frequencies[a] != frequencies[b] ? frequencies[a] < frequencies[b] : a < b;
  });

  // Two-queue Huffman construction: merged nodes come out in rising weight order.
  std::array<uint32_t, 2 * kLitLenCodes> weight;
  std::array<uint16_t, 2 * kLitLenCodes> parent;
  for (int i = 0; i < used; ++i) weight[i] = frequencies[leaves[i]];
  int next_leaf = 0, next_node = used, made = used;
  // Nodes 0 to used-1 are the sorted leaves and later indices are merged nodes. Merged nodes are
  // made in non-decreasing weight, so comparing the two queue fronts gives the lightest node. A
  // tie takes the leaf.
  auto take_lightest = [&] {
    if (next_leaf < used && (next_node >= made || weight[next_leaf] <= weight[next_node]))
      return next_leaf++;
    return next_node++;
  };
  // used-1 merges leave the root at index made-1.
  for (int merge = 0; merge < used - 1; ++merge) {
    const int a = take_lightest(), b = take_lightest();
    weight[made] = weight[a] + weight[b];
    parent[a] = parent[b] = uint16_t(made);
    ++made;
  }
  std::array<uint16_t, 2 * kLitLenCodes> depth;
  depth[made - 1] = 0;
  // Every parent has a larger index than its children, so a descending pass always knows the
  // parent's depth first.
  for (int node = made - 2; node >= 0; --node) depth[node] = depth[parent[node]] + 1;

  // Leaves deeper than allowed move up to max_bits; then leaves are pushed down from the
  // shallower levels until the code fits again (each step lowers the Kraft sum by one unit).
  std::array<uint32_t, kMaxCodeBits + 1> per_length{};
  for (int i = 0; i < used; ++i) ++per_length[std::min<int>(depth[i], max_bits)];
  uint32_t kraft = 0;
  // Kraft sum scaled by 2^max_bits: a complete code sums to exactly 2^max_bits. With max_bits 7, a
  // length-7 leaf adds 1 and a length-1 leaf adds 64.
  for (int length = 1; length <= max_bits; ++length)
    kraft += per_length[length] << (max_bits - length);
  // Each pass drops a leaf from max_bits and splits the deepest leaf above it into two, one level
  // lower. Example at level max_bits-1: -2 + 2 - 1 = -1. The leaf count is unchanged.
  while (kraft > (1u << max_bits)) {
    --per_length[max_bits];
    for (int length = max_bits - 1; length >= 1; --length) {
      if (per_length[length] == 0) continue;
      --per_length[length];
      per_length[length + 1] += 2;
      break;
    }
    --kraft;
  }
  // The rarest symbols get the longest codes.
  int leaf = 0;
  // Lengths go out deepest first to leaves in sorted order, so the least frequent symbols take the
  // longest lengths.
  for (int length = max_bits; length >= 1; --length)
    for (uint32_t n = 0; n < per_length[length]; ++n) lengths[leaves[leaf++]] = uint8_t(length);
}

// Canonical codes for the lengths.
void assign_codes(const uint8_t* lengths, int count, Code* codes) {
  // Unused symbols (length 0) are counted and then excluded, so they do not shift the first codes.
  std::array<uint16_t, kMaxCodeBits + 1> per_length{};
  for (int symbol = 0; symbol < count; ++symbol) ++per_length[lengths[symbol]];
  per_length[0] = 0;
  std::array<uint16_t, kMaxCodeBits + 1> next{};
  uint32_t code = 0;
  // next[length] is the first canonical code of each length. Lengths {2,1,3,3} give next[1]=0,
  // next[2]=2, next[3]=6, so symbol 1 gets 0, symbol 0 gets 10, and symbols 2 and 3 get 110 and
  // 111.
  for (int length = 1; length <= kMaxCodeBits; ++length) {
    code = (code + per_length[length - 1]) << 1;
    next[length] = uint16_t(code);
  }
  for (int symbol = 0; symbol < count; ++symbol) {
    const int length = lengths[symbol];
    if (length == 0) {
      codes[symbol] = Code{};
      continue;
    }
    // Deflate sends Huffman codes most significant bit first while BitWriter emits least
    // significant first, hence the reversal.
    uint32_t value = next[length]++, reversed = 0;
    for (int bit = 0; bit < length; ++bit, value >>= 1) reversed = (reversed << 1) | (value & 1);
    codes[symbol] = Code{uint16_t(reversed), uint8_t(length)};
  }
}

// Collects bits in a 64-bit buffer and appends them four bytes at a time, little-endian, to a
// vector it borrows by reference.
class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}

  // value must fit in `count` bits; count at most 32.
  void put(uint32_t value, uint32_t count) {
    // pending_ is below 32 before each call, and count is at most 32, so the shift never pushes
    // bits past 64. Bits above `count` in value would corrupt the bits written later.
    bits_ |= uint64_t(value) << pending_;
    pending_ += count;
    if (pending_ >= 32) {
      const uint32_t low = uint32_t(bits_);
      const uint8_t bytes[4] = {uint8_t(low), uint8_t(low >> 8), uint8_t(low >> 16),
                                uint8_t(low >> 24)};
      out_.insert(out_.end(), bytes, bytes + 4);
      bits_ >>= 32;
      pending_ -= 32;
    }
  }
  void put(Code code) { put(code.bits, code.length); }

  // Pads with zero bits to the next byte boundary and writes out everything pending.
  void align() {
    // Up to 31 pending bits leave up to four bytes. The bits above pending_ are zero, and they
    // become the padding.
    while (pending_ > 0) {
      out_.push_back(uint8_t(bits_));
      bits_ >>= 8;
      pending_ = pending_ > 8 ? pending_ - 8 : 0;
    }
    bits_ = 0;
  }
  uint32_t pending_bits() const { return pending_; }
  // Direct access to the output. It is only in order right after align(), when nothing is pending.
  std::vector<uint8_t>& bytes() { return out_; }

 private:
  std::vector<uint8_t>& out_;
  uint64_t bits_ = 0;
  uint32_t pending_ = 0;
};

// A literal (distance 0, value the byte) or a match (value its length).
struct Symbol {
  // Lengths reach 258 and distances 32767, so both fit 16 bits.
  uint16_t value;
  uint16_t distance;
};

class Compressor {
 public:
  // head_ has one entry per hash value and prev_ one per window slot. The fixed literal/length
  // code gives 8, 9, 7 and 8 bits to the ranges 0-143, 144-255, 256-279 and 280-287, and every
  // fixed distance code is 5 bits.
  Compressor(std::span<const uint8_t> input, BitWriter& writer)
      : input_(input), writer_(writer), head_(size_t(1) << kHashBits), prev_(kWindowSize) {
    symbols_.reserve(kBlockSymbols);
    std::array<uint8_t, 288> fixed_lengths;
    std::fill(fixed_lengths.begin(), fixed_lengths.begin() + 144, 8);
    std::fill(fixed_lengths.begin() + 144, fixed_lengths.begin() + 256, 9);
    std::fill(fixed_lengths.begin() + 256, fixed_lengths.begin() + 280, 7);
    std::fill(fixed_lengths.begin() + 280, fixed_lengths.end(), 8);
    assign_codes(fixed_lengths.data(), 288, fixed_litlen_.data());
    std::array<uint8_t, kDistCodes> fixed_distance_lengths;
    fixed_distance_lengths.fill(5);
    assign_codes(fixed_distance_lengths.data(), kDistCodes, fixed_distance_.data());
  }

  // Empty input skips the loop, and the last flush writes one final block. That block is a fixed
  // block holding just the 7-bit end-of-block code, because 10 bits beats a stored block's header.
  void run() {
    for (size_t begin = 0; begin < input_.size(); begin += kSegmentSize)
      compress_segment(begin, std::min(input_.size() - begin, kSegmentSize));
    flush_block(input_.size(), true);
  }

 private:
  struct Match {
    uint32_t length = 0, distance = 0;
  };

  // Positions are relative to the segment, so head_ is cleared: older entries would point into
  // another segment's frame. prev_ is left as it is, since every slot is rewritten before it is
  // read. The block is not flushed here, so a block can span segments.
  void compress_segment(size_t begin, size_t size) {
    data_ = input_.data() + begin;
    size_ = uint32_t(size);
    std::fill(head_.begin(), head_.end(), -1);
    inserted_ = 0;
    uint32_t position = 0;
    while (position < size_) {
      insert_through(position);
      // at_least of 3 means only matches of 4 or more come back.
      Match match = longest_match(position, kMaxChain, kMinMatch - 1);
      if (match.length >= kMinMatch) {
        // Lazy matching: a longer match one byte later wins over this one.
        while (match.length < kMaxLazy && position + 1 < size_) {
          insert_through(position + 1);
          const Match later = longest_match(
              position + 1, match.length >= kGoodMatch ? kMaxChain / 4 : kMaxChain, match.length);
          if (later.length <= match.length) break;
          add_literal(data_[position]);
          ++position;
          match = later;
        }
        add_match(match);
        // Skipped positions are not yet hashed; the next insert_through call catches up on all of
        // them.
        position += match.length;
      } else {
        add_literal(data_[position]);
        ++position;
      }
      // begin + position turns the segment offset back into an input offset for block_begin_.
      if (symbols_.size() >= kBlockSymbols) flush_block(begin + position, false);
    }
  }

  void insert_through(uint32_t position) {
    // Inserts every position up to and including `position`, except the last three, which lack
    // four bytes to hash. With size_ 10, positions 0 to 6 are inserted. With fewer than 4 bytes,
    // none are.
    const uint32_t end = size_ >= 4 ? std::min(position + 1, size_ - 3) : 0;
    for (; inserted_ < end; ++inserted_) {
      const uint32_t hash = hash4(data_ + inserted_);
      prev_[inserted_ & kWindowMask] = head_[hash];
      head_[hash] = int32_t(inserted_);
    }
  }

  // The longest match at `position` longer than `at_least`, searching `chain` candidates.
  Match longest_match(uint32_t position, uint32_t chain, uint32_t at_least) const {
    // Returns no match when fewer than kMinMatch bytes remain. Thanks to this check, `position`
    // has always been inserted and its prev_ slot is valid.
    const uint32_t limit = std::min(kMaxMatch, size_ - position);
    Match best{at_least, 0};
    if (limit < kMinMatch || at_least >= limit) return Match{};
    const uint8_t* here = data_ + position;
    // Candidates further back than kMaxDistance are dropped. A -1 chain end is below any oldest
    // value, so it also stops the loop.
    const int32_t oldest = position > kMaxDistance ? int32_t(position - kMaxDistance) : 0;
    int32_t candidate = prev_[position & kWindowMask];
    while (candidate >= oldest && chain-- > 0) {
      const uint8_t* there = data_ + candidate;
      // A candidate can only beat best if it matches at index best.length, so that byte is checked
      // before the wider compare.
      if (there[best.length] == here[best.length] && load32(there) == load32(here)) {
        const uint32_t length = 4 + common_length(there + 4, here + 4, limit - 4);
        if (length > best.length) {
          best = Match{length, position - uint32_t(candidate)};
          if (length >= kNiceMatch || length == limit) break;
        }
      }
      candidate = prev_[uint32_t(candidate) & kWindowMask];
    }
    // best starts at at_least with distance 0, so distance 0 means nothing longer was found.
    return best.distance > 0 ? best : Match{};
  }

  void add_literal(uint8_t byte) {
    symbols_.push_back(Symbol{byte, 0});
    ++litlen_frequencies_[byte];
  }

  void add_match(Match match) {
    symbols_.push_back(Symbol{uint16_t(match.length), uint16_t(match.distance)});
    // A length-20 match counts toward symbol 257 + 12 = 269.
    ++litlen_frequencies_[257 + kLengthCode[match.length]];
    ++distance_frequencies_[distance_code(match.distance)];
  }

  // Extra bits cost the same under fixed and dynamic codes, so they are summed once and added to
  // both estimates.
  uint64_t extra_bits() const {
    uint64_t bits = 0;
    for (size_t code = 0; code < kLengthExtra.size(); ++code)
      bits += uint64_t(litlen_frequencies_[257 + code]) * kLengthExtra[code];
    for (size_t code = 0; code < kDistExtra.size(); ++code)
      bits += uint64_t(distance_frequencies_[code]) * kDistExtra[code];
    return bits;
  }

  // Writes the symbols gathered since the last block (covering the input up to `end`) as the
  // smallest of a dynamic, a fixed or a stored block.
  void flush_block(size_t end, bool final) {
    // The frequencies are reset after every block, so end-of-block needs a count here to get a
    // code.
    litlen_frequencies_[kEndOfBlock] = 1;
    std::array<uint8_t, kLitLenCodes> litlen_lengths;
    std::array<uint8_t, kDistCodes> distance_lengths;
    code_lengths(litlen_frequencies_.data(), kLitLenCodes, kMaxCodeBits, litlen_lengths.data());
    code_lengths(distance_frequencies_.data(), kDistCodes, kMaxCodeBits, distance_lengths.data());

    // Trailing unused lengths are not sent; the format needs at least 257 literal/length and 1
    // distance length.
    int litlen_count = kLitLenCodes, distance_count = kDistCodes;
    while (litlen_count > 257 && litlen_lengths[litlen_count - 1] == 0) --litlen_count;
    while (distance_count > 1 && distance_lengths[distance_count - 1] == 0) --distance_count;

    // The two length lists, run-length coded as one sequence.
    std::array<uint8_t, kLitLenCodes + kDistCodes> all_lengths;
    std::copy_n(litlen_lengths.begin(), litlen_count, all_lengths.begin());
    std::copy_n(distance_lengths.begin(), distance_count, all_lengths.begin() + litlen_count);
    const int length_count = litlen_count + distance_count;
    // The low 5 bits hold the code-length symbol and the bits above it hold its extra value.
    std::array<uint16_t, kLitLenCodes + kDistCodes> runs;  // symbol | extra value << 5
    int run_count = 0;
    std::array<uint32_t, kCodeLengthCodes> run_frequencies{};
    auto add_run = [&](uint32_t symbol, uint32_t extra) {
      runs[run_count++] = uint16_t(symbol | extra << 5);
      ++run_frequencies[symbol];
    };
    // Symbol 16 repeats the previous length 3 to 6 times; 17 and 18 give runs of 3 to 10 and 11 to
    // 138 zeros. Twelve 8s become 8, 16(+3), 16(+2). 140 zeros become 18(+127) and two single 0
    // symbols. Runs may cross from the literal lengths into the distance lengths.
    for (int i = 0; i < length_count;) {
      const uint8_t value = all_lengths[i];
      int same = 1;
      while (i + same < length_count && all_lengths[i + same] == value) ++same;
      i += same;
      if (value == 0) {
        for (; same >= 11; same -= std::min(same, 138))
          add_run(18, uint32_t(std::min(same, 138) - 11));
        if (same >= 3) {
          add_run(17, uint32_t(same - 3));
          same = 0;
        }
      } else {
        add_run(value, 0);
        --same;
        for (; same >= 3; same -= std::min(same, 6)) add_run(16, uint32_t(std::min(same, 6) - 3));
      }
      for (; same > 0; --same) add_run(value, 0);
    }
    std::array<uint8_t, kCodeLengthCodes> run_lengths;
    code_lengths(run_frequencies.data(), kCodeLengthCodes, kMaxCodeLengthBits, run_lengths.data());
    // The format sends at least 4 code-length code lengths.
    int order_count = kCodeLengthCodes;
    while (order_count > 4 && run_lengths[kCodeLengthOrder[order_count - 1]] == 0) --order_count;

    const uint64_t extra = extra_bits();
    // The 3 header bits, 14 bits of HLIT, HDIST and HCLEN, and 3 bits per sent code-length code
    // length.
    uint64_t dynamic_bits = 3 + 14 + 3 * uint64_t(order_count) + extra;
    for (int i = 0; i < run_count; ++i) {
      const uint32_t symbol = runs[i] & 31;
      dynamic_bits += run_lengths[symbol] + (symbol == 16   ? 2
                                             : symbol == 17 ? 3
                                             : symbol == 18 ? 7
                                                            : 0);
    }
    uint64_t fixed_bits = 3 + extra;
    for (int symbol = 0; symbol < kLitLenCodes; ++symbol) {
      dynamic_bits += uint64_t(litlen_frequencies_[symbol]) * litlen_lengths[symbol];
      fixed_bits += uint64_t(litlen_frequencies_[symbol]) * fixed_litlen_[symbol].length;
    }
    for (int symbol = 0; symbol < kDistCodes; ++symbol) {
      dynamic_bits += uint64_t(distance_frequencies_[symbol]) * distance_lengths[symbol];
      fixed_bits += uint64_t(distance_frequencies_[symbol]) * 5;
    }
    // A stored encoding pays 3 header bits and padding to a byte boundary for the first chunk, 8
    // bits for each later chunk, and 32 bits of LEN/NLEN per chunk. With 6 bits pending, the first
    // header costs 3 + 7 = 10 bits. An empty block still counts one chunk.
    const size_t raw = end - block_begin_;
    const uint64_t chunks = std::max<uint64_t>(1, (raw + kMaxStoredBlock - 1) / kMaxStoredBlock);
    const uint64_t first_header = 3 + (8 - (writer_.pending_bits() + 3) % 8) % 8;
    const uint64_t stored_bits = first_header + (chunks - 1) * 8 + chunks * 32 + uint64_t(raw) * 8;

    // Stored wins ties, then fixed.
    if (stored_bits <= dynamic_bits && stored_bits <= fixed_bits) {
      write_stored(end, final);
    } else if (fixed_bits <= dynamic_bits) {
      writer_.put(final ? 1 : 0, 1);
      writer_.put(1, 2);
      write_symbols(fixed_litlen_.data(), fixed_distance_.data());
    } else {
      writer_.put(final ? 1 : 0, 1);
      writer_.put(2, 2);
      writer_.put(uint32_t(litlen_count - 257), 5);
      writer_.put(uint32_t(distance_count - 1), 5);
      writer_.put(uint32_t(order_count - 4), 4);
      for (int i = 0; i < order_count; ++i) writer_.put(run_lengths[kCodeLengthOrder[i]], 3);
      std::array<Code, kCodeLengthCodes> run_codes;
      assign_codes(run_lengths.data(), kCodeLengthCodes, run_codes.data());
      for (int i = 0; i < run_count; ++i) {
        const uint32_t symbol = runs[i] & 31, value = runs[i] >> 5;
        writer_.put(run_codes[symbol]);
        if (symbol == 16) writer_.put(value, 2);
        if (symbol == 17) writer_.put(value, 3);
        if (symbol == 18) writer_.put(value, 7);
      }
      std::array<Code, kLitLenCodes> litlen_codes;
      std::array<Code, kDistCodes> distance_codes;
      assign_codes(litlen_lengths.data(), kLitLenCodes, litlen_codes.data());
      assign_codes(distance_lengths.data(), kDistCodes, distance_codes.data());
      write_symbols(litlen_codes.data(), distance_codes.data());
    }

    symbols_.clear();
    litlen_frequencies_.fill(0);
    distance_frequencies_.fill(0);
    // The next block's stored form starts here.
    block_begin_ = end;
  }

  void write_symbols(const Code* litlen, const Code* distance) {
    for (const Symbol symbol : symbols_) {
      if (symbol.distance == 0) {
        writer_.put(litlen[symbol.value]);
        continue;
      }
      const uint32_t length_code = kLengthCode[symbol.value];
      writer_.put(litlen[257 + length_code]);
      if (kLengthExtra[length_code] > 0)
        writer_.put(symbol.value - kLengthBase[length_code], kLengthExtra[length_code]);
      const uint32_t distance_code_value = distance_code(symbol.distance);
      writer_.put(distance[distance_code_value]);
      if (kDistExtra[distance_code_value] > 0)
        writer_.put(symbol.distance - kDistBase[distance_code_value],
                    kDistExtra[distance_code_value]);
    }
    writer_.put(litlen[kEndOfBlock]);
  }

  void write_stored(size_t end, bool final) {
    size_t position = block_begin_;
    // do-while so an empty range still writes one stored block carrying the final flag. Only the
    // chunk that ends at `end` is marked final.
    do {
      const size_t chunk = std::min(kMaxStoredBlock, end - position);
      writer_.put(final && position + chunk == end ? 1 : 0, 1);
      writer_.put(0, 2);
      // Stored data starts on a byte boundary, and align() also empties the buffer before bytes
      // are appended directly.
      writer_.align();
      const uint32_t length = uint32_t(chunk), inverted = ~length & 0xFFFF;
      const uint8_t header[4] = {uint8_t(length), uint8_t(length >> 8), uint8_t(inverted),
                                 uint8_t(inverted >> 8)};
      std::vector<uint8_t>& out = writer_.bytes();
      out.insert(out.end(), header, header + 4);
      out.insert(out.end(), input_.begin() + position, input_.begin() + position + chunk);
      position += chunk;
    } while (position < end);
  }

  // The whole input. Stored blocks copy from it at absolute positions, while data_ covers only the
  // current segment.
  std::span<const uint8_t> input_;
  BitWriter& writer_;
  std::array<Code, 288> fixed_litlen_;
  std::array<Code, kDistCodes> fixed_distance_;

  // The segment being matched.
  const uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t inserted_ = 0;      // positions below this are in the hash chains
  std::vector<int32_t> head_;  // newest position per hash, -1 for none
  std::vector<int32_t> prev_;  // the previous position with the same hash, per window slot

  // The block being gathered.
  size_t block_begin_ = 0;
  std::vector<Symbol> symbols_;
  std::array<uint32_t, kLitLenCodes> litlen_frequencies_{};
  std::array<uint32_t, kDistCodes> distance_frequencies_{};
};

}  // namespace

uint32_t adler32(std::span<const uint8_t> bytes, uint32_t adler) {
  constexpr uint32_t kModulus = 65521;
  // The most bytes that can be summed before the 32-bit sums must be reduced.
  constexpr size_t kMaxRun = 5552;
  // Sums run from the given checksum: a in the low half, b in the high half. Reducing once per run
  // of kMaxRun bytes keeps both sums within 32 bits. Starting from 1, the single byte 97 gives
  // a=98, b=98, so 0x00620062.
  uint32_t a = adler & 0xFFFF, b = adler >> 16;
  const uint8_t* p = bytes.data();
  for (size_t left = bytes.size(); left > 0;) {
    const size_t run = std::min(left, kMaxRun);
    for (size_t i = 0; i < run; ++i) {
      a += p[i];
      b += a;
    }
    a %= kModulus;
    b %= kModulus;
    p += run;
    left -= run;
  }
  return b << 16 | a;
}

void zlib_compress(std::span<const uint8_t> bytes, std::vector<uint8_t>& out) {
  // Deflate with a 32 KiB window, default compression level, no preset dictionary.
  out.push_back(0x78);
  out.push_back(0x9C);
  BitWriter writer(out);
  Compressor(bytes, writer).run();
  // The last block can end mid-byte; align pads it so the trailer starts on a byte boundary.
  writer.align();
  const uint32_t check = adler32(bytes);
  const uint8_t trailer[4] = {uint8_t(check >> 24), uint8_t(check >> 16), uint8_t(check >> 8),
                              uint8_t(check)};
  out.insert(out.end(), trailer, trailer + 4);
}

}  // namespace scrivel::deflate
