#include "sessions/audio/sitzung_mikrofon/mikrofon_ton.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/logging.h"
#include "sessions/audio/desktop_audio/zeitleiste.h"

namespace quorvel::sitzung_mikrofon {
namespace {

logging::Channel& log() { return logging::get("sitzung_mikrofon"); }

std::int64_t schritte(double sekunden) {
  return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::nearbyint(sekunden / TAKT_S)));
}

// A silent stream is reopened after this many empty ticks.
const std::int64_t TOT_TAKTE = schritte(TOT_NACH_S);

}  // namespace

MikrofonTon::MikrofonTon(AufTon auf_ton, Optionen optionen)
    : Spurbau({"sitzung_mikrofon", "sitzung-mikro", "Mikrofon der Sitzung: Fehler", "Mikrofon der Sitzung", TAKT_S,
               NEUVERSUCH_S, STILLE_STUECK_S},
              {zahlen_.ausgabe, zahlen_.fehlversuche, zahlen_.neu_geoeffnet}),
      auf_ton_(std::move(auf_ton)),
      opt_(std::move(optionen)),
      ziel_(opt_.ziel_rate) {
  if (!auf_ton_) throw std::invalid_argument("auf_ton missing");
  if (!opt_.oeffner) throw std::invalid_argument("no opener for the microphone");
  if (!opt_.jetzt) throw std::invalid_argument("no clock for the microphone");
  if (ziel_ < 1) throw std::invalid_argument("invalid target rate");
  if (!opt_.schlaf) {
    opt_.schlaf = [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); };
  }
  setze_anfang(opt_.anfang);
}

MikrofonTon::~MikrofonTon() { beenden(); }

void MikrofonTon::start(double warte_s) {
  if (!erstmals()) throw LaeuftSchon();
  starte(warte_s, [] { return std::make_exception_ptr(GehtNichtAuf()); });
}

std::string MikrofonTon::geraet_name() const {
  std::lock_guard l(lage_);
  return geraet_name_;
}

std::exception_ptr MikrofonTon::oeffne() {
  Geoeffnet g;
  try {
    g = opt_.oeffner([this](std::span<const float> x, int k, double adc, unsigned status) {
      rueckruf(x, k, adc, status);
    });
    if (!g.strom) throw std::runtime_error("opener gave no stream");
    g.strom->start();
  } catch (...) {
    auto e = std::current_exception();
    if (g.strom) {
      try {
        g.strom->close();
      } catch (...) {
      }
    }
    return e;
  }
  strom_ = std::move(g.strom);
  {
    std::lock_guard l(lage_);
    geraet_name_ = g.name;
  }
  const int rate = static_cast<int>(std::lround(strom_->samplerate()));
  rate_ = rate > 0 ? rate : TARGET_SR;
  return nullptr;
}

void MikrofonTon::schliesse() noexcept {
  if (!strom_) return;
  try {
    strom_->stop();
  } catch (...) {
  }
  try {
    strom_->close();
  } catch (...) {
  }
  strom_.reset();
}

void MikrofonTon::stille_geben(std::int64_t n) { gib(std::vector<float>(static_cast<std::size_t>(n), 0.0f)); }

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

void MikrofonTon::strecke(std::int64_t anfang) {
  Strom& strom = *strom_;
  const int rate = rate_.load();
  desktop_audio::Zeitleiste leiste(rate, anfang + zahlen_.ausgabe.load() * 10'000'000 / ziel_, LUECKE_AB_S);
  auto taster = spurbau::wandler_fuer(rate, ziel_, 1);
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
    spurbau::in_stuecken(n, gross, [&](std::int64_t k) { abgeben(std::vector<float>(static_cast<std::size_t>(k), 0.0f)); });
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
  while (!halt()) {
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
