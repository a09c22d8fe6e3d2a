#include <algorithm>
#include <memory>

#include "core/text/chars.h"
#include "core/text/regex.h"
#include "dictation/textrules/cleanup.h"
#include "core/lru_memo.h"
#include "dictation/textrules/muster.h"
#include "dictation/textrules/saubere_saetze.h"

// The user's filler words wherever they stand, and short hesitation sounds
// where they stand as an insertion between commas or at a sentence edge.
namespace quorvel::cleanup {
namespace {

using Stellen = std::vector<std::pair<std::size_t, std::size_t>>;

constexpr std::u32string_view LAUT_BUCHSTABEN = U"uhiömaäe";
constexpr std::u32string_view ANFUEHRUNG_AUF = U"'\"(\u201E\u201A\u201C\u2018\u00AB\u00BB";
constexpr std::u32string_view ANFUEHRUNG_ZU = U"'\")\u201C\u201D\u2018\u2019\u00AB\u00BB";

const text::Regex RX_EINSCHUB(U"(?<![\\p{L}\\p{N}_'\u2019.-])(?:eh+|em+|m{1,4}|hem+|himm+)"
                              U"(?![\\p{L}\\p{N}_'\u2019-])",
                              {.caseless = true});
// Possessive: nothing follows, so the match is the same, and a run of any
// length needs no backtracking stack.
const text::Regex RX_KOMMA_LAUF(U"(?:" + std::u32string(text::SPACE) + U"*+," +
                                std::u32string(text::SPACE) + U"*+){2,}+");
const text::Regex RX_KOMMA_VOR_ENDE(std::u32string(text::SPACE) + U"*," +
                                    std::u32string(text::SPACE) + U"*([.!?\u2026])");

bool in(std::u32string_view set, char32_t c) { return set.find(c) != std::u32string_view::npos; }

// The sound letters folded to one each and stretched: "ähm" gives "ä+h+m+".
std::u32string laut_kern(std::u32string_view low) {
  std::u32string out;
  for (std::size_t i = 0; i < low.size(); ++i) {
    if (i > 0 && low[i] == low[i - 1]) continue;
    out += textrules::escape(low.substr(i, 1)) + U"+";
  }
  return out;
}

bool ist_laut(std::u32string_view low) {
  return low.size() <= 5 &&
         std::all_of(low.begin(), low.end(), [](char32_t c) { return in(LAUT_BUCHSTABEN, c); });
}

std::u32string stueck_muster(std::u32string_view f) {
  const std::u32string low = text::lower(f);
  const std::u32string kern = ist_laut(low) ? laut_kern(low) : textrules::escape(f);
  const std::u32string klasse = U"[\\p{L}\\p{N}_" + std::u32string(MARKEN) + U"'\u2019-])";
  const std::u32string links = ohne_wortgrenze(f.substr(0, 1)) ? U"" : U"(?<!" + klasse;
  const std::u32string rechts = ohne_wortgrenze(f.substr(f.size() - 1)) ? U"" : U"(?!" + klasse;
  return links + kern + rechts;
}

std::shared_ptr<const text::Regex> baue_filler_rx(const std::vector<std::string>& fillers) {
  std::vector<std::u32string> eintraege;
  for (const auto& roh : fillers) {
    std::u32string f(text::strip(textrules::u32(roh)));
    if (f.empty() || std::find(eintraege.begin(), eintraege.end(), f) != eintraege.end()) continue;
    eintraege.push_back(std::move(f));
  }
  if (eintraege.empty()) return nullptr;
  std::stable_sort(eintraege.begin(), eintraege.end(),
                   [](const auto& a, const auto& b) { return a.size() > b.size(); });
  std::u32string muster = U"(?:";
  for (std::size_t i = 0; i < eintraege.size(); ++i) {
    muster += (i == 0 ? U"" : U"|") + stueck_muster(eintraege[i]);
  }
  return std::make_shared<const text::Regex>(muster + U")", text::RegexOptions{.caseless = true});
}

// The compiled patterns of the 16 filler lists used last.
std::shared_ptr<const text::Regex> _filler_rx(const std::vector<std::string>& fillers) {
  static LruMemo<std::vector<std::string>, std::shared_ptr<const text::Regex>, 16> cache;
  return cache.hole(fillers, [&] { return baue_filler_rx(fillers); });
}

bool gross_abkuerzung(std::u32string_view wort) {
  return wort.size() >= 2 && text::all_upper(wort);
}

bool filler_zaehlt(std::u32string_view text, const text::Match& m) {
  const std::u32string_view wort = m.str();
  if (gross_abkuerzung(wort)) return false;
  if (text::is_upper(wort[0]) && m.start() > 0) {
    const std::size_t davor = textrules::ohne_leer_rechts(text, m.start());
    if (davor > 0 && text::is_alnum(text[davor - 1])) return false;
  }
  const bool auf = m.start() > 0 && in(ANFUEHRUNG_AUF, text[m.start() - 1]);
  const bool zu = m.end() < text.size() && in(ANFUEHRUNG_ZU, text[m.end()]);
  return !(auf && zu);
}

// After a number the letters are a unit (metres, millimetres).
bool nach_zahl(std::u32string_view links) {
  std::size_t ende = links.size();
  while (ende > 0 && links[ende - 1] == U',') --ende;
  const std::u32string_view rest = text::rstrip(links.substr(0, ende));
  return !rest.empty() &&
         (text::is_decimal(rest.back()) || rest.back() == U'\u00B2' || rest.back() == U'\u00B3');
}

bool einschub_zaehlt(std::u32string_view text, const text::Match& m) {
  const std::u32string_view wort = m.str();
  if (gross_abkuerzung(wort)) return false;
  if (m.end() + 1 < text.size() && text[m.end()] == U'.' && text::is_letter(text[m.end() + 1])) {
    return false;
  }
  const std::u32string_view links = text.substr(0, textrules::ohne_leer_rechts(text, m.start()));
  const std::u32string_view rechts = text.substr(textrules::ohne_leer_links(text, m.end()));
  const bool satzanfang = links.empty() || in(U".!?\u2026:\n", links.back());
  const bool komma_links = !links.empty() && links.back() == U',';
  if (!komma_links && !satzanfang) return false;
  const bool komma_rechts = !rechts.empty() && rechts[0] == U',';
  const bool satzende =
      rechts.empty() || (rechts[0] == U'.' && (rechts.size() < 2 || rechts[1] != U'.'));
  if (!((komma_links && komma_rechts) || (satzanfang && komma_rechts) ||
        (komma_links && satzende))) {
    return false;
  }
  const bool nur_m = std::all_of(wort.begin(), wort.end(),
                                 [](char32_t c) { return c == U'm' || c == U'M'; });
  return !(nur_m && nach_zahl(links));
}

}  // namespace

Stellen _einschub_stellen(std::u32string_view text) {
  Stellen out;
  for (const text::Match& m : RX_EINSCHUB.find_all(text)) {
    if (einschub_zaehlt(text, m)) out.emplace_back(m.start(), m.end());
  }
  return out;
}

std::u32string _remove_fillers(std::u32string_view text, const std::vector<std::string>& fillers) {
  if (fillers.empty()) return std::u32string(text);
  std::u32string t(text);
  if (const auto rx = _filler_rx(fillers)) {
    Stellen stellen;
    for (const text::Match& m : rx->find_all(t)) {
      if (filler_zaehlt(t, m)) stellen.emplace_back(m.start(), m.end());
    }
    const std::size_t gefunden = stellen.size();
    for (const auto& s : _einschub_stellen(t)) {
      if (std::find(stellen.begin(), stellen.begin() + gefunden, s) == stellen.begin() + gefunden) {
        stellen.push_back(s);
      }
    }
    if (!stellen.empty()) {
      t = saubere_saetze::entferne_stellen(t, stellen, {.sprache = U"", .gross = false});
    }
  }
  t = RX_KOMMA_LAUF.substitute(t, U", ");
  return RX_KOMMA_VOR_ENDE.substitute(t, U"\\1");
}

}  // namespace quorvel::cleanup
