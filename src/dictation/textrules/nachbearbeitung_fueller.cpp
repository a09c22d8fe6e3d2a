#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "core/text/chars.h"
#include "core/text/regex.h"
#include "dictation/textrules/muster.h"
#include "dictation/textrules/nachbearbeitung_regeln.h"
#include "dictation/textrules/saubere_saetze.h"

// What a speaker said without meaning it: hesitation sounds of the recognised
// language, fillers at sentence starts, and filler particles.
namespace quorvel::nachbearbeitung {
namespace {

using Tabelle = std::map<std::u32string, std::vector<std::u32string>>;

const Tabelle ZOEGERLAUT{
    {U"de", {}},
    {U"en", {U"umm", U"uhh", U"erm", U"uh", U"um", U"mhm"}},
    {U"es", {U"ehm", U"mmm", U"eh"}},
    {U"fr", {U"euh", U"heu", U"hum"}},
    {U"it", {U"ehm", U"mmm", U"eh"}},
    {U"pt", {U"ahn", U"hum", U"ãh"}},
    {U"nl", {U"ehm", U"uhm", U"eh", U"uh"}},
    {U"sv", {U"öhm", U"ehm", U"öh", U"eh"}},
    {U"pl", {U"yyy", U"eee", U"mmm", U"yy", U"ee"}},
    {U"tr", {U"\u0131\u0131\u0131", U"eee", U"mmm", U"\u0131\u0131", U"ee"}},
    {U"ru", {U"эмм", U"эээ", U"эм", U"ээ", U"ммм", U"мм", U"э-э"}},
    {U"uk", {U"емм", U"еее", U"ем", U"ее", U"ммм", U"мм"}},
    {U"ar", {U"اممم", U"امم"}},
    {U"hi", {U"उम्म", U"हम्म", U"अँ"}},
    {U"zh", {U"嗯", U"呃"}},
    {U"ja", {U"えーと", U"ええと", U"えっと", U"あのー", U"あのう", U"うーん"}},
    {U"ko", {U"으음", U"어어", U"음"}},
    {U"id", {U"emm", U"eee", U"ehm"}},
    {U"vi", {U"ừm", U"ưm"}},
    {U"th", {U"เอิ่ม", U"เอ่อ", U"อืม"}}};

const Tabelle SATZANFANG_FUELLER{
    {U"de", {U"also", U"naja", U"nun", U"tja", U"eben", U"quasi", U"sozusagen", U"eigentlich",
             U"irgendwie", U"okay", U"ok", U"so"}},
    {U"en", {U"basically", U"actually", U"anyway", U"well", U"okay", U"ok", U"so"}},
    {U"es", {U"o sea", U"digamos", U"bueno", U"pues"}},
    {U"fr", {U"du coup", U"enfin", U"bah", U"ben", U"bon"}},
    {U"it", {U"insomma", U"diciamo", U"allora", U"cioè", U"beh", U"mah"}},
    {U"pt", {U"enfim", U"então", U"olha", U"bem"}},
    {U"nl", {U"zeg maar", U"eigenlijk", U"weet je", U"nou", U"dus"}},
    {U"sv", {U"alltså", U"liksom", U"asså", U"typ"}},
    {U"pl", {U"tak jakby", U"generalnie", U"w sumie", U"znaczy", U"wiesz", U"no"}},
    {U"tr", {U"yani", U"işte", U"hani", U"şey"}},
    {U"ru", {U"как бы", U"в общем", U"короче", U"значит", U"типа", U"вот", U"ну"}},
    {U"uk", {U"коротше", U"загалом", U"значить", U"типу", U"от", U"ну"}},
    {U"ar", {U"بصراحة", U"المهم", U"يعني", U"طيب"}},
    {U"hi", {U"मतलब", U"यानी", U"अच्छा"}},
    {U"zh", {U"怎么说呢", U"就是说", U"那个", U"这个"}},
    {U"ja", {U"なんていうか", U"そうですね", U"なんか", U"まあ"}},
    {U"ko", {U"그러니까", U"그니까", U"뭐랄까", U"저기"}},
    {U"id", {U"jadi", U"anu", U"nah"}},
    {U"vi", {}},
    {U"th", {}}};

constexpr std::u32string_view GROSS_GESCHUETZT_IN[] = {U"en", U"nl", U"sv", U"fr", U"es",
                                                        U"it", U"pt", U"pl", U"tr"};

bool in(std::u32string_view set, char32_t c) { return set.find(c) != std::u32string_view::npos; }

std::vector<std::u32string> laengste_zuerst(const Tabelle& tabelle, std::u32string_view code) {
  const auto it = tabelle.find(std::u32string(code));
  if (it == tabelle.end()) return {};
  std::vector<std::u32string> out = it->second;
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return a.size() > b.size(); });
  return out;
}

const std::u32string ZOEGER_RECHTS = U"(?=[" + std::u32string(textrules::LEERRAUM_INNEN) +
                                     U",\u060C\u061B\u3001\uFF0C.\u2026\u3002\u0964\u06D4]|$)";

std::u32string zoeger_links() {
  std::u32string zeichen(KOMMA_ZEICHEN);
  zeichen += SCHLUSS_WEIT;
  zeichen += OEFFNENDE_ZEICHEN;
  return U"(?<![^" + std::u32string(textrules::LEERRAUM_INNEN) + textrules::escape(zeichen) + U"])";
}

std::shared_ptr<const text::Regex> baue_zoeger_rx(std::u32string_view code) {
  const auto laute = laengste_zuerst(ZOEGERLAUT, code);
  if (laute.empty()) return nullptr;
  std::u32string teile;
  for (const auto& laut : laute) {
    if (!teile.empty()) teile += U"|";
    teile += textrules::escape(laut) + textrules::escape(laut.substr(laut.size() - 1)) + U"*";
  }
  const bool ohne_leer = code == U"ja" || code == U"th" || code == U"zh";
  if (ohne_leer) {
    return std::make_shared<const text::Regex>(zoeger_links() + U"(?:" + teile + U")" +
                                               ZOEGER_RECHTS);
  }
  return std::make_shared<const text::Regex>(
      U"(?<!" + std::u32string(text::WORD) + U")(?:" + teile + U")" + ZOEGER_RECHTS,
      text::RegexOptions{.caseless = true});
}

std::shared_ptr<const text::Regex> _zoeger_rx(std::u32string_view code) {
  static std::mutex mutex;
  static std::map<std::u32string, std::shared_ptr<const text::Regex>> memo;
  {
    std::lock_guard lock(mutex);
    if (const auto it = memo.find(std::u32string(code)); it != memo.end()) return it->second;
  }
  auto rx = baue_zoeger_rx(code);
  std::lock_guard lock(mutex);
  return memo.emplace(std::u32string(code), rx).first->second;
}

bool genug_bis_satzende(const Text& text, std::size_t ende, std::u32string_view code) {
  const std::size_t schluss = _satzende_weit(text, ende);
  return _genug_rest(std::u32string_view(text).substr(ende, schluss - ende), code);
}

struct Laut {
  std::size_t ende;
  bool komma;
};

// The end of the cut: the sound, an ellipsis before more text, one comma and
// the blanks after them.
Laut laut_ende(const Text& text, const text::Match& m) {
  std::size_t ende = m.end();
  std::size_t p = ende;
  if (p < text.size() && text[p] == U'\u2026') {
    ++p;
  } else if (text.compare(p, 3, U"...") == 0) {
    while (p < text.size() && text[p] == U'.') ++p;
  }
  if (p != ende && !text::is_blank(std::u32string_view(text).substr(p))) ende = p;
  bool komma = false;
  const std::size_t q = textrules::ohne_leer_links(text, ende);
  if (q < text.size() && in(KOMMA_ZEICHEN, text[q])) {
    ende = q + 1;
    komma = true;
  }
  return {textrules::ohne_leer_links(text, ende), komma};
}

// At a sentence start a capitalised sound before a capitalised word may be a
// word of its own ("Um Paris").
bool vor_grossem_wort(const Text& text, const text::Match& m, std::size_t ende,
                      std::u32string_view code) {
  const auto* sprachen_ende = std::end(GROSS_GESCHUETZT_IN);
  if (std::find(std::begin(GROSS_GESCHUETZT_IN), sprachen_ende, code) == sprachen_ende) return false;
  const std::u32string_view zwischen = std::u32string_view(text).substr(m.end(), ende - m.end());
  if (!std::all_of(zwischen.begin(), zwischen.end(), textrules::ist_leer_oder_tab)) return false;
  std::size_t b = ende;
  while (b < text.size() && textrules::ist_buchstabe(text[b])) ++b;
  if (b == ende) return false;
  const std::u32string_view wort = std::u32string_view(text).substr(ende, b - ende);
  return text::is_upper(wort[0]) && wort != U"I" && text::is_upper(m.str()[0]);
}

std::u32string code_de_en(std::u32string_view code) {
  return code == U"de" || code == U"en" ? std::u32string(code) : std::u32string();
}

// "I went, uh, home": the comma before the sound goes unless the words after it
// need one.
Text stueck_vor_laut(const Text& text, std::size_t letzte, std::size_t start, std::size_t ende,
                     std::u32string_view code) {
  Text stueck = text.substr(letzte, start - letzte);
  const std::size_t rumpf = textrules::ohne_leer_rechts(stueck, stueck.size());
  if (rumpf <= 1 || !in(KOMMA_ZEICHEN, stueck[rumpf - 1])) return stueck;
  const std::u32string_view ohne_komma = std::u32string_view(stueck).substr(0, rumpf - 1);
  if (saubere_saetze::_braucht_komma(ohne_komma, std::u32string_view(text).substr(ende),
                                      code_de_en(code))) {
    return stueck;
  }
  return Text(ohne_komma.substr(0, textrules::ohne_leer_rechts(ohne_komma, ohne_komma.size()))) +
         U" ";
}

}  // namespace

Text _regel_zoegerlaute(const Text& text, std::u32string_view code, bool ist_textanfang,
                        bool grossschreibung, Aenderungen& aenderungen) {
  const auto rx = _zoeger_rx(code);
  if (!rx) return text;
  const auto anfaenge = _satzanfaenge_weit(text, ist_textanfang);
  Text out;
  std::vector<std::u32string> entfernt;
  std::size_t letzte = 0;
  bool gross_faellig = false;
  for (const text::Match& m : rx->find_all(text)) {
    if (m.start() < letzte) continue;
    const Laut laut = laut_ende(text, m);
    if (ist_anfang(anfaenge, m.start())) {
      if (!genug_bis_satzende(text, laut.ende, code)) continue;
      if (!laut.komma && vor_grossem_wort(text, m, laut.ende, code)) continue;
    }
    Text stueck = text.substr(letzte, m.start() - letzte);
    if (laut.komma && laut.ende < text.size()) {
      stueck = stueck_vor_laut(text, letzte, m.start(), laut.ende, code);
    }
    if (gross_faellig && !stueck.empty()) {
      stueck = textrules::erstes_gross(stueck);
      gross_faellig = false;
    }
    out += stueck;
    if (grossschreibung && text::is_upper(m.str()[0])) gross_faellig = true;
    letzte = laut.ende;
    entfernt.emplace_back(m.str());
  }
  if (entfernt.empty()) return text;
  Text rest = text.substr(letzte);
  if (gross_faellig && !rest.empty()) rest = textrules::erstes_gross(rest);
  aenderungen.push_back(textrules::namenzeile("Zoegerlaut entfernt: ", entfernt));
  return out + rest;
}

Text _regel_satzanfang_fueller(const Text& text, bool ist_textanfang, std::u32string_view code,
                               Aenderungen& aenderungen) {
  const auto fueller = laengste_zuerst(SATZANFANG_FUELLER, code);
  if (fueller.empty()) return text;
  const std::u32string klein = text::lower(text);
  Text out;
  std::vector<std::u32string> entfernt;
  std::size_t letzte = 0;
  for (const std::size_t start : _satzanfaenge_weit(text, ist_textanfang)) {
    if (start < letzte) continue;
    const auto kandidat = std::find_if(fueller.begin(), fueller.end(), [&](const auto& f) {
      return klein.compare(start, f.size(), f) == 0;
    });
    if (kandidat == fueller.end()) continue;
    const std::size_t p = textrules::ohne_leer_links(text, start + kandidat->size());
    if (p >= text.size() || !in(KOMMA_ZEICHEN, text[p])) continue;
    std::size_t ende = textrules::ohne_leer_links(text, p + 1);
    if (ende >= text.size() || !genug_bis_satzende(text, ende, code)) continue;
    const std::u32string_view wort = std::u32string_view(text).substr(start, kandidat->size());
    out.append(text, letzte, start - letzte);
    if (text::is_upper(wort[0])) {
      out += text::upper(std::u32string_view(text).substr(ende, 1));
      ++ende;
    }
    letzte = ende;
    entfernt.emplace_back(wort);
  }
  if (entfernt.empty()) return text;
  out.append(text, letzte);
  aenderungen.push_back(textrules::namenzeile("Fuellwort am Satzanfang entfernt: ", entfernt));
  return out;
}

Text _regel_fuellpartikel(const Text& text, std::u32string_view code, Aenderungen& aenderungen) {
  auto [neu, anzahl] = saubere_saetze::entferne_fuellpartikel(text, code);
  if (anzahl != 0) {
    aenderungen.push_back(textrules::zaehlzeile("Fuellpartikel entfernt (", static_cast<std::size_t>(anzahl)));
  }
  return neu;
}

}  // namespace quorvel::nachbearbeitung
