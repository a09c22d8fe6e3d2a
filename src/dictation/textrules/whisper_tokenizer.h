#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Counts the tokens the recogniser makes of a text, with a byte-level BPE
// tokenizer built from a tokenizer definition (tokenizer.json).
namespace quorvel::dictionary {

class WhisperTokenizer {
 public:
  // None for a definition that is no byte-level BPE tokenizer.
  static std::unique_ptr<WhisperTokenizer> aus_json(std::string_view definition);

  // The number of token ids of `text`, without special tokens.
  std::size_t zaehle(std::string_view text) const;

 private:
  std::size_t bpe(const std::string& stueck) const;

  std::unordered_map<std::string, int> ranks_;     // "a b" to merge rank
  std::vector<std::string> added_;                 // added tokens, longest first
};

// The tokenizer of a file whose SHA-256 digest (lower-case hex) is `sha256`;
// loaded once per process and file, none when the file is missing, differs
// or does not parse.
const WhisperTokenizer* tokenizer_fuer(const std::string& datei, const std::string& sha256);

std::string sha256_hex(std::string_view bytes);

}  // namespace quorvel::dictionary
