#include "notes/sprachnotizen/hoeren/lauscher.h"

#include <algorithm>
#include <chrono>

namespace quorvel::sprachnotizen::hoeren {
namespace {

double monoton_s() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

constexpr std::string_view KEIN_MIKROFON = "Kein Mikrofon hört gerade, Diktieren geht nicht";

}  // namespace

Lauscher::Lauscher(const LauschKonfig& konfig, Pruefer& pruefer, std::function<double()> uhr, Rueckrufe rueckrufe)
    : k_(konfig.begrenzt()), pruefer_(pruefer), uhr_(uhr ? std::move(uhr) : monoton_s), r_(std::move(rueckrufe)) {}

void Lauscher::phase_setzen(std::string_view p) {
  phase_ = std::string(p);
  if (r_.bei_phase) r_.bei_phase(phase_);
}

bool Lauscher::echtes_da() const {
  return std::any_of(mikros_.begin(), mikros_.end(), [](const auto& m) { return m->lebt && m->art == ART_MIKROFON; });
}

void Lauscher::block(std::span<const float> s, std::size_t mikro) {
  Mikro& m = mikro_(mikro);
  if (m.stand == OEFFNET && !s.empty()) {
    m.stand = OFFEN;
    m.lebt = true;
  }
  if (s.empty() || !m.lebt) return;
  m.tor.schieben(s);
  m.gesamt += static_cast<std::int64_t>(s.size());
  m.ring.anhaengen(s);
  if (m.teile) m.teile->anhaengen(Audio(s.begin(), s.end()));
  if (zuhoeren_ && !zuhoeren_->spuren.empty() && zuhoeren_->spuren.front() == mikro) {
    zuhoeren_->seit_start += static_cast<std::int64_t>(s.size());
    if (m.tor.spricht()) zuhoeren_->gesprochen_s += static_cast<double>(s.size()) / wav::ABTASTRATE;
  }
}

void Lauscher::takt() {
  fuehrung_aktualisieren();
  antworten_();
  const double jetzt = uhr_();
  if (manuell_wartet_) {
    if (phase_ != LAUSCHT) {
      manuell_wartet_.reset();
    } else if (jetzt - *manuell_wartet_ > MANUELL_WARTE_S) {
      manuell_wartet_.reset();
      if (r_.bei_fehler) r_.bei_fehler(std::string(KEIN_MIKROFON));
    } else if (lebende() > 0) {
      manuell_wartet_.reset();
      zuhoeren_starten(fuehrend_oder_bestes(), 0);
    }
  }
  if (phase_ == HOERT_ZU && zuhoeren_ && zuhoeren_->stopp_vorgemerkt) {
    for (std::size_t i : zuhoeren_->spuren) {
      if (mikros_[i]->lebt && mikros_[i]->tor.spricht()) {
        zuhoeren_->stopp_vorgemerkt = false;
        break;
      }
    }
  }
  if (phase_ == WERTET) {
    if (jetzt - wertet_seit_ > k_.wertet_frist_s) zu_lauscht();
    return;
  }
  if (phase_ == HOERT_ZU && zuhoeren_) {
    const Zuhoeren& z = *zuhoeren_;
    const std::int64_t hoechst = proben(k_.hoechstdauer_s);
    double stille = static_cast<double>(z.seit_start) / wav::ABTASTRATE;
    for (std::size_t i : z.spuren) {
      if (mikros_[i]->lebt) stille = std::min(stille, mikros_[i]->tor.stille_s());
    }
    const double frist =
        z.gesprochen_s < 1.0 ? k_.stille_ende_s * std::max(k_.erste_stille_faktor, 1.0) : k_.stille_ende_s;
    const bool wand = (jetzt - z.gestartet) > k_.hoechstdauer_s + 10;
    if (z.stopp_vorgemerkt && stille >= STOPP_NACHPAUSE_S) {
      aufnahme_beenden_("Quorvel stopp");
    } else if (z.seit_start >= hoechst || wand) {
      aufnahme_beenden_("Höchstdauer erreicht");
    } else if (stille >= frist) {
      aufnahme_beenden_("Stille");
    } else {
      pruefung_anstossen("stopp");
    }
    return;
  }
  if (phase_ == LAUSCHT && k_.weckwort_an && jetzt >= sperre_bis_) pruefung_anstossen("weck");
}

void Lauscher::manuell_starten() {
  if (phase_ != LAUSCHT) return;
  if (mikros_.empty()) mikro_(0);
  if (const auto b = fuehrend_oder_bestes()) {
    manuell_wartet_.reset();
    zuhoeren_starten(b, 0);
  } else if (oeffnende() > 0) {
    manuell_wartet_ = uhr_();
  } else if (r_.bei_fehler) {
    r_.bei_fehler(std::string(KEIN_MIKROFON));
  }
}

void Lauscher::aufnahme_beenden(const std::string& grund) {
  if (phase_ == HOERT_ZU) aufnahme_beenden_(grund);
}

void Lauscher::aufnahme_verwerfen() {
  if (phase_ == HOERT_ZU) zu_lauscht();
}

void Lauscher::auswertung_fertig() {
  if (phase_ == WERTET) zu_lauscht();
}

std::shared_ptr<const Aufnahmeteile> Lauscher::aufnahme_bisher() const {
  if (!zuhoeren_ || zuhoeren_->spuren.empty()) return nullptr;
  return mikros_[zuhoeren_->spuren.front()]->teile;
}

const tor::Sprachtor& Lauscher::tor() { return mikro_(fuehrend_).tor; }
std::int64_t Lauscher::gesamt() { return mikro_(fuehrend_).gesamt; }

double Lauscher::pegel() const {
  if (mikros_.empty()) return 0.0;
  const std::size_t i = zuhoeren_ && !zuhoeren_->spuren.empty() ? zuhoeren_->spuren.front() : fuehrend_;
  if (i >= mikros_.size() || !mikros_[i]->lebt) return 0.0;
  return mikros_[i]->tor.pegel();
}

}  // namespace quorvel::sprachnotizen::hoeren
