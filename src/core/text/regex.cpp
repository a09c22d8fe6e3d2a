#include "core/text/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 32
#include <pcre2.h>

#include <map>
#include <mutex>
#include <tuple>
#include <utility>

namespace quorvel::text {

struct Regex::Code {
  pcre2_code* code = nullptr;
  pcre2_match_context* limits = nullptr;  // only read once set up
  ~Code() {
    pcre2_match_context_free(limits);
    pcre2_code_free(code);
  }
};

namespace {

using Sptr = PCRE2_SPTR;

Sptr data_of(std::u32string_view text) { return reinterpret_cast<Sptr>(text.data()); }

std::string error_text(int code) {
  PCRE2_UCHAR buffer[256];
  const int length = pcre2_get_error_message(code, buffer, 256);
  std::string out;
  for (int i = 0; i < length; ++i) out += buffer[i] < 0x80 ? static_cast<char>(buffer[i]) : '?';
  return out;
}

uint32_t compile_flags(const RegexOptions& options) {
  uint32_t flags = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;
  if (options.caseless) flags |= PCRE2_CASELESS;
  if (options.multiline) flags |= PCRE2_MULTILINE;
  if (options.dotall) flags |= PCRE2_DOTALL;
  if (options.extended) flags |= PCRE2_EXTENDED;
  return flags;
}

struct MatchData {
  explicit MatchData(const pcre2_code* code)
      : data(pcre2_match_data_create_from_pattern(code, nullptr)) {}
  ~MatchData() { pcre2_match_data_free(data); }
  MatchData(const MatchData&) = delete;
  MatchData& operator=(const MatchData&) = delete;
  pcre2_match_data* data;
};

// Appends group `index` of `match` (nothing when it did not take part).
void append_group(std::u32string& out, const Match& match, std::size_t index) {
  if (index <= match.group_count()) out += match.str(index);
}

// Parses a group number after a backslash at `i`; returns the characters used.
std::size_t group_reference(std::u32string_view tmpl, std::size_t i, std::size_t& index) {
  if (tmpl[i] == U'g' && i + 1 < tmpl.size() && tmpl[i + 1] == U'<') {
    const std::size_t close = tmpl.find(U'>', i + 2);
    if (close == std::u32string_view::npos || close == i + 2) return 0;
    index = 0;
    for (std::size_t k = i + 2; k < close; ++k) {
      if (tmpl[k] < U'0' || tmpl[k] > U'9') return 0;
      index = index * 10 + (tmpl[k] - U'0');
    }
    return close - i + 1;
  }
  if (tmpl[i] < U'0' || tmpl[i] > U'9') return 0;
  index = tmpl[i] - U'0';
  if (i + 1 < tmpl.size() && tmpl[i + 1] >= U'0' && tmpl[i + 1] <= U'9') {
    index = index * 10 + (tmpl[i + 1] - U'0');
    return 2;
  }
  return 1;
}

std::u32string expand(std::u32string_view tmpl, const Match& match) {
  std::u32string out;
  for (std::size_t i = 0; i < tmpl.size(); ++i) {
    if (tmpl[i] != U'\\' || i + 1 == tmpl.size()) {
      out += tmpl[i];
      continue;
    }
    std::size_t index = 0;
    if (const std::size_t used = group_reference(tmpl, i + 1, index)) {
      append_group(out, match, index);
      i += used;
      continue;
    }
    const char32_t next = tmpl[++i];
    out += next == U'n' ? U'\n' : next == U't' ? U'\t' : next;
  }
  return out;
}

// Python's meaning of a class escape, for use inside a character class.
std::u32string_view class_inside(char32_t escape) {
  switch (escape) {
    case U'w': return WORD.substr(1, WORD.size() - 2);
    case U's': return SPACE.substr(1, SPACE.size() - 2);
    case U'b': return U"\\x{8}";  // a backspace, as Python reads it there
    default: return {};
  }
}

std::u32string class_outside(char32_t escape) {
  const std::u32string word(WORD);
  switch (escape) {
    case U'w': return word;
    case U'W': return std::u32string(NOT_WORD);
    case U's': return std::u32string(SPACE);
    case U'S': return std::u32string(NOT_SPACE);
    case U'b': return U"(?:(?<=" + word + U")(?!" + word + U")|(?<!" + word + U")(?=" + word + U"))";
    case U'B': return U"(?:(?<=" + word + U")(?=" + word + U")|(?<!" + word + U")(?!" + word + U"))";
    default: return {};
  }
}

// \uXXXX and \UXXXXXXXX at `i` (the backslash) as \x{...}; 0 when none stands there.
std::size_t code_escape(std::u32string_view pattern, std::size_t i, std::u32string& out) {
  const std::size_t digits = pattern[i + 1] == U'u' ? 4 : pattern[i + 1] == U'U' ? 8 : 0;
  if (digits == 0 || i + 2 + digits > pattern.size()) return 0;
  const std::u32string_view hex = pattern.substr(i + 2, digits);
  for (char32_t c : hex) {
    if (!((c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F'))) return 0;
  }
  out += U"\\x{";
  out += hex;
  out += U'}';
  return 2 + digits;
}

}  // namespace

std::u32string perl_pattern(std::u32string_view pattern) {
  std::u32string out;
  out.reserve(pattern.size() * 2);
  bool in_class = false;
  std::size_t class_start = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char32_t c = pattern[i];
    if (c == U'\\' && i + 1 < pattern.size()) {
      if (const std::size_t used = code_escape(pattern, i, out)) {
        i += used - 1;
        continue;
      }
      const char32_t escape = pattern[i + 1];
      if (in_class && (escape == U'W' || escape == U'S')) {
        throw RegexError("\\W and \\S have no form inside a character class");
      }
      const std::u32string translated =
          in_class ? std::u32string(class_inside(escape)) : class_outside(escape);
      out += translated.empty() ? pattern.substr(i, 2) : std::u32string_view(translated);
      ++i;
      continue;
    }
    if (!in_class && c == U'[') {
      in_class = true;
      class_start = i + 1 < pattern.size() && pattern[i + 1] == U'^' ? i + 2 : i + 1;
    } else if (in_class && c == U']' && i != class_start) {
      in_class = false;
    }
    out += c;
  }
  return out;
}

std::u32string_view Match::str(std::size_t group) const {
  const auto& span = groups_.at(group);
  if (!span) return {};
  return subject_.substr(span->start, span->end - span->start);
}

Regex::Regex(std::u32string_view pattern, RegexOptions options) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* compiled = pcre2_compile(data_of(pattern), pattern.size(), compile_flags(options),
                                       &error, &offset, nullptr);
  if (compiled == nullptr) {
    throw RegexError("regex does not compile at " + std::to_string(offset) + ": " +
                     error_text(error));
  }
  auto code = std::make_shared<Code>();
  code->code = compiled;
  if (options.match_limit != 0 || options.depth_limit != 0) {
    code->limits = pcre2_match_context_create(nullptr);
    if (code->limits == nullptr) throw RegexError("no memory for a regex match context");
    if (options.match_limit != 0) pcre2_set_match_limit(code->limits, options.match_limit);
    if (options.depth_limit != 0) pcre2_set_depth_limit(code->limits, options.depth_limit);
  }
  pcre2_jit_compile(compiled, PCRE2_JIT_COMPLETE);  // without JIT the interpreter serves
  uint32_t captures = 0;
  pcre2_pattern_info(compiled, PCRE2_INFO_CAPTURECOUNT, &captures);
  groups_ = captures;
  code_ = std::move(code);
}

const Regex& Regex::cached(std::u32string_view pattern, RegexOptions options) {
  using Key = std::tuple<std::u32string, uint32_t, uint32_t, uint32_t>;
  static std::mutex mutex;
  static std::map<Key, std::unique_ptr<Regex>> cache;
  Key key{std::u32string(pattern), compile_flags(options), options.match_limit,
          options.depth_limit};
  std::lock_guard lock(mutex);
  auto& slot = cache[key];
  if (!slot) slot = std::make_unique<Regex>(pattern, options);
  return *slot;
}

std::optional<Match> Regex::run(std::u32string_view subject, std::size_t pos,
                                unsigned flags) const {
  if (pos > subject.size()) return std::nullopt;
  MatchData md(code_->code);
  if (md.data == nullptr) throw RegexError("no memory for a regex match");
  int rc = pcre2_match(code_->code, data_of(subject), subject.size(), pos, flags, md.data,
                       code_->limits);
  // The JIT's small machine stack runs out on long subjects with repeated
  // groups; the interpreter keeps its backtracking on the heap and serves.
  if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
    rc = pcre2_match(code_->code, data_of(subject), subject.size(), pos, flags | PCRE2_NO_JIT,
                     md.data, code_->limits);
  }
  if (rc == PCRE2_ERROR_NOMATCH) return std::nullopt;
  if (rc < 0) throw RegexError("regex match failed: " + error_text(rc));
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(md.data);
  std::vector<std::optional<Match::Span>> groups(groups_ + 1);
  for (std::size_t g = 0; g <= groups_ && g < static_cast<std::size_t>(rc); ++g) {
    if (ovector[2 * g] != PCRE2_UNSET) groups[g] = Match::Span{ovector[2 * g], ovector[2 * g + 1]};
  }
  return Match(subject, std::move(groups));
}

std::optional<Match> Regex::match(std::u32string_view subject, std::size_t pos) const {
  return run(subject, pos, PCRE2_ANCHORED);
}

std::optional<Match> Regex::fullmatch(std::u32string_view subject, std::size_t pos) const {
  return run(subject, pos, PCRE2_ANCHORED | PCRE2_ENDANCHORED);
}

std::optional<Match> Regex::search(std::u32string_view subject, std::size_t pos) const {
  return run(subject, pos, 0);
}

std::vector<Match> Regex::find_all(std::u32string_view subject) const {
  std::vector<Match> out;
  std::size_t pos = 0;
  bool after_empty = false;
  while (pos <= subject.size()) {
    // An empty match may not repeat at the same place; one search serves
    // both (a longer match there, or any match further on), so an empty
    // pattern never leaves the JIT for a second, anchored attempt.
    auto found = run(subject, pos, after_empty ? PCRE2_NOTEMPTY_ATSTART : 0);
    if (!found) break;
    pos = found->end();
    after_empty = found->start() == found->end();
    out.push_back(std::move(*found));
  }
  return out;
}

std::u32string Regex::substitute(std::u32string_view subject, std::u32string_view replacement,
                                 std::size_t count) const {
  return substitute(
      subject, [&](const Match& m) { return expand(replacement, m); }, count);
}

std::u32string Regex::substitute(std::u32string_view subject,
                                 const std::function<std::u32string(const Match&)>& replacement,
                                 std::size_t count) const {
  std::u32string out;
  std::size_t last = 0;
  std::size_t done = 0;
  for (const Match& m : find_all(subject)) {
    if (count != 0 && done == count) break;
    out += subject.substr(last, m.start() - last);
    out += replacement(m);
    last = m.end();
    ++done;
  }
  out += subject.substr(last);
  return out;
}

std::vector<std::u32string> Regex::split(std::u32string_view subject,
                                         std::size_t max_split) const {
  std::vector<std::u32string> out;
  std::size_t last = 0;
  std::size_t done = 0;
  for (const Match& m : find_all(subject)) {
    if (max_split != 0 && done == max_split) break;
    out.emplace_back(subject.substr(last, m.start() - last));
    for (std::size_t g = 1; g <= m.group_count(); ++g) out.emplace_back(m.str(g));
    last = m.end();
    ++done;
  }
  out.emplace_back(subject.substr(last));
  return out;
}

}  // namespace quorvel::text
