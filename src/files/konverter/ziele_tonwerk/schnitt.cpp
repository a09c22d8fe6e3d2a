#include "files/konverter/ziele_tonwerk/dienste.h"
#include "files/konverter/ziele_tonwerk/werke.h"
#include "files/konverter/ziele_tonwerk/ziele_tonwerk.h"

#include <cmath>

namespace quorvel::konverter::ziele_tonwerk {
namespace {

[[noreturn]] void ende(const char* schluessel, const char* code) {
  throw fehler::KonverterFehler(t(schluessel), "", code);
}

std::optional<double> dauer_von(const erkennung::Erkannt& e) {
  if (e.dauer && *e.dauer != 0) return e.dauer;
  return std::nullopt;
}

// Plans, checks and cuts; answers the ranges as cut.
Bereiche schnitt_ausfuehren(const erkennung::Erkannt& e, const ziele::Optionen& opt, const ziele::Faehigkeiten& f,
                            const fs::path& tmp, Bereiche ent, const std::function<void(double)>& fortschritt,
                            const fehler::Abbruch& abbruch, double von, double bis) {
  const auto p = plan(e, f, opt, false);
  if (!p) ende("tonwerk.m.encoderFehlt", "K-NOCH-NICHT");
  if (p->video) ent = auf_bilder_runden(ent, p->video->fps, dauer_von(e));
  if (ent.empty()) ende("tonwerk.m.nichtsZuSchneiden", "K-NICHTS");
  if (const auto d = dauer_von(e); d && entfernte_summe(ent) >= *d - 0.05) ende("tonwerk.m.allesWeg", "K-ALLES-WEG");
  Transkodiere tk;
  tk.e = &e;
  tk.tmp = tmp;
  tk.container = p->container;
  tk.video = p->video;
  tk.ton = p->ton;
  tk.entfernen = ent;
  tk.uebergang_ms = zahl(extra(opt), "uebergang_ms", UEBERGANG_MS, 0.0, 200.0);
  tk.mit_tags = opt.metadaten_behalten;
  tk.fortschritt = fortschritt;
  tk.abbruch = &abbruch;
  tk.von = von;
  tk.bis = bis;
  dienste()->transkodiere(tk);
  return ent;
}

}  // namespace

std::vector<texte::T> schnitt(const erkennung::Erkannt& e, const ziele::Ziel&, const ziele::Optionen& opt,
                              const ziele::Faehigkeiten& f, const fs::path& tmp,
                              const ausfuehrung::Fortschritt& fortschritt, const fehler::Abbruch& abbruch) {
  const auto x = extra(opt);
  const Bereiche ent = normalisieren(x.contains("entfernen") ? x["entfernen"] : nlohmann::ordered_json::array(),
                                     dauer_von(e));
  const Bereiche cut = schnitt_ausfuehren(e, opt, f, tmp, ent, fortschritt.wert, abbruch, 0.0, 1.0);
  const double vorher = dauer_von(e).value_or(0.0);
  return {t("tonwerk.h.geschnitten", {{"n", static_cast<std::int64_t>(cut.size())},
                                      {"vorher", dauertext(vorher)},
                                      {"nachher", dauertext(neue_dauer(vorher, cut))}})};
}

std::vector<texte::T> stille(const erkennung::Erkannt& e, const ziele::Ziel&, const ziele::Optionen& opt,
                             const ziele::Faehigkeiten& f, const fs::path& tmp,
                             const ausfuehrung::Fortschritt& fortschritt, const fehler::Abbruch& abbruch) {
  const auto x = extra(opt);
  const double ab_s = zahl(x, "ab_s", AB_S, 0.3, 5.0);
  const double behalten_s = zahl(x, "behalten_s", BEHALTEN_S, 0.1, 2.0);
  const auto melde = fortschritt.wert;
  const Analyse a = dienste()->analysiere(e.pfad, dauer_von(e).value_or(0.0), abbruch, [melde](double v) {
    if (melde) melde(0.3 * v);
  });
  if (a.sprache.empty()) ende("tonwerk.m.keineSprache", "K-KEINE-SPRACHE");
  const double dauer = dauer_von(e).value_or(a.dauer);
  const Bereiche ent = pausen_kuerzen(a.sprache, dauer, ab_s, behalten_s);
  if (ent.empty()) ende("tonwerk.m.nichtsZuKuerzen", "K-NICHTS-ZU-KUERZEN");
  const Bereiche cut = schnitt_ausfuehren(e, opt, f, tmp, ent, melde, abbruch, 0.3, 1.0);
  const double weg = entfernte_summe(cut);
  return {t("tonwerk.h.gekuerzt", {{"sek", static_cast<std::int64_t>(std::nearbyint(weg))},
                                   {"vorher", dauertext(dauer)},
                                   {"nachher", dauertext(dauer - weg)}})};
}

}  // namespace quorvel::konverter::ziele_tonwerk
