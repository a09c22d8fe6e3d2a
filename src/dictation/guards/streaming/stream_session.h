#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// Joins the recognised texts of the pieces of one dictation into portions to
// type. Append-only: a portion once handed out is never taken back; repairs at
// the seam touch only the new text. final_text() is exactly the concatenation
// of the portions.
namespace quorvel::streaming {

// A membership test for words whose lower-case form counts as evidence at a
// seam (UTF-8); an empty function is no dictionary. A test that throws gives
// no evidence.
using Woerterbuch = std::function<bool(const std::string& wort)>;

// The new text with the capital of its first word lowered where the same word
// stood in lower case before, or in the dictionary.
std::u32string naht_glaetten(std::u32string_view vorher, std::u32string_view neu,
                             const Woerterbuch& woerterbuch = {});
bool _kam_klein_vor(std::u32string_view klein, std::u32string_view vorher, const Woerterbuch& woerterbuch);

class StreamSession {
 public:
  explicit StreamSession(std::size_t min_chars = 12, Woerterbuch woerterbuch = {});

  // The portion to type now (UTF-8), or "" while the text is held back.
  std::string add(std::string_view text);
  std::string finish();
  std::string final_text() const;

  std::size_t min_chars;

 private:
  std::string flush();

  std::u32string pending_;
  std::vector<std::string> injected_;
  std::u32string injected_text_;
  std::unordered_set<std::u32string> injected_words_;
  Woerterbuch woerterbuch_;
};

}  // namespace quorvel::streaming
