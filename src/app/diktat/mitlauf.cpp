#include "app/diktat/mitlauf.h"

#include <fmt/format.h>

#include <algorithm>

#include "app/verdrahtung/app_log.h"
#include "app/diktat/erkennung.h"
#include "core/text/utf8_text.h"
#include "core/wortzahl.h"
#include "dictation/guards/loopguard.h"
#include "dictation/guards/speech_guard.h"
#include "dictation/textrules/cleanup.h"

namespace quorvel::diktat {
namespace {

int rate(int sr) { return sr == 0 ? 16000 : sr; }

bool ist_final(std::string_view zustand) {
  return zustand == MITLAUF_ABGEBROCHEN || zustand == MITLAUF_UEBERGABE;
}

}  // namespace

MitlaufStueck::MitlaufStueck(std::string roh_, std::string sprache_, double basis_s_, std::int64_t samples_,
                             int sr, recogniser::Segmente segmente_)
    : roh(std::move(roh_)),
      sprache(std::move(sprache_)),
      basis_s(basis_s_),
      samples(samples_),
      ton_s(static_cast<double>(samples_) / rate(sr)),
      segmente(std::move(segmente_)) {}

Mitlauf::Mitlauf(streaming::ChunkPlanner planner, std::optional<std::string> prompt_, int sr_,
                 std::int64_t engine_gen_, nlohmann::ordered_json putzen_, std::optional<double> min_chunk_s_,
                 std::shared_ptr<platform::Clock> uhr)
    : min_chunk_s(min_chunk_s_.value_or(MITLAUF_MIN_CHUNK_S)),
      prompt(std::move(prompt_)),
      sr(rate(sr_)),
      putzen(std::move(putzen_)),
      engine_gen(engine_gen_),
      planner_(std::move(planner)),
      uhr_(std::move(uhr)) {}

void Mitlauf::fertig(const std::string& roh, const std::optional<std::string>& sprache, double basis_s,
                     std::int64_t samples, recogniser::Segmente segmente) {
  MitlaufStueck stueck(roh, sprache.value_or(""), basis_s, samples, sr, std::move(segmente));
  {
    std::lock_guard lock(stand_);
    werte_.ton_s += stueck.ton_s;
    werte_.rechenzeit_s += stueck.basis_s;
    stuecke_.push_back(stueck);
  }
  if (text::strip_utf8(roh).empty()) return;
  std::string gefaltet;
  try {
    gefaltet = loopguard::falte(roh).first;
  } catch (...) {
  }
  if (gefaltet.empty()) gefaltet = roh;
  {
    std::lock_guard lock(stand_);
    werte_.letzter_text = gefaltet;
  }
  const auto woerter = vorschau_woerter(gefaltet, stueck.sprache, stueck.segmente, putzen);
  std::lock_guard lock(stand_);
  werte_.vorschau_woerter += woerter;
}

std::string Mitlauf::takt(double aufnahme_s) {
  std::lock_guard lock(stand_);
  if (ist_final(werte_.zustand)) return werte_.zustand;
  const double vorher = werte_.rueckstand_s;
  const bool gemessen = werte_.messungen > 0;
  werte_.rueckstand_s = std::max(0.0, aufnahme_s - werte_.ton_s);
  ++werte_.messungen;
  if (!gemessen) {
    werte_.zustand = MITLAUF_LAEUFT;
  } else {
    const bool faellt_zurueck = werte_.rueckstand_s > vorher + MITLAUF_RUECKSTAND_TOLERANZ_S;
    werte_.zustand = faellt_zurueck ? MITLAUF_RUECKSTAND : MITLAUF_HOLT_AUF;
  }
  return werte_.zustand;
}

void Mitlauf::abschalten(const std::string& grund, double offen_s) {
  std::lock_guard lock(stand_);
  if (aus_.exchange(true)) return;
  werte_.grund = grund;
  werte_.zustand = MITLAUF_ABGEBROCHEN;
  werte_.offen_s = std::max(0.0, offen_s);
}

double Mitlauf::stillegen() {
  // Before the wait: a worker that gets the gate after us sees this and
  // computes nothing.
  aus_.store(true);
  const auto start = uhr_->now();
  { std::lock_guard warten(tor_); }
  const double gewartet = std::chrono::duration<double>(uhr_->now() - start).count();
  std::lock_guard lock(stand_);
  werte_.wartezeit_s = std::max(werte_.wartezeit_s, gewartet);
  if (werte_.zustand != MITLAUF_ABGEBROCHEN) werte_.zustand = MITLAUF_UEBERGABE;
  return gewartet;
}

void Mitlauf::nullpunkt(const Aufnahmestand& stand) {
  std::lock_guard lock(stand_);
  if (basis_) return;
  basis_ = Aufnahmestand{std::max<std::int64_t>(0, stand.aussetzer), std::max<std::int64_t>(0, stand.overflows),
                         std::max(0.0, stand.sekunde)};
}

std::optional<Aufnahmestand> Mitlauf::seit_start(const Aufnahmestand& stand) const {
  std::lock_guard lock(stand_);
  if (!basis_) return std::nullopt;
  return Aufnahmestand{std::max<std::int64_t>(0, stand.aussetzer - basis_->aussetzer),
                       std::max<std::int64_t>(0, stand.overflows - basis_->overflows),
                       std::max(0.0, stand.sekunde - basis_->sekunde)};
}

std::string Mitlauf::bericht() const {
  std::lock_guard lock(stand_);
  std::string zeile = fmt::format("{}, {} Abschnitte, {:.0f} s Ton in {:.0f} s", werte_.zustand, stuecke_.size(),
                                  werte_.ton_s, werte_.rechenzeit_s);
  if (werte_.rueckstand_s != 0.0) zeile += fmt::format(", Rueckstand {:.0f} s", werte_.rueckstand_s);
  if (werte_.offen_s != 0.0) zeile += fmt::format(", offen {:.0f} s", werte_.offen_s);
  if (werte_.wartezeit_s != 0.0) zeile += fmt::format(", Uebergabe {:.1f} s", werte_.wartezeit_s);
  if (!werte_.grund.empty()) zeile += ", " + werte_.grund;
  return zeile;
}

MitlaufWerte Mitlauf::werte() const {
  std::lock_guard lock(stand_);
  return werte_;
}

std::vector<MitlaufStueck> Mitlauf::stuecke() const {
  std::lock_guard lock(stand_);
  return stuecke_;
}

void Mitlauf::tonstoerung_melden() {
  std::lock_guard lock(stand_);
  werte_.tonstoerung = true;
}

std::string mitlauf_klartext(std::string_view grund) {
  static constexpr std::pair<std::string_view, std::string_view> KLARTEXT[] = {
      {"perf.reason.mitlauf_aus", "abgeschaltet"},
      {"perf.reason.mitlauf_unvermessen", "dieser Rechner ist nicht ausgemessen"},
      {"perf.reason.mitlauf_zu_langsam", "dieser Rechner ist zu langsam"},
      {"perf.reason.mitlauf_zu_kurz", "die Aufnahme ist noch zu kurz"},
      {"perf.reason.mitlauf_an", "laeuft"},
      {"perf.reason.mitlauf_overflow", "die Aufnahme hatte Overflows"},
      {"perf.reason.mitlauf_aussetzer", "die Aufnahme hatte Aussetzer"},
  };
  for (const auto& [kennung, satz] : KLARTEXT) {
    if (kennung == grund) return std::string(satz);
  }
  return std::string(grund);
}

std::int64_t vorschau_woerter(const std::string& gefaltet, const std::optional<std::string>& sprache,
                              const recogniser::Segmente& segmente, const nlohmann::ordered_json& putzen) {
  if (text::strip_utf8(gefaltet).empty()) return 0;
  std::string text = gefaltet;
  try {
    text = speech_guard::filter_output(text, sprache.value_or(""), {false, std::nullopt, fuer_den_filter(segmente)});
  } catch (...) {
    verdrahtung::log_internal("vorschau_woerter", std::current_exception());
  }
  if (!putzen.is_null() && !putzen.empty()) {
    try {
      text = cleanup::clean(text, cleanup::CleanupSettings::from_json(putzen));
    } catch (...) {
      verdrahtung::log_internal("vorschau_putzen", std::current_exception());
    }
  }
  return static_cast<std::int64_t>(wortzahl::zaehle(std::string_view(text)));
}

}  // namespace quorvel::diktat
