#include "dictation/guards/streaming/stream_session.h"

#include "core/text/chars.h"
#include "core/text/regex.h"
#include "core/text/utf.h"
#include "dictation/guards/loopguard/falten.h"

namespace quorvel::streaming {
namespace {

constexpr std::u32string_view SATZENDE = U".!?\u2026:;\"')\u00BB";

const text::Regex& wort() {
  static const text::Regex re(U"[\\p{L}\\p{Nl}\\p{No}]+");
  return re;
}

using Beleg = std::function<bool(const std::u32string& klein)>;

std::u32string glaetten(std::u32string_view vorher, std::u32string_view neu, const Beleg& belegt) {
  const std::u32string_view v = text::rstrip(vorher);
  if (neu.empty() || v.empty() || SATZENDE.find(v.back()) != std::u32string_view::npos) {
    return std::u32string(neu);
  }
  const auto m = wort().match(neu);
  if (!m) return std::u32string(neu);
  const std::u32string_view w = m->str();
  if (!text::is_upper(w[0]) || (w.size() > 1 && !text::all_lower(w.substr(1)))) return std::u32string(neu);
  const std::u32string klein = text::lower(w.substr(0, 1)) + std::u32string(w.substr(1));
  if (!belegt(klein)) return std::u32string(neu);
  return klein + std::u32string(neu.substr(m->end()));
}

bool im_woerterbuch(const std::u32string& klein, const Woerterbuch& woerterbuch) noexcept {
  if (!woerterbuch) return false;
  try {
    return woerterbuch(text::to_utf8(klein));
  } catch (...) {
    return false;
  }
}

// The end of `text` holding its last `count` words whole: enough for the
// seam fold, which compares at most that many words.
std::u32string_view letzte_woerter(std::u32string_view text, std::size_t count) {
  std::size_t pos = text.size();
  for (std::size_t seen = 0; seen < count && pos > 0; ++seen) {
    while (pos > 0 && text::is_space(text[pos - 1])) --pos;
    while (pos > 0 && !text::is_space(text[pos - 1])) --pos;
  }
  return text.substr(pos);
}

}  // namespace

bool _kam_klein_vor(std::u32string_view klein, std::u32string_view vorher, const Woerterbuch& woerterbuch) {
  for (const text::Match& m : wort().find_all(vorher)) {
    if (m.str() == klein) return true;
  }
  return im_woerterbuch(std::u32string(klein), woerterbuch);
}

std::u32string naht_glaetten(std::u32string_view vorher, std::u32string_view neu, const Woerterbuch& woerterbuch) {
  return glaetten(vorher, neu, [&](const std::u32string& klein) { return _kam_klein_vor(klein, vorher, woerterbuch); });
}

StreamSession::StreamSession(std::size_t min, Woerterbuch woerterbuch)
    : min_chars(min), woerterbuch_(std::move(woerterbuch)) {}

std::string StreamSession::add(std::string_view input) {
  std::u32string text(text::strip(text::from_utf8(input)));
  if (text.empty()) return {};
  const bool from_pending = !pending_.empty();
  const std::u32string_view vorher = from_pending ? std::u32string_view(pending_) : injected_text_;
  text = loopguard::falte_naht(letzte_woerter(vorher, loopguard::MAX_BLOCK + 1), text).first;
  text = glaetten(vorher, text, [&](const std::u32string& klein) {
    if (from_pending) return _kam_klein_vor(klein, pending_, woerterbuch_);
    return injected_words_.count(klein) > 0 || im_woerterbuch(klein, woerterbuch_);
  });
  pending_ = pending_.empty() ? text : std::u32string(text::strip(pending_ + U" " + text));
  if (pending_.size() < min_chars) return {};
  return flush();
}

std::string StreamSession::flush() {
  std::u32string out = std::move(pending_);
  pending_.clear();
  if (out.empty()) return {};
  for (const text::Match& m : wort().find_all(out)) injected_words_.emplace(m.str());
  if (!injected_.empty()) out.insert(out.begin(), U' ');
  injected_text_ += out;
  injected_.push_back(text::to_utf8(out));
  return injected_.back();
}

std::string StreamSession::finish() { return flush(); }

std::string StreamSession::final_text() const {
  std::string out;
  for (const auto& portion : injected_) out += portion;
  return out;
}

}  // namespace quorvel::streaming
