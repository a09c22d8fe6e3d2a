#include "files/konverter/ausfuehrung.h"

#include "core/zufall.h"
#include "files/konverter/ausgabe.h"
#include "files/konverter/ziele_tonwerk/ziele_tonwerk.h"
#include "files/konverter/ziele_verstehen.h"

#include <chrono>
#include <cmath>

namespace quorvel::konverter::ausfuehrung {
namespace fs = std::filesystem;
using erkennung::Typ;
using fehler::KonverterFehler;
using texte::T;

namespace {

bool groesser_normal(const std::string& id) {
  for (const char* n : {"tif", "tiff", "ico", "wav", "png", "gif", "pdf", "bmp", "flac"}) {
    if (id == n) return true;
  }
  return false;
}

// Works from the document and table converters, which write in one piece.
arbeiter::Arbeiter in_einem_stueck(const arbeiter::Umwandler& u) {
  return [u](const erkennung::Erkannt& e, const ziele::Ziel& ziel, const ziele::Optionen&, const ziele::Faehigkeiten&,
             const fs::path& teil, const Fortschritt& melde, const fehler::Abbruch&) {
    if (melde) melde.wert(0.1);
    return arbeiter::oder_noch_nicht(u)(e.format, ziel.id, e.pfad, teil);
  };
}

// "klein", or a wished size below the source's, must give a smaller file.
void groesse_pruefen(const erkennung::Erkannt& e, const ziele::Ziel& ziel, const ziele::Optionen& opt,
                     const fs::path& teil) {
  const bool kleiner = ziel.id == "klein" || (ziele::zielgroesse_gesetzt(opt) && ziel.zielgroesse_moeglich && e.groesse != 0 &&
                                               *opt.zielgroesse_mb * 1e6 < static_cast<double>(e.groesse));
  if (!kleiner || e.groesse == 0) return;
  if (fs::file_size(teil) >= e.groesse) {
    throw KonverterFehler(T("konv.m.schonKlein", "Die Datei ist schon so klein wie möglich. Es wurde nichts "
                                                 "gespeichert, das Original bleibt wie es ist."),
                          "", "K-SCHON-KLEIN");
  }
}

void groessen_hinweise(const erkennung::Erkannt& e, const ziele::Ziel& ziel, const ziele::Optionen& opt,
                       std::uint64_t nachher, std::vector<T>& hinweise) {
  const bool medien = e.typ == Typ::VIDEO || e.typ == Typ::AUDIO || e.typ == Typ::BILD;
  if (medien && e.groesse != 0 && nachher > e.groesse && !groesser_normal(ziel.id)) {
    const double prozent = (static_cast<double>(nachher) / static_cast<double>(e.groesse) - 1.0) * 100.0;
    hinweise.push_back(T("konv.h.groesserAlsOriginal",
                         "Die neue Datei ist größer als das Original ({prozent} % größer). Das kann bei diesem "
                         "Formatwechsel passieren; zum Sparen wähle „Kleiner machen“.",
                         {{"prozent", static_cast<std::int64_t>(std::nearbyint(prozent))}}));
  }
  if ((e.typ == Typ::AUDIO || ziel.nur_ton) && ziele::zielgroesse_gesetzt(opt) && ziel.zielgroesse_moeglich &&
      static_cast<double>(nachher) > *opt.zielgroesse_mb * 1e6 * 1.05) {
    hinweise.push_back(T("konv.h.groesserGewuenscht", "Die Datei ist etwas größer geworden als gewünscht."));
  }
}

Ergebnis verstehen(const Auftrag& a, const erkennung::Erkannt& e, Melder& melder, const fehler::Abbruch& abbruch,
                   double start) {
  ziele_verstehen::VerstehenAuftrag va;
  va.quelle = a.quelle;
  va.ziel_id = a.ziel_id;
  va.erkannt = e;
  va.quellen = a.quellen;
  va.extra = a.extra;
  va.ausgabe_ordner = a.ausgabe_ordner;
  va.auftrag_id = a.id;
  abbruch.pruefen();
  melder(0.0);
  const auto ve = ziele_verstehen::ausfuehren(a.ziel_id, va, melder.als_fortschritt(), abbruch);
  abbruch.pruefen();
  melder(1.0);
  Ergebnis r;
  r.quelle = a.quelle;
  r.ausgaben = ve.ausgaben;
  r.ausgabe = r.ausgaben.empty() ? a.quelle : r.ausgaben.front();
  r.groesse_vorher = e.groesse;
  std::error_code ec;
  const auto g = fs::file_size(r.ausgabe, ec);
  r.groesse_nachher = ec ? 0 : g;
  r.sekunden = monoton() - start;
  r.hinweise = ve.hinweise;
  r.sitzung_id = ve.sitzung_id;
  r.gruppe = std::string(ziele_verstehen::VERSTEHEN);
  return r;
}

Ergebnis ablauf(const Auftrag& a, Melder& melder, const fehler::Abbruch& abbruch, const ziele::Faehigkeiten& f,
                double start) {
  const erkennung::Erkannt e = erkennung::erkenne(a.quelle);
  const ziele::Passung passung = ziele::pruefe_passung(e, a.ziel_id, f);
  std::optional<ziele::Ziel> gefunden = ziele::ziel_finden(e, a.ziel_id, f);
  if (!gefunden || !gefunden->verfuegbar) {
    throw KonverterFehler(passung.grund.empty() ? T("konv.m.passtNicht", "Dieses Ziel passt nicht zu dieser Datei.")
                                                : passung.grund,
                          "", "K-ZIEL");
  }
  const ziele::Ziel ziel = ziele_tonwerk::angepasst(*gefunden, e, a.optionen, f);
  if (ziel.gruppe == ziele_verstehen::VERSTEHEN && !ziele_tonwerk::ist_tonwerk(ziel.id)) {
    return verstehen(a, e, melder, abbruch, start);
  }
  const arbeiter::Arbeiter worker = arbeiter_fuer(e, ziel);
  abbruch.pruefen();
  melder(0.0);
  ausgabe::Ausgabe aus(a.quelle, ziel.endung, a.ausgabe_ordner.value_or(fs::path()), a.namensart);
  std::vector<T> hinweise;
  aus.mit([&] {
    hinweise = worker(e, ziel, a.optionen, f, *aus.teil(), melder.als_fortschritt(), abbruch);
    abbruch.pruefen();
    groesse_pruefen(e, ziel, a.optionen, *aus.teil());
  });
  const std::uint64_t nachher = fs::file_size(*aus.endgueltig());
  groessen_hinweise(e, ziel, a.optionen, nachher, hinweise);
  melder(1.0);
  Ergebnis r;
  r.quelle = a.quelle;
  r.ausgabe = *aus.endgueltig();
  r.groesse_vorher = e.groesse;
  r.groesse_nachher = nachher;
  r.sekunden = monoton() - start;
  r.hinweise = hinweise;
  return r;
}

}  // namespace

Auftrag::Auftrag(fs::path quelle_, std::string ziel_id_)
    : quelle(std::move(quelle_)), ziel_id(std::move(ziel_id_)), id(zufall::uuid4_hex().substr(0, 12)) {}

arbeiter::Arbeiter arbeiter_fuer(const erkennung::Erkannt& e, const ziele::Ziel& ziel) {
  if (auto w = ziele_tonwerk::arbeiter(ziel.id)) return *w;
  const auto t = arbeiter::tabelle();
  switch (e.typ) {
    case Typ::VIDEO:
      if (ziel.id == "gif") return arbeiter::ganz(t->gif_umwandeln);
      if (ziel.nur_ton) return arbeiter::ganz(t->ton_umwandeln);
      return arbeiter::ganz(t->video_umwandeln);
    case Typ::AUDIO: return arbeiter::ganz(t->ton_umwandeln);
    case Typ::BILD: return arbeiter::oder_noch_nicht(t->bild_umwandeln);
    case Typ::DOKUMENT: return in_einem_stueck(t->dokumente);
    case Typ::TABELLE: return in_einem_stueck(t->tabellen);
    case Typ::UNBEKANNT: break;
  }
  throw KonverterFehler(T("konv.m.artUnbekannt", "Diese Dateiart kennt Quorvel nicht."), "", "K-UNBEKANNT-ART");
}

Ergebnis umwandeln(const Auftrag& auftrag, const Fortschritt& fortschritt, const std::optional<fehler::Abbruch>& abbruch,
                   const std::optional<ziele::Faehigkeiten>& f) {
  const fehler::Abbruch token = abbruch.value_or(fehler::Abbruch());
  Melder melder(fortschritt);
  const ziele::Faehigkeiten faehig = f ? *f : ziele::faehigkeiten();
  const double start = monoton();
  try {
    return ablauf(auftrag, melder, token, faehig, start);
  } catch (const fehler::KonverterAbbruch&) {
    throw;
  } catch (const KonverterFehler&) {
    throw;
  } catch (...) {
    throw fehler::aus_ausnahme(std::current_exception());
  }
}

}  // namespace quorvel::konverter::ausfuehrung
