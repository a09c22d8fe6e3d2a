#include "files/konverter/medien/medien.h"
#include "files/konverter/medien/transkodieren.h"
#include "files/konverter/medien/wachen.h"

namespace quorvel::konverter::medien {

std::vector<texte::T> ton_umwandeln(const erkennung::Erkannt& e, const ziele::Ziel& ziel, const ziele::Optionen& opt,
                                    const ziele::Faehigkeiten& f, const std::filesystem::path& tmp,
                                    const ausfuehrung::Fortschritt& fortschritt, const fehler::Abbruch& abbruch,
                                    std::optional<double> von, std::optional<double> laenge) {
  // Planned before the sound check, so a planning error comes first.
  const ziele::TonPlan plan = ziele::ton_plan(e, ziel, opt, f);
  if (!e.hat_ton)
    throw fehler::KonverterFehler(texte::T("konv.m.keinTon", "In der Datei ist kein Ton zu finden."), "",
                                  "K-KEIN-TON");
  Transkodierung t;
  t.e = &e;
  t.tmp = tmp;
  t.container = plan.container;
  t.ton_codec = plan.codec;
  t.ton_rate = plan.abtastrate;
  t.ton_kanaele = plan.kanaele;
  t.ton_bps = plan.bit_rate;
  t.mit_tags = opt.metadaten_behalten;
  t.fortschritt = fortschritt.wert;
  t.abbruch = &abbruch;
  t.von = von.value_or(0.0);
  t.laenge = laenge;
  const double erreicht = transkodieren(t);
  if (ist_zu_kurz(e.dauer, erreicht, laenge) && t.von <= 0) return {hinweis_kuerzer(*e.dauer, erreicht)};
  return {};
}

}  // namespace quorvel::konverter::medien
