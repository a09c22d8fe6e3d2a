#include <algorithm>
#include <array>

#include "core/text/chars.h"
#include "core/text/regex.h"
#include "core/text/utf.h"
#include "dictation/textrules/muster.h"
#include "dictation/textrules/nachbearbeitung.h"
#include "dictation/textrules/text_styles.h"

namespace quorvel::text_styles {
namespace {

using std::u32string;
using std::u32string_view;

constexpr u32string_view SATZZEICHEN_ENDE = U".!?\u2026";
constexpr u32string_view SCHLUSSZEICHEN = U".!?\u2026:";
constexpr u32string_view ZEILENREST = U".!?\u2026,;:";

constexpr std::array<u32string_view, 26> ABKUERZUNGEN = {
    U"z.b.", U"u.a.", U"d.h.", U"usw.", U"bzw.", U"ca.",  U"ggf.", U"evtl.", U"etc.",
    U"inkl.", U"exkl.", U"max.", U"min.", U"mio.", U"mrd.", U"nr.",  U"tel.",  U"str.",
    U"abs.", U"vgl.", U"dr.",  U"prof.", U"e.g.", U"i.e.", U"vs.",  U"approx."};

const text::Regex& FUEHRENDE_ZEICHEN() {
  static const u32string satz = u32string(textrules::LEERRAUM_INNEN) + U",;:.!?\u2026";
  static const text::Regex rx(U"^[" + satz + U"]++(?=[^" + satz + U"])");
  return rx;
}

const text::Regex& EMOJI() {
  static const text::Regex rx(
      U"[\\x{1F300}-\\x{1FAFF}\\x{2600}-\\x{27BF}\\x{1F000}-\\x{1F02F}\\x{1F900}-\\x{1F9FF}]++");
  return rx;
}

const text::Regex& LISTEN_KOMMA() {
  static const text::Regex rx(U"(?<!\\d)," + u32string(text::SPACE) + U"++");
  return rx;
}

const text::Regex& FRAGEN_UND_RUFE() {
  static const text::Regex rx(U"[!?]{2,}+");
  return rx;
}

bool enthaelt(u32string_view satz, char32_t c) { return satz.find(c) != u32string_view::npos; }

bool hat(const Preset& p, std::string_view flag) { return std::find(p.post.begin(), p.post.end(), flag) != p.post.end(); }

// Runs of white space and semicolons are the candidates: one is a hard
// boundary when it holds a line feed or a semicolon, or follows a sentence mark.
bool ist_trenner(u32string_view t, std::size_t von, std::size_t bis) {
  if (von > 0 && enthaelt(SATZZEICHEN_ENDE, t[von - 1])) return true;
  return std::any_of(t.begin() + von, t.begin() + bis, [](char32_t c) { return c == U'\n' || c == U';'; });
}

u32string zeile(u32string_view teil) {
  u32string t(text::strip(_ohne_fuehrende_zeichen(teil)));
  while (!t.empty() && enthaelt(ZEILENREST, t.back())) t.pop_back();
  return u32string(text::strip(t));
}

u32string ohne_emoji(u32string_view t) { return u32string(text::strip(EMOJI().substitute(t, U""))); }

u32string ohne_kurzen_schlusspunkt(u32string text, std::string_view vortext) {
  if (text.empty() || text.back() != U'.') return text;
  u32string ganzes = text.substr(0, text.size() - 1);
  if (!vortext.empty()) ganzes = u32string(text::strip(text::from_utf8(vortext) + U" " + ganzes));
  if (nachbearbeitung::ist_kurznachricht(text::to_utf8(ganzes))) text.pop_back();
  return text;
}

u32string jedes_stueck(u32string t, const Preset& p) {
  if (hat(p, "strip_emoji")) t = ohne_emoji(t);
  if (hat(p, "collapse_punct")) t = _collapse_punct(t);
  if (hat(p, "soften_exclamations")) std::replace(t.begin(), t.end(), U'!', U'.');
  if (hat(p, "lowercase_all")) t = text::lower(t);
  return t;
}

u32string letztes_stueck(u32string t, const Preset& p, std::string_view vortext) {
  if (hat(p, "ensure_final_period") && !t.empty() && !enthaelt(SCHLUSSZEICHEN, t.back())) t += U'.';
  if (hat(p, "strip_final_period")) t = ohne_kurzen_schlusspunkt(std::move(t), vortext);
  if (hat(p, "bullets")) t = _to_bullets(t);
  return t;
}

}  // namespace

u32string _ohne_fuehrende_zeichen(u32string_view text) { return FUEHRENDE_ZEICHEN().substitute(text, U"", 1); }

u32string _collapse_punct(u32string_view text) {
  return FRAGEN_UND_RUFE().substitute(text, [](const text::Match& m) {
    return u32string(m.str().find(U'?') != u32string_view::npos ? U"?" : U"!");
  });
}

bool _endet_auf_abkuerzung(u32string_view stueck) {
  const u32string t = text::lower(text::strip(stueck));
  if (t.size() >= 2 && t.back() == U'.' && text::is_decimal(t[t.size() - 2])) return true;
  return std::any_of(ABKUERZUNGEN.begin(), ABKUERZUNGEN.end(), [&](u32string_view a) { return t.ends_with(a); });
}

std::vector<u32string> _harte_stuecke(u32string_view text) {
  const auto im_lauf = [&](std::size_t k) { return k < text.size() && (text::is_space(text[k]) || text[k] == U';'); };
  std::vector<u32string> stuecke;
  std::size_t anfang = 0, i = 0;
  while (i < text.size()) {
    if (!im_lauf(i)) {
      ++i;
      continue;
    }
    std::size_t ende = i;
    while (im_lauf(ende)) ++ende;
    if (ist_trenner(text, i, ende)) {
      stuecke.emplace_back(text.substr(anfang, i - anfang));
      anfang = ende;
    }
    i = ende;
  }
  stuecke.emplace_back(text.substr(anfang));
  std::vector<u32string> out;
  for (const u32string& s : stuecke) {
    if (text::is_blank(s)) continue;
    if (!out.empty() && _endet_auf_abkuerzung(out.back())) {
      out.back() += U" " + s;
    } else {
      out.push_back(s);
    }
  }
  return out;
}

std::vector<u32string> _listen_teile(u32string_view stueck) {
  if (LISTEN_KOMMA().find_all(stueck).size() < 2) return {u32string(stueck)};
  return LISTEN_KOMMA().split(stueck);
}

u32string _to_bullets(u32string_view text) {
  const u32string_view t = text::strip(text);
  if (t.empty()) return u32string(t);
  u32string out;
  for (const u32string& stueck : _harte_stuecke(t)) {
    for (const u32string& teil : _listen_teile(stueck)) {
      const u32string z = zeile(teil);
      if (z.empty()) continue;
      out += (out.empty() ? U"- " : U"\n- ") + z;
    }
  }
  return out.empty() ? u32string(t) : out;
}

std::string post(std::string_view roh, const std::optional<std::string>& preset_id, bool is_final_chunk,
                 std::string_view vortext) {
  if (roh.empty()) return std::string(roh);
  try {
    const Preset& p = _preset(preset_id);
    u32string t = _ohne_fuehrende_zeichen(text::from_utf8(roh));
    if (is_final_chunk) {
      t = _ohne_schlussfloskel(t);
      if (t.empty()) return "";
    }
    t = jedes_stueck(std::move(t), p);
    if (is_final_chunk) t = letztes_stueck(std::move(t), p, vortext);
    return text::to_utf8(t);
  } catch (const std::exception&) {
    return std::string(roh);
  }
}

}  // namespace quorvel::text_styles
