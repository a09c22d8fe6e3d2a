#pragma once

#include <cstddef>
#include <vector>

// The longest-matching-block comparison of two sequences, with no element
// taken for junk: the blocks, the edit operations between them and the
// similarity ratio, as the edit location and the review closeness need.
namespace quorvel::ki_dictation_corrector {

struct Block {
  std::size_t a;
  std::size_t b;
  std::size_t size;
  bool operator==(const Block&) const = default;
};

enum class OpTag { equal, replace, remove, insert };

struct Opcode {
  OpTag tag;
  std::size_t a_begin, a_end, b_begin, b_end;
  bool operator==(const Opcode&) const = default;
};

namespace detail {

// The longest common block of a[alo, ahi) and b[blo, bhi): earliest in a,
// then earliest in b among the longest.
template <typename Seq>
Block longest_block(const Seq& a, const Seq& b, std::size_t alo, std::size_t ahi, std::size_t blo,
                    std::size_t bhi) {
  Block best{alo, blo, 0};
  // run[j + 1]: length of the common run ending at a[i], b[j].
  std::vector<std::size_t> run(bhi - blo + 1, 0), next(bhi - blo + 1, 0);
  for (std::size_t i = alo; i < ahi; ++i) {
    for (std::size_t j = blo; j < bhi; ++j) {
      const std::size_t k = a[i] == b[j] ? run[j - blo] + 1 : 0;
      next[j - blo + 1] = k;
      if (k > best.size) best = {i + 1 - k, j + 1 - k, k};
    }
    std::swap(run, next);
  }
  return best;
}

template <typename Seq>
void collect(const Seq& a, const Seq& b, std::size_t alo, std::size_t ahi, std::size_t blo, std::size_t bhi,
             std::vector<Block>& blocks) {
  const Block block = longest_block(a, b, alo, ahi, blo, bhi);
  if (block.size == 0) return;
  collect(a, b, alo, block.a, blo, block.b, blocks);
  blocks.push_back(block);
  collect(a, b, block.a + block.size, ahi, block.b + block.size, bhi, blocks);
}

}  // namespace detail

// In order, adjacent blocks joined, ending with the empty block (len a, len b).
template <typename Seq>
std::vector<Block> matching_blocks(const Seq& a, const Seq& b) {
  std::vector<Block> found;
  detail::collect(a, b, 0, a.size(), 0, b.size(), found);
  std::vector<Block> joined;
  for (const Block& block : found) {
    if (!joined.empty() && joined.back().a + joined.back().size == block.a &&
        joined.back().b + joined.back().size == block.b) {
      joined.back().size += block.size;
    } else {
      joined.push_back(block);
    }
  }
  joined.push_back({a.size(), b.size(), 0});
  return joined;
}

template <typename Seq>
std::vector<Opcode> opcodes(const Seq& a, const Seq& b) {
  std::vector<Opcode> codes;
  std::size_t i = 0, j = 0;
  for (const Block& block : matching_blocks(a, b)) {
    if (i < block.a && j < block.b) {
      codes.push_back({OpTag::replace, i, block.a, j, block.b});
    } else if (i < block.a) {
      codes.push_back({OpTag::remove, i, block.a, j, block.b});
    } else if (j < block.b) {
      codes.push_back({OpTag::insert, i, block.a, j, block.b});
    }
    i = block.a + block.size;
    j = block.b + block.size;
    if (block.size > 0) codes.push_back({OpTag::equal, block.a, i, block.b, j});
  }
  return codes;
}

template <typename Seq>
double ratio(const Seq& a, const Seq& b) {
  if (a.size() + b.size() == 0) return 1.0;
  std::size_t matched = 0;
  for (const Block& block : matching_blocks(a, b)) matched += block.size;
  return 2.0 * static_cast<double>(matched) / static_cast<double>(a.size() + b.size());
}

}  // namespace quorvel::ki_dictation_corrector
