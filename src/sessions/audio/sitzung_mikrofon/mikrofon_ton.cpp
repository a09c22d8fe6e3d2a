#include "sessions/audio/sitzung_mikrofon/mikrofon_ton.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/logging.h"
#include "dictation/audio/umtaster.h"
#include "sessions/audio/desktop_audio/zeitleiste.h"
#include "sessions/audio/sitzung_ton/umrechner.h"

namespace quorvel::sitzung_mikrofon {
namespace {

logging::Channel& log() { return logging::get("sitzung_mikrofon"); }

std::int64_t schritte(double sekunden) {
  return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::nearbyint(sekunden / TAKT_S)));
}

std::string ausnahme_text(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "unbekannter Fehler";
  }
}

// A silent stream is reopened after this many empty ticks.
const std::int64_t TOT_TAKTE = schritte(TOT_NACH_S);

}  // namespace

MikrofonTon::MikrofonTon(AufTon auf_ton, Optionen optionen)
    : auf_ton_(std::move(auf_ton)), opt_(std::move(optionen)), ziel_(opt_.ziel_rate) {
  if (!auf_ton_) throw std::invalid_argument("auf_ton missing");
  if (!opt_.oeffner) throw std::invalid_argument("no opener for the microphone");
  if (!opt_.jetzt) throw std::invalid_argument("no clock for the microphone");
  if (ziel_ < 1) throw std::invalid_argument("invalid target rate");
  if (!opt_.schlaf) {
    opt_.schlaf = [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); };
  }
}

MikrofonTon::~MikrofonTon() {
  halt_ = true;
  std::lock_guard l(join_lock_);
  if (faden_.joinable()) faden_.join();
}

void MikrofonTon::start(double warte_s) {
  if (gestartet_.exchange(true)) throw LaeuftSchon();
  std::unique_lock j(join_lock_);
  faden_ = std::jthread([this] {
    faden_id_ = std::this_thread::get_id();
    pthread_setname_np(pthread_self(), "sitzung-mikro");
    lauf();
    std::lock_guard l(signal_lock_);
    beendet_ = true;
    signal_.notify_all();
  });
  j.unlock();
  bool offen;
  {
    std::unique_lock l(signal_lock_);
    offen = signal_.wait_for(l, std::chrono::duration<double>(warte_s), [this] { return offen_; });
  }
  if (!offen) {
    stop();
    throw GehtNichtAuf();
  }
  // The worker signals "open" also when it ended without a stream: then its
  // error is the opening's.
  if (rate_.load() == 0) {
    const auto fehler = this->fehler();
    stop();
    if (fehler) std::rethrow_exception(fehler);
    throw GehtNichtAuf();
  }
}

void MikrofonTon::stop() noexcept {
  halt_ = true;
  if (!gestartet_ || std::this_thread::get_id() == faden_id_.load()) return;
  std::lock_guard j(join_lock_);
  if (!faden_.joinable()) return;
  {
    std::unique_lock l(signal_lock_);
    signal_.wait_for(l, std::chrono::seconds(5), [this] { return beendet_.load(); });
  }
  if (beendet_) faden_.join();
}

std::string MikrofonTon::geraet_name() const {
  std::lock_guard l(lage_);
  return geraet_name_;
}

std::exception_ptr MikrofonTon::fehler() const {
  std::lock_guard l(lage_);
  return fehler_;
}

void MikrofonTon::setze_fehler(std::exception_ptr e) {
  std::lock_guard l(lage_);
  fehler_ = std::move(e);
}

void MikrofonTon::offen_melden() {
  std::lock_guard l(signal_lock_);
  offen_ = true;
  signal_.notify_all();
}

void MikrofonTon::rueckruf(std::span<const float> indata, int kanaele, double adc, unsigned status) {
  // The audio library's thread: one copy of channel 0, one clock reading,
  // one append, nothing else.
  const std::size_t k = static_cast<std::size_t>(std::max(1, kanaele));
  std::vector<float> block(indata.size() / k);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = indata[i * k];
  const std::int64_t ankunft = opt_.jetzt();
  {
    std::lock_guard l(roh_lock_);
    roh_.push_back(Roh{std::move(block), std::isfinite(adc) && adc > 0.0 ? adc : 0.0, ankunft});
  }
  if (status != 0) ++zahlen_.aussetzer;
}

void MikrofonTon::warte(double sekunden) {
  for (std::int64_t i = schritte(sekunden); i > 0; --i) {
    if (halt_) return;
    opt_.schlaf(TAKT_S);
  }
}

void MikrofonTon::gib(std::span<const float> block) {
  if (block.empty()) return;
  zahlen_.ausgabe += static_cast<std::int64_t>(block.size());
  try {
    auf_ton_(block);
  } catch (...) {
    // The owner's error text stays out of the log: it may carry its data.
    log().error("auf_ton hat geworfen");
  }
}

void MikrofonTon::auffuellen(std::int64_t anfang) {
  const std::int64_t d = opt_.jetzt() - anfang;
  const std::int64_t soll = d <= 0 ? 0 : (d / 10'000'000) * ziel_ + (d % 10'000'000) * ziel_ / 10'000'000;
  std::int64_t fehlt = soll - zahlen_.ausgabe.load();
  const std::int64_t stueck = static_cast<std::int64_t>(ziel_) * STILLE_STUECK_S;
  while (fehlt > 0) {
    const std::int64_t n = std::min(fehlt, stueck);
    fehlt -= n;
    gib(std::vector<float>(static_cast<std::size_t>(n), 0.0f));
  }
}

void MikrofonTon::lauf() {
  bool ohne_fuellen = false;
  try {
    const std::int64_t anfang = opt_.anfang ? *opt_.anfang : opt_.jetzt();
    bool erster = true;
    while (!halt_) {
      Geoeffnet g;
      try {
        g = opt_.oeffner([this](std::span<const float> x, int k, double adc, unsigned status) {
          rueckruf(x, k, adc, status);
        });
        if (!g.strom) throw std::runtime_error("opener gave no stream");
        g.strom->start();
      } catch (...) {
        setze_fehler(std::current_exception());
        ++zahlen_.fehlversuche;
        if (g.strom) {
          try {
            g.strom->close();
          } catch (...) {
          }
        }
        if (erster) {
          ohne_fuellen = true;
          break;
        }
        warte(NEUVERSUCH_S);
        continue;
      }
      if (!erster) ++zahlen_.neu_geoeffnet;
      erster = false;
      {
        std::lock_guard l(lage_);
        geraet_name_ = g.name;
        fehler_ = nullptr;
      }
      rate_ = static_cast<int>(std::lround(g.strom->samplerate()));
      if (rate_ <= 0) rate_ = TARGET_SR;
      offen_melden();
      try {
        strecke(*g.strom, anfang);
      } catch (...) {
        setze_fehler(std::current_exception());
        const std::int64_t n = ++zahlen_.fehlversuche;
        if (n <= 3 || n % 30 == 0) {
          log().error("Mikrofon der Sitzung: Fehler, oeffne neu ({}): {}", n,
                      ausnahme_text(std::current_exception()));
        }
        warte(NEUVERSUCH_S);
      }
      try {
        g.strom->stop();
      } catch (...) {
      }
      try {
        g.strom->close();
      } catch (...) {
      }
    }
    if (!ohne_fuellen) auffuellen(anfang);
  } catch (...) {
    log().error("Mikrofon der Sitzung abgebrochen: {}", ausnahme_text(std::current_exception()));
    setze_fehler(std::current_exception());
  }
  offen_melden();
}

void MikrofonTon::strecke(Strom& strom, std::int64_t anfang) {
  const int rate = rate_.load();
  desktop_audio::Zeitleiste leiste(rate, anfang + zahlen_.ausgabe.load() * 10'000'000 / ziel_, LUECKE_AB_S);
  std::function<std::vector<float>(std::span<const float>, bool)> taster;
  if (ziel_ == TARGET_SR) {
    auto u = std::make_shared<audio::Umtaster>(rate);
    taster = [u](std::span<const float> x, bool final) { return u->gib(x, final); };
  } else {
    auto u = std::make_shared<sitzung_ton::Umrechner>(rate, ziel_, 1);
    taster = [u](std::span<const float> x, bool final) { return u->gib(x, final); };
  }
  std::optional<std::int64_t> versatz;
  try {
    if (const auto t = strom.time()) {
      versatz = opt_.jetzt() - static_cast<std::int64_t>(*t * 10'000'000.0);
    }
  } catch (...) {
    versatz.reset();
  }
  const std::int64_t gross = static_cast<std::int64_t>(rate) * STILLE_STUECK_S;

  auto abgeben = [&](std::span<const float> x) {
    zahlen_.quelle += static_cast<std::int64_t>(x.size());
    const auto raus = taster(x, false);
    gib(raus);
  };
  auto stille = [&](std::int64_t n) {
    while (n > 0) {
      const std::int64_t k = std::min(n, gross);
      abgeben(std::vector<float>(static_cast<std::size_t>(k), 0.0f));
      n -= k;
    }
  };
  auto verarbeite = [&]() -> bool {
    std::deque<Roh> eingang;
    {
      std::lock_guard l(roh_lock_);
      eingang.swap(roh_);
    }
    std::vector<float> teile;
    bool geliefert = false;
    while (!eingang.empty()) {
      Roh r = std::move(eingang.front());
      eingang.pop_front();
      ++zahlen_.bloecke;
      const auto n = static_cast<std::int64_t>(r.block.size());
      std::int64_t beginn = r.ankunft - n * 10'000'000 / rate;
      if (versatz && r.adc > 0.0) {
        const std::int64_t genau = static_cast<std::int64_t>(r.adc * 10'000'000.0) + *versatz;
        if (std::llabs(genau - beginn) < ADC_FENSTER) beginn = genau;
      }
      const std::int64_t fehlt = leiste.vor_paket(beginn, n);
      if (fehlt > gross) {
        if (!teile.empty()) {
          abgeben(teile);
          teile.clear();
          geliefert = true;
        }
        stille(fehlt);
      } else if (fehlt > 0) {
        teile.resize(teile.size() + static_cast<std::size_t>(fehlt), 0.0f);
      }
      teile.insert(teile.end(), r.block.begin(), r.block.end());
    }
    if (teile.empty()) return geliefert;
    abgeben(teile);
    return true;
  };

  std::int64_t stumm = 0;
  while (!halt_) {
    if (verarbeite()) {
      stumm = 0;
    } else {
      ++stumm;
      const std::int64_t fehlt = leiste.nachziehen(opt_.jetzt());
      if (fehlt > 0) stille(fehlt);
      if (stumm >= TOT_TAKTE) {
        log().info("Sitzung: Mikrofon liefert nichts mehr, oeffne neu");
        break;
      }
    }
    opt_.schlaf(TAKT_S);
  }
  verarbeite();
  gib(taster({}, true));
  zahlen_.luecken += leiste.luecken;
  zahlen_.stille += leiste.stille;
}

}  // namespace quorvel::sitzung_mikrofon
