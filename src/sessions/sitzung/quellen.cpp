#include "sessions/sitzung/quellen.h"

#include <algorithm>

#include "core/ausnahme_text.h"
#include "core/logging.h"
#include "sessions/sitzung/spur.h"

namespace quorvel::sitzung {
namespace {

logging::Channel& log() { return logging::get("sitzung"); }

// Stands in for a source whose restart failed: it reads as dead, so the
// watch keeps trying the real one.
class TotQuelle : public Quelle {
 public:
  void start() override {}
  void stop() override {}
  std::optional<bool> laeuft() const override { return false; }
};

}  // namespace

QuelleFehler::QuelleFehler(std::string spur_, std::exception_ptr ursache_)
    : std::runtime_error(spur_ + ": " + core::ausnahme_text(ursache_)), spur(std::move(spur_)), ursache(std::move(ursache_)) {}

Quellen::Quellen(std::vector<Spur*> spuren, QuellenUmgebung umgebung)
    : spuren_(std::move(spuren)), u_(std::move(umgebung)) {
  if (!u_.jetzt || !u_.monoton_s) throw std::invalid_argument("sources without a clock");
}

Quellen::~Quellen() { stoppen(false); }

bool Quellen::hat_quelle(const std::string& name) const {
  return std::any_of(quellen_.begin(), quellen_.end(), [&](const Eintrag& e) { return e.spur->name() == name; });
}

std::unique_ptr<Quelle> Quellen::mache(Spur& spur, std::int64_t anfang) {
  const auto f = u_.fabriken.find(spur.name());
  if (f == u_.fabriken.end() || !f->second) throw std::logic_error("no source for this track");
  const int k = spur.kanaele();
  auto q = f->second([&spur, k](std::span<const float> b) { spur.nimm(b, k); }, anfang);
  if (!q) throw std::logic_error("the factory made no source");
  q->start();
  return q;
}

void Quellen::starten() {
  anfang_ = u_.jetzt();
  for (Spur* s : spuren_) {
    try {
      auto q = mache(*s, anfang_);
      geraete_[s->name()] = q->geraet_name();
      quellen_.push_back(Eintrag{s, std::move(q)});
    } catch (...) {
      const auto ursache = std::current_exception();
      stoppen(vorher_ != 0);
      throw QuelleFehler(s->name(), ursache);
    }
  }
}

void Quellen::stoppen(bool ausgleichen) noexcept {
  for (auto& e : quellen_) {
    try {
      e.quelle->stop();
    } catch (...) {
      log().error("Quelle liess sich nicht stoppen: {}", core::ausnahme_text(std::current_exception()));
    }
  }
  quellen_.clear();
  if (!ausgleichen || spuren_.empty()) return;
  try {
    std::int64_t ziel = 0;
    for (const Spur* s : spuren_) ziel = std::max(ziel, s->gesamt());
    for (Spur* s : spuren_) s->stille(ziel - s->gesamt());
    vorher_ = ziel;
  } catch (...) {
    // Out of memory for the silence: the tracks stay as they are.
    log().error("Spuren nicht ausgeglichen: {}", core::ausnahme_text(std::current_exception()));
  }
}

void Quellen::stille_bis_jetzt(Spur& spur) {
  const std::int64_t d = std::max<std::int64_t>(0, u_.jetzt() - anfang_);
  const std::int64_t ziel = vorher_ + (d / 10'000'000) * RATE + (d % 10'000'000) * RATE / 10'000'000;
  const std::int64_t fehlt = ziel - spur.gesamt();
  if (fehlt > 0) spur.stille(fehlt);
}

void Quellen::wachen(bool laeuft) {
  if (!laeuft) return;
  const double jetzt = u_.monoton_s();
  for (auto& e : quellen_) {
    const std::string& name = e.spur->name();
    if (e.quelle->laeuft() != std::optional<bool>(false)) {
      tot_[name] = 0;
      continue;
    }
    if (++tot_[name] < QUELLE_TOT_TAKTE) continue;
    if (jetzt < neu_ab_[name]) {
      stille_bis_jetzt(*e.spur);
      continue;
    }
    quelle_neu(e, jetzt);
  }
}

void Quellen::quelle_neu(Eintrag& e, double jetzt) {
  Spur& spur = *e.spur;
  const std::string& name = spur.name();
  log().warning("Sitzung: Quelle {} ist gestorben, starte neu", name);
  try {
    e.quelle->stop();
  } catch (...) {
  }
  const std::int64_t seit = spur.gesamt() - vorher_;
  const std::int64_t ab = anfang_ + (seit / RATE) * 10'000'000 + (seit % RATE) * 10'000'000 / RATE;
  try {
    auto q = mache(spur, ab);
    geraete_[name] = q->geraet_name();
    e.quelle = std::move(q);
    e.tot_ersatz = false;
  } catch (...) {
    log().warning("Sitzung: Quelle {} laesst sich nicht starten: {}", name, core::ausnahme_text(std::current_exception()));
    neu_ab_[name] = jetzt + QUELLE_NEU_S;
    stille_bis_jetzt(spur);
    if (!e.tot_ersatz) {
      e.quelle = std::make_unique<TotQuelle>();
      e.tot_ersatz = true;
    }
    return;
  }
  tot_[name] = 0;
  ++quellen_neu_[name];
  if (u_.melde) {
    try {
      u_.melde("quelle", name + " neu gestartet");
    } catch (...) {
      log().error("auf_ereignis hat geworfen");
    }
  }
}

}  // namespace quorvel::sitzung
