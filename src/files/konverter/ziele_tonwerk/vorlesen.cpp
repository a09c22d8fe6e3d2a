#include "files/konverter/ziele_tonwerk/dienste.h"
#include "files/konverter/ziele_tonwerk/werke.h"
#include "files/konverter/ziele_tonwerk/ziele_tonwerk.h"

#include <algorithm>
#include <cctype>

namespace quorvel::konverter::ziele_tonwerk {
namespace {

// Counts the blocks that carry sound: the pauses between parts are silence,
// and a file of pauses alone holds no speech.
class Gehoert final : public Sprachstrom {
 public:
  explicit Gehoert(std::unique_ptr<Sprachstrom> s) : s_(std::move(s)) {}
  std::optional<std::vector<float>> naechstes() override {
    auto b = s_->naechstes();
    if (b && std::any_of(b->begin(), b->end(), [](float x) { return x != 0.0F; })) ++mit_ton;
    return b;
  }
  std::size_t mit_ton = 0;

 private:
  std::unique_ptr<Sprachstrom> s_;
};

// Writes the speech; "K-KEIN-TEXT" when the voice gave nothing but silence.
void sprache_schreiben(const fs::path& tmp, std::unique_ptr<Sprachstrom> strom, const std::string& format,
                       const fehler::Abbruch& abbruch);

using J = nlohmann::ordered_json;

[[noreturn]] void ende(const char* schluessel, const char* code, texte::Werte w = {}) {
  throw fehler::KonverterFehler(t(schluessel, std::move(w)), "", code);
}

// The option as text; `standard` when absent, not text or empty.
std::string text_option(const J& x, const char* schluessel, const char* standard) {
  if (!x.contains(schluessel) || !x[schluessel].is_string() || x[schluessel].get<std::string>().empty())
    return standard;
  return x[schluessel].get<std::string>();
}

std::string klein(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string getrimmt(const std::string& s) {
  const auto a = s.find_first_not_of(" \t\r\n");
  return a == std::string::npos ? std::string() : s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

std::vector<Teil> teile_aus_quelle(const erkennung::Erkannt& e, const J& x, const std::function<void(double)>& f,
                                   const fehler::Abbruch& abbruch) {
  if (e.typ == erkennung::Typ::AUDIO || e.typ == erkennung::Typ::VIDEO) {
    const auto hook = TRANSKRIBIERE();
    if (!hook) ende("tonwerk.m.abschriftFehlt", "K-KEINE-ABSCHRIFT");
    const std::string von = text_option(x, "von", "auto");
    const std::string text = (*hook)(e.pfad, von == "auto" ? std::nullopt : std::optional(von), abbruch,
                                     [f](double v) {
                                       if (f) f(0.25 * v);
                                     });
    std::vector<Teil> teile;
    for (auto& a : absaetze(text)) teile.push_back({"absatz", std::move(a)});
    return teile;
  }
  return dienste()->dokument_teile(e.pfad, e.format, abbruch);
}

std::vector<Teil> pruefe_dokument(const std::vector<Teil>& teile, const erkennung::Erkannt& e) {
  auto sprech = sprechbar(teile);
  std::size_t n = 0;
  for (const auto& t : sprech) n += zeichen(t.text);
  if (sprech.empty() || n < MIN_ZEICHEN)
    ende(e.format == "pdf" ? "tonwerk.m.pdfNurBild" : "tonwerk.m.keinDokText", "K-KEIN-TEXT");
  if (n > MAX_ZEICHEN) ende("tonwerk.m.zuLang", "K-ZU-LANG");
  return sprech;
}

std::string probe(const std::vector<Teil>& teile) {
  std::string s;
  for (std::size_t i = 0; i < teile.size() && i < 30; ++i) s += (i ? " " : "") + teile[i].text;
  return s;
}

// The first `n` code points of UTF-8 text.
std::string anfang(const std::string& s, std::size_t n) {
  std::size_t i = 0, zahl = 0;
  while (i < s.size()) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && zahl++ == n) break;
    ++i;
  }
  return s.substr(0, i);
}

std::pair<std::string, std::string> stimme_und_sprache(const J& x, const std::string& text,
                                                       const std::optional<std::string>& nach) {
  std::string stimme = klein(getrimmt(text_option(x, "stimme", "auto")));
  if (stimme == "auto") stimme = "leo";
  if (std::find(STIMMEN().begin(), STIMMEN().end(), stimme) == STIMMEN().end())
    ende("tonwerk.m.stimmeUnbekannt", "K-STIMME");
  std::string sprache = nach && !nach->empty() ? *nach : klein(getrimmt(text_option(x, "sprache", "auto")));
  if (sprache == "auto") sprache = sprache_erkennen(anfang(text, 4000), "de");
  if (std::find(SPRACHEN().begin(), SPRACHEN().end(), sprache) == SPRACHEN().end())
    ende("tonwerk.m.spracheUnbekannt", "K-SPRACHE");
  return {stimme, sprache};
}

std::string format_aus(const ziele::Ziel& z) {
  std::string f = z.endung;
  f.erase(0, f.find_first_not_of('.'));
  return f;
}

std::function<void(double)> band(const ausfuehrung::Fortschritt& f, double von, double breite) {
  return [w = f.wert, von, breite](double v) {
    if (w) w(von + breite * v);
  };
}

void sprache_schreiben(const fs::path& tmp, std::unique_ptr<Sprachstrom> strom, const std::string& format,
                       const fehler::Abbruch& abbruch) {
  Gehoert gehoert(std::move(strom));
  schreibe_strom(tmp, gehoert, RATE, format, abbruch);
  if (gehoert.mit_ton == 0) ende("tonwerk.m.keinDokText", "K-KEIN-TEXT");
}

}  // namespace

std::vector<texte::T> vorlesen(const erkennung::Erkannt& e, const ziele::Ziel& z, const ziele::Optionen& opt,
                               const ziele::Faehigkeiten&, const fs::path& tmp,
                               const ausfuehrung::Fortschritt& fortschritt, const fehler::Abbruch& abbruch) {
  const J x = extra(opt);
  const auto d = dienste();
  const auto teile = pruefe_dokument(d->dokument_teile(e.pfad, e.format, abbruch), e);
  const auto [stimme, sprache] = stimme_und_sprache(x, probe(teile), std::nullopt);
  const double pause = zahl(x, "kapitelpause_s", KAPITELPAUSE_S, 0.0, 5.0);
  const auto sprecher = d->baue_sprecher();
  if (fortschritt.wert) fortschritt.wert(0.02);
  sprache_schreiben(tmp, sprich_teile(teile, sprecher, stimme, sprache, pause, abbruch, band(fortschritt, 0.02, 0.97)),
                    format_aus(z), abbruch);
  return {t("tonwerk.h.sprache", {{"sprache", sprache}})};
}

std::vector<texte::T> uebersetzt_hoeren(const erkennung::Erkannt& e, const ziele::Ziel& z, const ziele::Optionen& opt,
                                        const ziele::Faehigkeiten&, const fs::path& tmp,
                                        const ausfuehrung::Fortschritt& fortschritt, const fehler::Abbruch& abbruch) {
  const J x = extra(opt);
  const auto d = dienste();
  const auto teile = pruefe_dokument(teile_aus_quelle(e, x, fortschritt.wert, abbruch), e);
  const std::string muster = probe(teile);
  std::string von = klein(text_option(x, "von", "auto"));
  // For a recording "von" only hinted the transcription: the transcript says what it is.
  if (von == "auto" || e.typ == erkennung::Typ::AUDIO || e.typ == erkennung::Typ::VIDEO)
    von = sprache_erkennen(muster, "de");
  const std::string nach = klein(text_option(x, "nach", "en"));
  if (von == nach) ende("tonwerk.m.schonSprache", "K-SCHON-SPRACHE");
  const auto [stimme, sprache] = stimme_und_sprache(x, muster, nach);
  const auto uebersetzer = d->baue_uebersetzer();
  if (!uebersetzer->vorhanden(von, nach)) ende("tonwerk.m.paarFehlt", "K-PAAR", {{"von", von}, {"nach", nach}});
  const auto uebersetzt = uebersetze_teile(teile, von, nach, *uebersetzer, abbruch, band(fortschritt, 0.25, 0.25));
  const auto sprecher = d->baue_sprecher();
  sprache_schreiben(tmp,
                    sprich_teile(uebersetzt, sprecher, stimme, sprache, KAPITELPAUSE_S, abbruch,
                                 band(fortschritt, 0.5, 0.49)),
                    format_aus(z), abbruch);
  return {t("tonwerk.h.uebersetzt", {{"von", von}, {"nach", nach}})};
}

}  // namespace quorvel::konverter::ziele_tonwerk
