#include "files/tonwerk/aufraeumen_lauf.h"

#include "files/konverter/erkennung.h"
#include "files/konverter/fehler.h"
#include "files/tonwerk/audio.h"
#include "files/tonwerk/aufraeumen.h"

#include <cmath>
#include <cstdio>
#include <memory>

namespace quorvel::tonwerk::aufraeumen_lauf {

namespace fehler = konverter::fehler;
using konverter::texte::T;

std::string lufs_text(double lufs) {
  char puffer[64];
  std::snprintf(puffer, sizeof puffer, "%.1f LUFS", lufs);
  std::string s = puffer;
  for (char& c : s)
    if (c == '.') c = ',';
  return s;
}

namespace {

void mal(Proben& y, float g) {
  for (int c = 0; c < y.kanaele(); ++c)
    for (float& v : y.zeile(c)) v *= g;
}

class Lauf {
 public:
  explicit Lauf(const Auftrag& a)
      : a_(a),
        rate_(a.ton.rate),
        kan_(a.ton.kanaele >= 2 ? 2 : 1),
        dauer_(a.e->dauer && *a.e->dauer > 0 ? *a.e->dauer : 0.0) {}

  std::vector<T> los() {
    if (a_.rauschen > 0) pass_a();
    if (a_.spitzen_dbtp) ceiling_ = *a_.spitzen_dbtp - TRUEPEAK_RESERVE_DB;
    if (a_.ziel_lufs) verstaerkung();
    pass_c();
    return hinweise_;
  }

 private:
  Quelle dekodiere(double von, double bis) {
    const auto fort = a_.fortschritt;
    auto teil = [fort, von, bis](double v) {
      if (fort) fort(von + (bis - von) * v);
    };
    if (a_.dekoder) return a_.dekoder(teil);
    audio::StromLeser::Optionen o;
    o.abbruch = a_.abbruch;
    o.fortschritt = teil;
    if (dauer_ > 0) o.dauer = dauer_;
    auto leser = std::make_shared<audio::StromLeser>(a_.e->pfad, rate_, kan_, std::move(o));
    return [leser] { return leser->naechstes(); };
  }

  std::unique_ptr<aufraeumen::Rauschminderer> minderer() const {
    if (!profil_) return nullptr;
    return std::make_unique<aufraeumen::Rauschminderer>(*profil_, kan_, a_.rauschen);
  }

  void pass_a() {
    aufraeumen::ProfilSammler s;
    auto q = dekodiere(0.0, 0.2);
    while (auto stueck = q()) s.gib(*stueck);
    profil_ = s.profil();
    if (!profil_->sicher) hinweise_.push_back(a_.t("tonwerk.h.stilleKaum", {}));
  }

  std::pair<std::optional<double>, double> messe(double gain, bool mit_begrenzer, double von, double bis) {
    auto nr = minderer();
    std::unique_ptr<aufraeumen::Begrenzer> lim;
    if (mit_begrenzer && ceiling_) lim = std::make_unique<aufraeumen::Begrenzer>(kan_, rate_, *ceiling_);
    aufraeumen::LautheitsMesser m(rate_, kan_);
    const auto g = static_cast<float>(std::pow(10.0, gain / 20.0));
    auto q = dekodiere(von, bis);
    while (auto s = q()) {
      Proben y = nr ? nr->gib(*s) : std::move(*s);
      if (gain != 0.0) mal(y, g);
      if (lim) y = lim->gib(y);
      m.gib(y);
    }
    Proben rest = nr ? nr->ende() : Proben(kan_);
    if (gain != 0.0) mal(rest, g);
    if (lim) {
      m.gib(lim->gib(rest));
      m.gib(lim->ende());
    } else {
      m.gib(rest);
    }
    return {m.ergebnis(), m.spitze()};
  }

  void verstaerkung() {
    const double ziel = *a_.ziel_lufs;
    const auto [vorher, spitze_lin] = messe(0.0, false, 0.2, 0.3);
    if (!vorher || spitze_lin <= 0)
      throw fehler::KonverterFehler(a_.t("tonwerk.m.keinTon", {}), "", "K-KEIN-TON");
    gain_db_ = ziel - *vorher;
    if (gain_db_ > MAX_ANHEBUNG_DB) {
      gain_db_ = MAX_ANHEBUNG_DB;
      hinweise_.push_back(a_.t("tonwerk.h.zuLeise", {{"db", static_cast<std::int64_t>(MAX_ANHEBUNG_DB)}}));
    }
    const double spitze_db = 20.0 * std::log10(std::max(spitze_lin, 1e-09));
    double ergebnis = *vorher + gain_db_;
    if (!a_.spitzen_dbtp) {
      gain_db_ = std::min(gain_db_, -0.1 - spitze_db);
      ergebnis = *vorher + gain_db_;
    } else if (spitze_db + gain_db_ > *ceiling_) {
      for (int schritt = 0; schritt < 2; ++schritt) {
        const auto gemessen = messe(gain_db_, true, 0.3 + 0.05 * schritt, 0.35 + 0.05 * schritt).first;
        if (!gemessen) break;
        const double fehler = ziel - *gemessen;
        ergebnis = *gemessen;
        if (std::fabs(fehler) < 0.3) break;
        const double neu = std::min(MAX_ANHEBUNG_DB, gain_db_ + fehler);
        ergebnis = *gemessen + (neu - gain_db_);
        gain_db_ = neu;
      }
    }
    hinweise_.push_back(a_.t("tonwerk.h.lautheit", {{"vorher", lufs_text(*vorher)}, {"nachher", lufs_text(ergebnis)}}));
  }

  void pass_c() {
    std::shared_ptr<aufraeumen::Rauschminderer> nr = minderer();
    std::shared_ptr<aufraeumen::Begrenzer> lim;
    if (ceiling_) lim = std::make_shared<aufraeumen::Begrenzer>(kan_, rate_, *ceiling_);
    const double g = std::pow(10.0, gain_db_ / 20.0);
    const auto gf = static_cast<float>(g);
    const int kan = kan_;
    pipeline::Auftrag p;
    p.e = a_.e;
    p.tmp = a_.tmp;
    p.container = a_.container;
    p.video = a_.video;
    p.ton = a_.ton;
    p.video_kopieren = a_.kopie;
    p.ton_hook = [nr, lim, g, gf](Proben s, std::int64_t) {
      Proben y = nr ? nr->gib(s) : std::move(s);
      if (g != 1.0) mal(y, gf);
      return lim ? lim->gib(y) : y;
    };
    p.ton_ende = [nr, lim, g, gf, kan]() -> std::optional<Proben> {
      Proben y = nr ? nr->ende() : Proben(kan);
      if (g != 1.0) mal(y, gf);
      if (!lim) return y;
      Proben aus = lim->gib(y);
      aus.anhaengen(lim->ende());
      return aus;
    };
    p.mit_tags = a_.mit_tags;
    p.fortschritt = a_.fortschritt;
    p.abbruch = a_.abbruch;
    p.von = 0.4;
    p.bis = 1.0;
    if (a_.transkodiere)
      a_.transkodiere(p);
    else
      pipeline::transkodiere(p);
  }

  const Auftrag& a_;
  int rate_;
  int kan_;
  double dauer_;
  std::optional<aufraeumen::Rauschprofil> profil_;
  std::optional<double> ceiling_;
  double gain_db_ = 0.0;
  std::vector<T> hinweise_;
};

}  // namespace

std::vector<T> rechnen(const Auftrag& a) {
  if (!a.e || !a.t) throw std::invalid_argument("Aufraeumen ohne Quelle oder Saetze");
  Lauf l(a);
  return l.los();
}

}  // namespace quorvel::tonwerk::aufraeumen_lauf
