#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Regular expressions over code-point strings: PCRE2's 32-bit library in UTF
// and UCP mode, each pattern compiled once. A Regex is immutable after
// construction and may be used from any number of threads at the same time.
//
// Patterns write the rules' classes with the fragments below instead of \w,
// \s and \b, whose meaning changed between PCRE2 versions. Case-insensitive
// matching folds one character to one character only, so ß never matches SS.
namespace quorvel::text {

// A word character: letter, number or underscore (Python's \w).
inline constexpr std::u32string_view WORD = U"[\\p{L}\\p{N}_]";
inline constexpr std::u32string_view NOT_WORD = U"[^\\p{L}\\p{N}_]";
// Python's white space (is_space in chars.h).
inline constexpr std::u32string_view SPACE = U"[\\s\\x{1c}-\\x{1f}\\x{85}]";
inline constexpr std::u32string_view NOT_SPACE = U"[^\\s\\x{1c}-\\x{1f}\\x{85}]";

// A pattern written with Python's \w, \W, \s, \S, \b, \B and \uXXXX (as
// rules copied from their documentation are) in the dialect above: the
// classes become WORD and SPACE, \b the edge between WORD and not-WORD, so a
// rule keeps its literal text in the source. \W or \S inside a character
// class has no such form and throws RegexError.
std::u32string perl_pattern(std::u32string_view pattern);

class RegexError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct RegexOptions {
  bool caseless = false;
  bool multiline = false;  // ^ and $ at line ends
  bool dotall = false;     // . matches a line end
  bool extended = false;   // blanks and # comments in the pattern are ignored
  // Bounds of one match attempt (0: the library's own); a match that hits
  // one throws RegexError, so a caller can refuse instead of waiting. The
  // depth bounds the interpreter, which serves where the JIT's stack ends.
  std::uint32_t match_limit = 0;
  std::uint32_t depth_limit = 0;
};

// One match: group 0 is the whole match. Positions count code points of the
// subject; a group that did not take part has no span.
class Match {
 public:
  struct Span {
    std::size_t start;
    std::size_t end;
  };

  Match(std::u32string_view subject, std::vector<std::optional<Span>> groups)
      : subject_(subject), groups_(std::move(groups)) {}

  std::size_t start(std::size_t group = 0) const { return groups_.at(group)->start; }
  std::size_t end(std::size_t group = 0) const { return groups_.at(group)->end; }
  bool matched(std::size_t group) const { return groups_.at(group).has_value(); }
  std::size_t group_count() const { return groups_.size() - 1; }
  // The text of a group; empty for a group that did not take part.
  std::u32string_view str(std::size_t group = 0) const;

 private:
  std::u32string_view subject_;
  std::vector<std::optional<Span>> groups_;
};

class Regex {
 public:
  // Throws RegexError for a pattern that does not compile.
  explicit Regex(std::u32string_view pattern, RegexOptions options = {});

  // One compiled object per distinct pattern and options for the whole
  // process, for patterns built at run time (a user's word list).
  static const Regex& cached(std::u32string_view pattern, RegexOptions options = {});

  // Anchored at `pos` (Python's re.match).
  std::optional<Match> match(std::u32string_view subject, std::size_t pos = 0) const;
  // The whole subject from `pos` to its end must match (re.fullmatch).
  std::optional<Match> fullmatch(std::u32string_view subject, std::size_t pos = 0) const;
  // The first match at or after `pos` (re.search).
  std::optional<Match> search(std::u32string_view subject, std::size_t pos = 0) const;
  // Every non-overlapping match from left to right, empty matches included as
  // Python 3.7 places them.
  std::vector<Match> find_all(std::u32string_view subject) const;

  // Each match replaced by `replacement`, in which \1..\99 and \g<n> insert a
  // group (empty when it did not take part) and \\ a backslash. count 0: all.
  std::u32string substitute(std::u32string_view subject, std::u32string_view replacement,
                            std::size_t count = 0) const;
  std::u32string substitute(std::u32string_view subject,
                            const std::function<std::u32string(const Match&)>& replacement,
                            std::size_t count = 0) const;

  // re.split: the pieces between matches, with the groups' texts between them
  // when the pattern has groups (empty for a group that did not take part).
  std::vector<std::u32string> split(std::u32string_view subject, std::size_t max_split = 0) const;

  std::size_t group_count() const { return groups_; }

 private:
  struct Code;
  std::optional<Match> run(std::u32string_view subject, std::size_t pos, unsigned flags) const;

  std::shared_ptr<const Code> code_;
  std::size_t groups_ = 0;
};

}  // namespace quorvel::text
