#pragma once

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The user's dictionary at work: replacements applied to every dictation,
// terms learned from dictations, and the recognition prompt built from them.
// The record is the dictionary map with "replacements", "terms",
// "blockwords" and "_counts".
namespace quorvel::dictionary {

using Record = nlohmann::ordered_json;
// Loads the stored record of the bound account, for callers that hold none;
// without one the store's snapshot serves.
using Laden = std::function<Record()>;

// Every replacement applied, longest source first, each as a whole word,
// case-insensitive, the target inserted literally. An absent or empty record
// is loaded with `laden` first.
std::string apply_replacements(std::string_view text, const Record* data, const Laden& laden = {});

// Candidate technical terms and names of a text, in text order, repeats included.
std::vector<std::string> extract_terms(std::string_view text);

struct LernOptionen {
  int threshold = 3;    // occurrences needed for promotion
  int cap = 800;        // most candidates kept in "_counts"
  int terms_cap = 500;  // length of "terms" at which learning stops
};

// Counts the candidates of `text` in `data` and promotes those seen often
// enough into its "terms"; returns the promoted terms in promotion order.
std::vector<std::string> learn(Record& data, std::string_view text, const LernOptionen& o = {});

struct PromptOptionen {
  // The recogniser's tokenizer definition and the SHA-256 digest (64 lower-case
  // hex digits) of the file that is trusted; without both no token-limited
  // prompt can be made.
  std::filesystem::path tokenizer_datei;
  std::string tokenizer_sha256;
  Laden laden;
};

// The recognition prompt for `lang`, or the empty text for no prompt.
std::string initial_prompt(const Record* data, const std::optional<std::string>& lang,
                           const PromptOptionen& o);

}  // namespace quorvel::dictionary
