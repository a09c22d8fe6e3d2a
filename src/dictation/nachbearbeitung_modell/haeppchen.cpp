#include "dictation/nachbearbeitung_modell/haeppchen.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "core/text/chars.h"
#include "core/text/regex.h"

namespace quorvel::nachbearbeitung_modell {

namespace {

const text::Regex& VORREDE() {
  static const text::Regex muster = [] {
    text::RegexOptions optionen;
    optionen.caseless = true;
    return text::Regex(
        text::perl_pattern(U"\\A\\s*(korrigiert|korrigierter text|hier( ist)?( der)?( korrigierte)?"
                           U"( text)?|ergebnis|antwort|output|result)\\s*[:\\-]\\s*"),
        optionen);
  }();
  return muster;
}

constexpr std::u32string_view OEFFNEND = U"\"'\u201E\u00BB";
constexpr std::u32string_view SCHLIESSEND = U"\"'\u201C\u00BB\u00AB";

// The position of the latest ". ", "! " or "? " wholly inside the window, or
// -1 when there is none.
long letztes_satzende(std::u32string_view fenster) {
  long bester = -1;
  for (const std::u32string_view ende : {U". ", U"! ", U"? "}) {
    const auto p = fenster.rfind(ende);
    if (p != std::u32string_view::npos) bester = std::max(bester, static_cast<long>(p));
  }
  return bester;
}

}  // namespace

std::vector<std::u32string> _haeppchen(std::u32string_view text, std::size_t hoechstens) {
  if (text.size() <= hoechstens) {
    if (text::is_blank(text)) return {};
    return {std::u32string(text)};
  }
  std::vector<std::u32string> stuecke;
  std::u32string_view rest = text;
  const long drittel = static_cast<long>(hoechstens / 3);
  while (rest.size() > hoechstens) {
    const auto fenster = rest.substr(0, hoechstens);
    long kandidat = letztes_satzende(fenster);
    if (kandidat < drittel) {
      const auto p = fenster.rfind(U' ');
      kandidat = p == std::u32string_view::npos ? -1 : static_cast<long>(p);
    }
    const std::size_t schnitt = kandidat <= 0 ? hoechstens : static_cast<std::size_t>(kandidat) + 1;
    stuecke.emplace_back(rest.substr(0, schnitt));
    rest.remove_prefix(schnitt);
  }
  if (!text::is_blank(rest)) stuecke.emplace_back(rest);
  return stuecke;
}

std::string baue_prompt(std::string_view text, const Stufe& st, std::string_view sprache) {
  const std::string_view sprachwort = sprache == "de" ? "deutschen" : sprache == "en" ? "englischen" : "";
  std::string prompt = "Du bist ein Korrektor fuer ";
  prompt += sprachwort;
  prompt += " Diktate.\n";
  prompt += st.auftrag;
  prompt += "\nGib ausschliesslich den korrigierten Text zurueck, ohne Vorrede.\n\nText:\n";
  prompt += text;
  prompt += "\n\nKorrigiert:\n";
  return prompt;
}

std::u32string _aufraeumen(std::u32string_view roh) {
  std::u32string t(text::strip(roh));
  if (const auto m = VORREDE().match(t)) t.erase(0, m->end());
  if (t.size() >= 2 && OEFFNEND.find(t.front()) != std::u32string_view::npos &&
      SCHLIESSEND.find(t.back()) != std::u32string_view::npos) {
    t = std::u32string(text::strip(std::u32string_view(t).substr(1, t.size() - 2)));
  }
  return t;
}

std::u32string _leerraum_wie_original(std::u32string_view alt, std::u32string_view neu) {
  const std::size_t vorn = alt.size() - text::lstrip(alt).size();
  const std::size_t hinten = alt.size() - text::rstrip(alt).size();
  return std::u32string(alt.substr(0, vorn)) + std::u32string(text::strip(neu)) +
         std::u32string(alt.substr(alt.size() - hinten));
}

std::string _komma(double wert, int stellen) {
  std::array<char, 400> puffer{};
  const auto [ende, fehler] = std::to_chars(puffer.data(), puffer.data() + puffer.size(), wert,
                                            std::chars_format::fixed, std::max(stellen, 0));
  std::string zahl(puffer.data(), fehler == std::errc{} ? ende : puffer.data());
  std::replace(zahl.begin(), zahl.end(), '.', ',');
  return zahl;
}

}  // namespace quorvel::nachbearbeitung_modell
