#include "files/konverter_bruecke/schaetzung.h"

#include <cmath>

#include "files/konverter_bruecke/tabellen.h"

namespace quorvel::konverter_bruecke::schaetzung {
namespace {

using konverter::erkennung::Typ;

bool groesse_gesetzt(const Optionen& opt) { return opt.zielgroesse_mb && *opt.zielgroesse_mb != 0.0; }

}  // namespace

Optionen optionen(std::string_view stufe, double ziel_mb) {
  Optionen o;
  o.qualitaet = stufe == "beste" ? Qualitaet::BESTE : stufe == "klein" ? Qualitaet::KLEINSTE : Qualitaet::AUSGEWOGEN;
  if (std::isfinite(ziel_mb) && ziel_mb > 0) o.zielgroesse_mb = ziel_mb;
  return o;
}

std::string stufen_name(Qualitaet q) {
  switch (q) {
    case Qualitaet::BESTE: return "beste";
    case Qualitaet::KLEINSTE: return "klein";
    case Qualitaet::AUSGEWOGEN: break;
  }
  return "ausgewogen";
}

int ersparnis(const Erkannt& e, const Schaetzung& sch) {
  if (e.groesse == 0) return 0;
  const double p = (1.0 - static_cast<double>(sch.bytes) / static_cast<double>(e.groesse)) * 100.0;
  return static_cast<int>(std::nearbyint(p));
}

bool zu_klein(const Erkannt& e, double ziel_mb) {
  if (ziel_mb < tabellen::MIN_ZIEL_MB) return true;
  double min_bps = 0;
  if (e.typ == Typ::VIDEO) min_bps = 50000;
  if (e.typ == Typ::AUDIO) min_bps = 8000;
  if (min_bps == 0 || !e.dauer || *e.dauer <= 0) return false;
  return ziel_mb * 8000000.0 / *e.dauer < min_bps;
}

std::optional<T> qualitaets_satz(std::string_view stufe, int prozent, std::string_view ziel_id) {
  if (ziel_id == "klein" && std::abs(prozent) < 5) {
    return T("konv.qs.schonKlein", "Die Datei ist schon klein, hier lässt sich kaum etwas sparen.");
  }
  if (stufe == "beste") return T("konv.qs.beste", "Kaum von der Vorlage zu unterscheiden.");
  if (stufe == "ausgewogen") {
    if (prozent >= 25) return T("konv.qs.ausgewogen", "Sieht gleich aus, ist deutlich kleiner. Empfohlen.");
    if (prozent > -5) return T("konv.qs.ausgewogenGleich", "Sieht gleich aus und bleibt etwa so groß.");
    return T("konv.qs.ausgewogenGroesser", "Sieht gleich aus, wird aber größer.");
  }
  if (stufe == "klein") {
    if (prozent >= 25) return T("konv.qs.klein", "So klein wie möglich, etwas weicher.");
    if (prozent > -5) return T("konv.qs.kleinKaum", "Etwas weicher, spart hier aber kaum etwas.");
    return T("konv.qs.kleinGroesser", "Etwas weicher, wird aber trotzdem größer.");
  }
  return std::nullopt;
}

T dauer_aus_sekunden(double sek) {
  if (sek < 60) return T("konv.dauer.unter", "unter einer Minute");
  const auto minuten = static_cast<std::int64_t>(std::nearbyint(sek / 60.0));
  if (minuten == 1) return T("konv.dauer.min1", "etwa 1 Minute");
  if (minuten < 60) return T("konv.dauer.min", "etwa {n} Minuten", {{"n", minuten}});
  const auto stunden = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::nearbyint(static_cast<double>(minuten) / 60.0)));
  if (stunden == 1) return T("konv.dauer.std1", "etwa 1 Stunde");
  return T("konv.dauer.std", "etwa {n} Stunden", {{"n", stunden}});
}

T dauer_text(const Erkannt& e, const Ziel& ziel, Qualitaet stufe) {
  const double d = e.dauer.value_or(0.0);
  double sek = 2.0;
  if (e.typ == Typ::VIDEO && !ziel.nur_ton) {
    const double faktor = ziel.id == "gif" ? 0.3 : ziel.id == "av1" ? 3.0 : ziel.id == "webm" ? 1.5 : 0.6;
    sek = d * faktor * (stufe == Qualitaet::BESTE ? 1.3 : 1.0);
  } else if (e.typ == Typ::VIDEO || e.typ == Typ::AUDIO) {
    sek = d / 30.0;
  }
  return dauer_aus_sekunden(sek);
}

Worte worte(const Erkannt& e, const Ziel& ziel, const Optionen& opt, const Schaetzung& sch, bool gemessen) {
  Worte w;
  const int prozent = ersparnis(e, sch);
  const bool gesetzt = groesse_gesetzt(opt);
  if (!ziel.verfuegbar) w.warnungen.push_back(ziel.grund);
  w.warnungen.push_back(ziel.hinweis);
  w.warnungen.push_back(sch.hinweis);
  if (gesetzt && ziel.zielgroesse_moeglich && zu_klein(e, *opt.zielgroesse_mb)) {
    w.warnungen.emplace_back("konv.m.zielSehrKlein", "Diese Zielgröße ist sehr klein, das Ergebnis wird kaum brauchbar.");
  }
  if (gesetzt && !ziel.zielgroesse_moeglich) {
    w.warnungen.emplace_back("konv.m.keineZielgroesse", "Für dieses Ziel gibt es keine Zielgröße.");
  } else if (gesetzt && e.groesse != 0 && *opt.zielgroesse_mb * 1000000.0 > static_cast<double>(e.groesse)) {
    w.warnungen.emplace_back("konv.m.zielGroesser", "Die Zielgröße ist größer als die Datei jetzt.");
  } else if (prozent < 0 && gemessen) {
    w.warnungen.emplace_back("konv.m.wirdGroesser", "Die neue Datei wird größer als das Original.");
  }
  std::erase_if(w.warnungen, [](const T& t) { return t.empty(); });
  if (gemessen && !gesetzt) {
    if (ziel.qualitaet_moeglich) w.qualitaet = qualitaets_satz(stufen_name(opt.qualitaet), prozent, ziel.id);
    if (prozent <= -5) {
      w.vorab = ziel.id == "klein"
                    ? T("konv.m.kleinGroesserVorab", "Kleiner machen bringt bei dieser Datei nichts, das Ergebnis wird größer.")
                    : T("konv.m.wirdGroesser", "Die neue Datei wird größer als das Original.");
    }
  }
  return w;
}

std::string groesse_wert(const std::string& text) {
  const auto blank = text.find(' ');
  return blank == std::string::npos ? text : text.substr(blank + 1);
}

}  // namespace quorvel::konverter_bruecke::schaetzung
