#include "files/konverter_bruecke/tabellen.h"

#include <fmt/format.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

#include "core/text/chars.h"
#include "core/text/utf.h"
#include "files/konverter/ziele.h"

namespace quorvel::konverter_bruecke::tabellen {
namespace {

std::string mit_komma(double wert, const char* einheit) {
  std::string s = fmt::format("{:.1f}", wert);
  std::replace(s.begin(), s.end(), '.', ',');
  return s + einheit;
}

struct TypZeile {
  Typ typ;
  const char* name;
  const char* kein;
  const char* ein;
};

constexpr std::array<TypZeile, 6> TYPEN{{
    {Typ::VIDEO, "Video", "kein Video", "ein Video"},
    {Typ::AUDIO, "Audio", "kein Ton", "ein Ton"},
    {Typ::BILD, "Bild", "kein Bild", "ein Bild"},
    {Typ::DOKUMENT, "Dokument", "kein Dokument", "ein Dokument"},
    {Typ::TABELLE, "Tabelle", "keine Tabelle", "eine Tabelle"},
    {Typ::UNBEKANNT, "Unbekannte Datei", "keine Datei", "eine Datei"},
}};

const TypZeile& zeile(Typ typ) {
  for (const auto& z : TYPEN) {
    if (z.typ == typ) return z;
  }
  return TYPEN.back();
}

bool enthaelt(const std::vector<std::string>& liste, std::string_view id) {
  return std::find(liste.begin(), liste.end(), id) != liste.end();
}

// Whether any format of `typ` in the core's table offers `ziel_id`.
bool ein_format_bietet(Typ typ, std::string_view ziel_id) {
  for (const auto& f : konverter::erkennung::FORMATE()) {
    if (f.typ == typ && enthaelt(konverter::ziele::reihe(typ, f.key), ziel_id)) return true;
  }
  return false;
}

std::unordered_map<std::string, std::string> baue_endung_typ() {
  std::unordered_map<std::string, std::string> m;
  for (const auto& f : konverter::erkennung::FORMATE()) {
    for (const auto& e : f.endungen) m.emplace(e, std::string(konverter::erkennung::wert(f.typ)));
  }
  // Files of these extensions are more often the kind named here than the
  // first format of the table that lists them.
  m[".ogg"] = "audio";
  m[".asf"] = "video";
  m[".mp4"] = "video";
  m[".zip"] = "unbekannt";
  return m;
}

}  // namespace

std::string groesse_text(double b) {
  const double ganz = std::isfinite(b) ? std::max(0.0, std::trunc(b)) : 0.0;
  if (ganz >= 1e9) return mit_komma(ganz / 1e9, " GB");
  if (ganz >= 1e6) return mit_komma(ganz / 1e6, " MB");
  if (ganz >= 10000) return fmt::format("{} KB", static_cast<std::uint64_t>(ganz) / 1000);
  if (ganz >= 1000) return mit_komma(ganz / 1000, " KB");
  return fmt::format("{} B", static_cast<std::uint64_t>(ganz));
}

const std::vector<std::string>& STUFEN() {
  static const std::vector<std::string> s{"beste", "ausgewogen", "klein"};
  return s;
}

bool ist_stufe(std::string_view s) { return enthaelt(STUFEN(), s); }

const std::vector<std::string>& REGEL_ARTEN() {
  static const std::vector<std::string> a{"", "video", "bild", "audio", "dokument"};
  return a;
}

bool ist_regel_art(std::string_view art) { return enthaelt(REGEL_ARTEN(), art); }

std::string art_name(std::string_view art) {
  if (art.empty()) return "jede Datei";
  if (art == "video") return "Videos";
  if (art == "bild") return "Bilder";
  if (art == "audio") return "Tonaufnahmen";
  if (art == "dokument") return "Dokumente";
  return {};
}

std::string zusatz_text(std::string_view zusatz) {
  if (zusatz == "kleiner") return "kleiner";
  if (zusatz == "beste") return "beste Qualität";
  if (zusatz == "sehrKlein") return "sehr klein";
  if (zusatz == "nurTon") return "nur Ton";
  if (zusatz == "verlustfrei") return "verlustfrei";
  return {};
}

const std::vector<RegelZeile>& REGEL_ZIELE() {
  static const std::vector<RegelZeile> z{
      {"", "klein", "ausgewogen", "", ""},
      {"video", "mp4", "ausgewogen", "MP4", "kleiner"},
      {"video", "mp4", "beste", "MP4", "beste"},
      {"video", "mp4", "klein", "MP4", "sehrKlein"},
      {"video", "mp3", "ausgewogen", "MP3", "nurTon"},
      {"video", "gif", "ausgewogen", "GIF", ""},
      {"video", "webm", "ausgewogen", "WebM", ""},
      {"bild", "jpg", "ausgewogen", "JPG", "kleiner"},
      {"bild", "png", "beste", "PNG", ""},
      {"bild", "webp", "ausgewogen", "WebP", "kleiner"},
      {"bild", "pdf", "", "PDF", ""},
      {"audio", "mp3", "ausgewogen", "MP3", ""},
      {"audio", "m4a", "ausgewogen", "M4A", "kleiner"},
      {"audio", "wav", "", "WAV", "verlustfrei"},
      {"audio", "flac", "", "FLAC", "verlustfrei"},
      {"dokument", "docx", "", "Word", ""},
      {"dokument", "txt", "", "TXT", ""},
      {"dokument", "md", "", "Markdown", ""},
      {"dokument", "html", "", "HTML", ""},
  };
  return z;
}

std::vector<Typ> erwartete_typen(std::string_view ziel_id) {
  std::vector<Typ> typen;
  for (Typ t : {Typ::VIDEO, Typ::AUDIO, Typ::BILD}) {
    if (enthaelt(konverter::ziele::reihe(t, ""), ziel_id)) typen.push_back(t);
  }
  for (Typ t : {Typ::DOKUMENT, Typ::TABELLE}) {
    if (ein_format_bietet(t, ziel_id)) typen.push_back(t);
  }
  return typen;
}

bool will_kleiner(std::string_view art, std::string_view ziel_id, std::string_view stufe) {
  return std::any_of(REGEL_ZIELE().begin(), REGEL_ZIELE().end(), [&](const RegelZeile& z) {
    return z.art == art && z.ziel_id == ziel_id && (z.stufe.empty() || z.stufe == stufe) &&
           (z.zusatz == "kleiner" || z.zusatz == "sehrKlein");
  });
}

std::string TYP_NAME(Typ typ) { return zeile(typ).name; }

Typ typ_aus(std::string_view text) {
  for (const auto& z : TYPEN) {
    if (konverter::erkennung::wert(z.typ) == text) return z.typ;
  }
  return Typ::UNBEKANNT;
}

T kein(Typ typ) {
  return T("konv.typ.kein." + std::string(konverter::erkennung::wert(typ)), zeile(typ).kein);
}

T ein(Typ typ) { return T("konv.typ.ein." + std::string(konverter::erkennung::wert(typ)), zeile(typ).ein); }

std::optional<std::string> funktion_je_ziel(std::string_view ziel_id) {
  static const std::map<std::string, std::string, std::less<>> f{
      {"v_text", "transkription"},   {"v_srt", "transkription"},     {"v_vtt", "transkription"},
      {"v_word", "transkription"},   {"v_md", "transkription"},      {"v_sprecher", "sprechertrennung"},
      {"v_kurz", "ki_text"},         {"v_aufgaben", "ki_text"},      {"v_kapitel", "ki_text"},
      {"v_sauber", "ki_text"},       {"v_uebersetzt", "uebersetzung"}, {"text_aus_bild", "text_aus_bild"},
      {"vorlesen", "stimme"},        {"uebersetzt_hoeren", "stimme"},
  };
  const auto it = f.find(ziel_id);
  if (it == f.end()) return std::nullopt;
  return it->second;
}

const std::vector<TonwerkZiel>& TONWERK_VERSTEHEN() {
  static const std::vector<TonwerkZiel> z{
      {"text_aus_bild", "Text aus Bild"}, {"vorlesen", "Vorlesen"}, {"uebersetzt_hoeren", "Übersetzt anhören"}};
  return z;
}

const std::vector<TonwerkZiel>& TONWERK_UMWANDELN() {
  static const std::vector<TonwerkZiel> z{
      {"stille", "Stille rausschneiden"}, {"untertitel", "Untertitel einbrennen"}, {"aufraeumen", "Ton aufräumen"}};
  return z;
}

std::string endung_typ(std::string_view endung) {
  static const auto tabelle = baue_endung_typ();
  const auto it = tabelle.find(std::string(endung));
  return it == tabelle.end() ? std::string() : it->second;
}

bool operator<(const NatuerlichStueck& a, const NatuerlichStueck& b) {
  if (a.art != b.art) return a.art < b.art;
  // Digit runs compare by value without being parsed: the longer run (no
  // leading zeros) is the larger number, equal lengths compare digit by digit.
  if (a.zahl.size() != b.zahl.size()) return a.zahl.size() < b.zahl.size();
  if (a.zahl != b.zahl) return a.zahl < b.zahl;
  return a.text < b.text;
}

NatuerlichSchluessel natuerlich(std::string_view name) {
  NatuerlichSchluessel key;
  const std::u32string s = text::from_utf8(name);
  std::size_t i = 0;
  while (i < s.size()) {
    const bool ziffer = text::is_decimal(s[i]);
    std::size_t j = i;
    while (j < s.size() && text::is_decimal(s[j]) == ziffer) ++j;
    NatuerlichStueck stueck{ziffer ? 0 : 1, {}, {}};
    if (ziffer) {
      for (std::size_t k = i; k < j; ++k) {
        const auto wert = static_cast<char32_t>(u_charDigitValue(static_cast<UChar32>(s[k])));
        if (stueck.zahl.empty() && wert == 0) continue;
        stueck.zahl.push_back(wert);
      }
    } else {
      stueck.text = text::fold(std::u32string_view(s).substr(i, j - i));
    }
    key.push_back(std::move(stueck));
    i = j;
  }
  return key;
}

}  // namespace quorvel::konverter_bruecke::tabellen
