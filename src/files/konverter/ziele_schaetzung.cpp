#include "files/konverter/ziele.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace quorvel::konverter::ziele {
namespace {

std::int64_t ganz(double x) { return static_cast<std::int64_t>(std::trunc(x)); }

// One decimal, correctly rounded from the stored value, with a comma.
std::string eine_stelle(double x) {
  char puffer[64];
  const auto [ende, fehler] = std::to_chars(puffer, puffer + sizeof puffer, x, std::chars_format::fixed, 1);
  std::string text(puffer, fehler == std::errc() ? ende : puffer);
  std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

int stufe(Qualitaet q) { return q == Qualitaet::BESTE ? 0 : q == Qualitaet::AUSGEWOGEN ? 1 : 2; }

double bild_bpp(std::string_view fmt, Qualitaet q) {
  struct Zeile {
    const char* fmt;
    double w[3];
  };
  static constexpr Zeile T_[] = {{"jpg", {0.5, 0.25, 0.14}},  {"webp", {0.28, 0.14, 0.08}},
                                 {"avif", {0.14, 0.07, 0.045}}, {"gif", {0.7, 0.55, 0.4}},
                                 {"png", {2.2, 2.0, 1.2}}};
  for (const auto& z : T_) {
    if (fmt == z.fmt) return z.w[stufe(q)];
  }
  return T_[0].w[stufe(q)];
}

bool zielgroesse(const Optionen& opt) { return opt.zielgroesse_mb && *opt.zielgroesse_mb != 0; }

Schaetzung bild(const Erkannt& e, const Ziel& ziel, const Optionen& opt, const Faehigkeiten& f, Qualitaet q) {
  double b = e.breite.value_or(0);
  double h = e.hoehe.value_or(0);
  const std::string fmt = ziel.id == "klein" ? kleiner_ziel(e, f).format : ziel.id;
  std::optional<double> grenze;
  if (q == Qualitaet::KLEINSTE) grenze = 2560;
  if (opt.max_breite) grenze = grenze ? std::min<double>(*grenze, *opt.max_breite) : *opt.max_breite;
  const double laenger = std::max(b, h);
  if (grenze && laenger > *grenze) {
    const double faktor = *grenze / laenger;
    b = static_cast<double>(ganz(b * faktor));
    h = static_cast<double>(ganz(h * faktor));
  }
  const double px = b * h;
  if (fmt == "ico") {
    double summe = 0;
    for (int s : {16, 32, 48, 64, 128, 256}) summe += s * s * 4;
    return schaetzung(summe + 400, true);
  }
  if (fmt == "pdf") return schaetzung(px * bild_bpp("jpg", q) + 2000, false, 1.5);
  if (fmt == "png" && e.format == "png") {
    return schaetzung(static_cast<double>(e.groesse) * (q == Qualitaet::KLEINSTE ? 0.7 : 1.0), false, 1.4);
  }
  return schaetzung(px * bild_bpp(fmt, q), false, 1.5);
}

}  // namespace

std::string mb_text(double b) {
  if (b >= 1000000) return eine_stelle(b / 1000000) + " MB";
  if (b >= 10000) return std::to_string(ganz(b / 1000)) + " KB";
  if (b >= 1000) return eine_stelle(b / 1000) + " KB";
  return std::to_string(std::max<std::int64_t>(1, ganz(b))) + " B";
}

Schaetzung schaetzung(double b, bool genau, double spanne) {
  Schaetzung s;
  s.bytes = std::max<std::int64_t>(1, ganz(b));
  const double x = static_cast<double>(s.bytes);
  s.genau = genau;
  s.niedrig = genau ? ganz(x * 0.95) : ganz(x / spanne);
  s.hoch = genau ? ganz(x * 1.05) : ganz(x * spanne);
  s.text = (genau ? "etwa " : "ca. ") + mb_text(x);
  return s;
}

T zielgroesse_hinweis(const Erkannt& e, const Ziel& ziel, const Optionen& opt, const std::optional<Faehigkeiten>& f) {
  if (!zielgroesse(opt) || !ziel.zielgroesse_moeglich || ziel.ausgabe_typ != Typ::AUDIO || !e.dauer || *e.dauer == 0) {
    return {};
  }
  const TonPlan plan = ton_plan(e, ziel, opt, f ? *f : faehigkeiten());
  if (!plan.bit_rate) return {};
  const double groesse = static_cast<double>(*plan.bit_rate) * *e.dauer / 8 * CONTAINER_AUFSCHLAG;
  if (groesse <= *opt.zielgroesse_mb * 1000000 * 1.05) return {};
  return T("konv.h.tonUntergrenze",
           "So klein geht dieses Format bei dieser Länge nicht. Die Datei wird etwa {groesse} groß.",
           {{"groesse", mb_text(groesse)}});
}

Schaetzung schaetze(const Erkannt& e, const Ziel& ziel, const Optionen& opt, const std::optional<Faehigkeiten>& f_opt) {
  const Faehigkeiten f = f_opt ? *f_opt : faehigkeiten();
  const Qualitaet q = wirksame_qualitaet(ziel, opt);
  const double dauer = e.dauer && *e.dauer != 0 ? *e.dauer : 0.0;
  if (zielgroesse(opt) && ziel.zielgroesse_moeglich) {
    const T hinweis = zielgroesse_hinweis(e, ziel, opt, f);
    if (!hinweis.empty()) {
      const TonPlan plan = ton_plan(e, ziel, opt, f);
      Schaetzung s = schaetzung(static_cast<double>(*plan.bit_rate) * dauer / 8 * CONTAINER_AUFSCHLAG, true);
      s.hinweis = hinweis;
      return s;
    }
    return schaetzung(*opt.zielgroesse_mb * 1000000 * 0.97, true);
  }
  if ((e.typ == Typ::VIDEO || e.typ == Typ::AUDIO) && ziel.ausgabe_typ == Typ::VIDEO) {
    const VideoPlan p = video_plan(e, ziel, opt, f);
    const double bps = p.bit_rate ? static_cast<double>(*p.bit_rate) : BPP(p.codec, q) * p.breite * p.hoehe * p.fps;
    return schaetzung((bps + static_cast<double>(p.audio_bps)) * dauer / 8 * CONTAINER_AUFSCHLAG,
                      p.bit_rate && !p.crf, 1.5);
  }
  if (ziel.ausgabe_typ == Typ::AUDIO) {
    const TonPlan p = ton_plan(e, ziel, opt, f);
    if (p.bit_rate) return schaetzung(static_cast<double>(*p.bit_rate) * dauer / 8 * CONTAINER_AUFSCHLAG, true);
    const double roh = static_cast<double>(p.abtastrate) * p.kanaele * 2 * dauer;
    if (p.codec == "pcm_s16le") return schaetzung(roh, true);
    return schaetzung(roh * 0.55, false, 1.5);
  }
  if (e.typ == Typ::VIDEO && ziel.id == "gif") {
    const GifMasse g = gif_masse(e, q);
    return schaetzung(std::min<double>(dauer, GIF_MAX_SEKUNDEN) * g.fps * g.breite * g.hoehe * 0.35, false, 2.5);
  }
  if (e.typ == Typ::BILD) return bild(e, ziel, opt, f, q);
  return schaetzung(static_cast<double>(e.groesse) * (ziel.id == "docx" ? 0.6 : 1.0) + 1500, false, 2.0);
}

std::vector<std::pair<std::string, Schaetzung>> schaetze_stufen(const Erkannt& e, const Ziel& ziel, const Optionen& opt,
                                                                const std::optional<Faehigkeiten>& f_opt) {
  if (!ziel.qualitaet_moeglich || ziel.gruppe != "umwandeln" || zielgroesse(opt)) return {};
  const Faehigkeiten f = f_opt ? *f_opt : faehigkeiten();
  std::vector<std::pair<std::string, Schaetzung>> aus;
  for (const auto& [wort, q] : {std::pair{"beste", Qualitaet::BESTE}, std::pair{"ausgewogen", Qualitaet::AUSGEWOGEN},
                                std::pair{"klein", Qualitaet::KLEINSTE}}) {
    Optionen o = opt;
    o.qualitaet = q;
    aus.emplace_back(wort, schaetze(e, ziel, o, f));
  }
  return aus;
}

}  // namespace quorvel::konverter::ziele
