#include "files/abschrift_weiter/darstellung.h"
#include "files/abschrift_weiter/dienst/job.h"
#include "files/abschrift_weiter/speicher.h"

#include <algorithm>

namespace quorvel::abschrift_weiter::dienst {

namespace {

darstellung::Optionen darstellung_fuer(const Json& namen, const Json& bez, const std::string& titel = "") {
  return {.namen = namen, .bez = bez, .titel = titel};
}

}  // namespace

Json Dienst::ergebnis_von(const fs::path& ordner, const std::string& art, const std::string& variante) const {
  const auto e = speicher::lies(ordner, art, variante);
  if (!e) return Json::object();
  Json m = darstellung::oberflaeche(art, variante, *e, darstellung_fuer(speicher::namen_der(ordner), bez()));
  m["veraltet"] = speicher::veraltet(ordner, *e);
  return m;
}

std::string Dienst::klartext_von(const fs::path& ordner, const std::string& art, const std::string& variante) const {
  const auto e = speicher::lies(ordner, art, variante);
  if (!e) return {};
  return darstellung::klartext(art, (*e)["daten"], darstellung_fuer(speicher::namen_der(ordner), bez()));
}

bool Dienst::kopiere(const std::string& text) const {
  if (!o_.zwischenablage) return false;
  try {
    return o_.zwischenablage(text);
  } catch (...) {
    kanal().warning("weiter: Zwischenablage nicht gesetzt");
    return false;
  }
}

bool Dienst::kopieren(const fs::path& ordner, const std::string& art, const std::string& variante) const {
  const std::string text = klartext_von(ordner, art, variante);
  return !text.empty() && kopiere(text);
}

std::string Dienst::exportieren(const fs::path& ordner, const std::string& art, const std::string& variante,
                                const Json& format) const {
  const auto e = speicher::lies(ordner, art, variante);
  std::string f = als_text(format);
  std::transform(f.begin(), f.end(), f.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  f.erase(0, f.find_first_not_of('.') == std::string::npos ? f.size() : f.find_first_not_of('.'));
  const auto& formate = ablaeufe::formate();
  if (!e || std::find(formate.begin(), formate.end(), f) == formate.end()) return {};
  if (f == "srt" && art != "uebersetzt" && art != "sauber") return {};
  try {
    const auto quelle = speicher::quelldatei_der(ordner);
    const std::string titel = speicher::titel_der(ordner);
    const std::string stamm = quelle ? quelle->stem().string() : titel;
    return datei_schreiben(art, variante, (*e)["daten"], f,
                           {.quelle = quelle, .stamm = stamm, .titel = titel, .namen = speicher::namen_der(ordner),
                            .zusatz = "", .ausgabe_ordner = std::nullopt})
        .string();
  } catch (const std::system_error&) {
  } catch (const std::invalid_argument&) {
  }
  kanal().warning("weiter: Export {} nicht gespeichert", art);
  return {};
}

fs::path Dienst::datei_schreiben(const std::string& art, const std::string& variante, const Json& daten,
                                 const std::string& fmt, const DateiOptionen& o) const {
  const Json b = bez();
  const auto d = darstellung_fuer(o.namen, b, o.titel);
  std::string inhalt, endung;
  if (fmt == "srt") {
    inhalt = darstellung::untertitel(art, daten, d);
    endung = ".srt";
  } else if (fmt == "md") {
    inhalt = darstellung::markdown(art, daten, d);
    endung = ".md";
  } else if (fmt == "txt") {
    inhalt = darstellung::klartext(art, daten, d) + "\n";
    endung = ".txt";
  } else {
    throw std::invalid_argument("Format");
  }
  const std::optional<fs::path> quelle = o.ausgabe_ordner ? std::nullopt : o.quelle;
  const std::optional<fs::path> ersatz_ordner = o.ausgabe_ordner ? o.ausgabe_ordner : ersatz();
  const std::string zusatz = o.zusatz.empty() ? darstellung::stamm_fuer(art, variante, b) : o.zusatz;
  return speicher::schreibe_neben(quelle, o.stamm, zusatz, endung, inhalt, ersatz_ordner).first;
}

bool Dienst::haken_setzen(const fs::path& ordner, const Json& index, bool erledigt) const {
  return speicher::haken_setzen(ordner, index, erledigt);
}

std::vector<Json> Dienst::vorhanden(const fs::path& ordner) const { return speicher::vorhanden(ordner); }

}  // namespace quorvel::abschrift_weiter::dienst
