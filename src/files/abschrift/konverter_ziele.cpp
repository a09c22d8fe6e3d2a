#include "files/abschrift/konverter_ziele.h"

#include "core/logging.h"
#include "files/abschrift/dienst.h"
#include "files/abschrift/export.h"
#include "files/abschrift/lauf/lauf.h"
#include "files/abschrift/saetze.h"
#include "files/konverter/ziele_tonwerk/ziele_tonwerk.h"

#include <algorithm>

namespace quorvel::abschrift::konverter_ziele {

namespace {

using konverter::texte::T;
namespace tw = konverter::ziele_tonwerk;

// One plain function, so that unbinding can tell its own hook from another's.
std::string tonwerk_text(const std::filesystem::path& pfad, const std::optional<std::string>& sprache,
                         const konverter::fehler::Abbruch& abbruch, const std::function<void(double)>& wert) {
  konverter::ausfuehrung::Fortschritt f;
  f.wert = wert;
  return saetze::text_fuer_datei(pfad, sprache, abbruch, f);
}
using TonwerkText = decltype(&tonwerk_text);

void tonwerk_anbinden() noexcept {
  try {
    tw::transkribiere_setzen(tw::Transkribiere(&tonwerk_text));
    (void)tw::registriere_verstehen();
  } catch (const std::exception&) {
    logging::get("quorvel.abschrift").error("Tonwerk-Ziele nicht an die Abschrift angebunden");
  }
}

}  // namespace

konverter::ausfuehrung::Fortschritt teil(const konverter::ausfuehrung::Fortschritt& melde, double faktor) {
  konverter::ausfuehrung::Fortschritt f;
  if (melde.wert) f.wert = [w = melde.wert, faktor](double x) { w(std::min(faktor, x * faktor)); };
  f.phase = melde.phase;
  return f;
}

kv::Pruefung pruefe(const konverter::erkennung::Erkannt& e) {
  if (e.typ == konverter::erkennung::Typ::VIDEO && !e.hat_ton) {
    return {false, T("abschrift.m.videoOhneTon", "In diesem Video ist kein Ton."), {}};
  }
  const auto [ok, grund] = dienst::dienst().pruefe_bereit();
  return {ok, grund, {}};
}

kv::VerstehenErgebnis fuehre_aus(const kv::VerstehenAuftrag& auftrag, const konverter::ausfuehrung::Fortschritt& melde,
                                 const konverter::fehler::Abbruch& abbruch, const std::string& format) {
  const dienst::Dienst& d = dienst::dienst();
  const auto quellen = auftrag.alle_quellen();
  const bool verlauf = auftrag.extra.is_object() && auftrag.extra.contains("verlauf") &&
                       auftrag.extra["verlauf"] == true && quellen.size() > 1;
  const auto a = d.anbieter();
  const std::filesystem::path basis = d.sitzungen_ordner();
  const std::string besitzer = a->besitzer ? a->besitzer() : std::string();
  lauf::Optionen o;
  if (!a->weg) throw std::runtime_error("kein Erkennungsweg");
  o.weg = a->weg();
  o.verlauf = verlauf;
  o.grafikkarte = a->grafikkarte && a->grafikkarte();
  if (a->nachbearbeite) o.nachbearbeite = a->nachbearbeite();
  o.tempo_datei = a->tempo_datei;
  o.melde = teil(melde, ABSCHRIFT);
  o.abbruch = abbruch;
  const lauf::AbschriftErgebnis r = lauf::schreibe_ab(quellen, basis, besitzer, o);
  abbruch.pruefen();
  d.melde_fertig(r.kennung);
  export_::ExportOptionen eo;
  eo.ziel_ordner = auftrag.ausgabe_ordner;
  const export_::Exportiert e = export_::exportiere(r.ordner, format, eo);
  kv::VerstehenErgebnis erg;
  erg.ausgaben = {e.pfad};
  erg.sitzung_id = r.kennung;
  erg.hinweise = r.hinweise;
  if (e.ausgewichen) {
    erg.hinweise.emplace_back("abschrift.h.ersatzordner",
                              "Neben der Datei durfte nichts gespeichert werden, die Datei liegt deshalb in {ordner}.",
                              nutzersatz::Werte{{"ordner", e.pfad.parent_path().string()}});
  }
  if (r.schon_fertig) {
    erg.hinweise.emplace_back("abschrift.h.schonFertig",
                              "Diese Datei war schon abgeschrieben, der Text ist derselbe geblieben.");
  }
  return erg;
}

void registriere_alle() {
  for (const Zeile& z : ZIELE) {
    kv::VerstehenZiel ziel;
    ziel.id = z.id;
    ziel.name = T(z.name_key, z.name);
    ziel.endung = z.endung;
    ziel.typen = {konverter::erkennung::Typ::AUDIO, konverter::erkennung::Typ::VIDEO};
    ziel.ausfuehren = [format = std::string(z.format)](const kv::VerstehenAuftrag& a,
                                                      const konverter::ausfuehrung::Fortschritt& m,
                                                      const konverter::fehler::Abbruch& b) {
      return std::optional<kv::VerstehenErgebnis>(fuehre_aus(a, m, b, format));
    };
    ziel.pruefe = pruefe;
    ziel.ordnung = z.ordnung;
    kv::registriere(std::move(ziel));
  }
  tonwerk_anbinden();
}

void entferne_alle() {
  for (const Zeile& z : ZIELE) kv::entferne(z.id);
  try {
    for (const auto& id : tw::VERSTEHEN()) kv::entferne(id);
    const auto jetzt = tw::TRANSKRIBIERE();
    const auto* eigen = jetzt ? jetzt->target<TonwerkText>() : nullptr;
    if (eigen && *eigen == &tonwerk_text) tw::transkribiere_setzen(std::nullopt);
  } catch (const std::exception&) {
    logging::get("quorvel.abschrift").error("Tonwerk-Ziele nicht abgemeldet");
  }
}

}  // namespace quorvel::abschrift::konverter_ziele
