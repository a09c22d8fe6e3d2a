#include "phone/mailbox/abholer.h"

#include "core/logging.h"
#include "phone/handy/umschlag.h"

namespace quorvel::handy::briefkasten {
namespace {

logging::Channel& log() { return logging::get("quorvel.handy"); }

constexpr std::string_view ENDUNG = ".qvn";

// The whole name must be a lower-case version-4 note id and ".qvn"; the note
// id, or none.
std::optional<std::string> notiz_id_von(const std::string& name) {
  if (name.size() != 36 + ENDUNG.size() || !name.ends_with(ENDUNG)) return std::nullopt;
  std::string id = name.substr(0, 36);
  if (!umschlag::ist_uuid4(id)) return std::nullopt;
  return id;
}

std::string fehler_von(const nlohmann::ordered_json& antwort) {
  const auto it = antwort.find("fehler");
  if (it == antwort.end()) return "None";
  return it->is_string() ? it->get<std::string>() : it->dump();
}

}  // namespace

Abholer::Abholer(Zugang& zugang, empfang::Annahme& annahme, Fabrik fabrik, Optionen optionen)
    : zugang_(zugang), annahme_(annahme), fabrik_(std::move(fabrik)), optionen_(std::move(optionen)) {
  if (!optionen_.uhr) optionen_.uhr = platform::system_clock();
}

Abholer::~Abholer() {
  stop(0);
  if (faden_.joinable()) faden_.join();
}

void Abholer::start() {
  if (laeuft_.load()) return;
  // The thread a stop left behind finishes its pass first.
  if (faden_.joinable()) faden_.join();
  {
    std::lock_guard l(faden_lock_);
    ende_ = false;
    wach_ = false;
  }
  laeuft_ = true;
  faden_ = std::jthread([this](std::stop_token stop) { lauf(std::move(stop)); });
}

void Abholer::stop(double warte) {
  if (!faden_.joinable()) return;
  laeuft_ = false;
  faden_.request_stop();
  std::unique_lock l(faden_lock_);
  wach_ = true;
  signal_.notify_all();
  optionen_.uhr->wait_for(signal_, l, platform::Micros(static_cast<std::int64_t>(std::max(0.0, warte) * 1e6)),
                          [this] { return ende_; });
}

void Abholer::anstossen() {
  std::lock_guard l(faden_lock_);
  wach_ = true;
  signal_.notify_all();
}

void Abholer::lauf(std::stop_token stop) {
  while (!stop.stop_requested()) {
    try {
      einmal(stop);
    } catch (const std::exception& e) {
      log().log(logging::Level::Error, "Briefkasten: Durchgang fehlgeschlagen", e.what());
    } catch (...) {
      log().log(logging::Level::Error, "Briefkasten: Durchgang fehlgeschlagen");
    }
    std::unique_lock l(faden_lock_);
    optionen_.uhr->wait_for(signal_, l, platform::Micros(static_cast<std::int64_t>(optionen_.intervall * 1e6)),
                            [&] { return wach_ || stop.stop_requested(); });
    wach_ = false;
  }
  // Decided under the lock, so a stop waiting for the end never misses it.
  std::lock_guard l(faden_lock_);
  ende_ = true;
  signal_.notify_all();
}

void Abholer::melde() {
  if (!optionen_.bei_aenderung) return;
  try {
    optionen_.bei_aenderung();
  } catch (const std::exception& e) {
    log().log(logging::Level::Error, "Briefkasten: bei_aenderung", e.what());
  } catch (...) {
    log().log(logging::Level::Error, "Briefkasten: bei_aenderung");
  }
}

Briefkasten* Abholer::kasten_holen() {
  const int version = zugang_.version();
  if (!kasten_ || kasten_version_ != version) {
    auto neu = fabrik_();
    kasten_ = std::move(neu);
    kasten_version_ = version;
    verworfen_.clear();
  }
  return kasten_.get();
}

int Abholer::einmal() { return einmal(std::stop_token()); }

int Abholer::einmal(const std::stop_token& stop) {
  std::lock_guard lauf(lauf_lock_);
  if (!zugang_.ist_verbunden() || zugang_.abgelaufen()) return 0;
  Briefkasten* kasten = kasten_holen();
  if (!kasten) {
    if (zugang_.markiere_abgelaufen(true)) melde();
    return 0;
  }
  // This pass's thread stop also ends a request that hangs; the object
  // outlives a stop, so it is told anew on every pass.
  if (stop.stop_possible()) {
    kasten->setze_abbruch([stop] { return stop.stop_requested(); });
  } else {
    kasten->setze_abbruch({});
  }
  const bool vorher = netz_fehler();
  try {
    const int neue = durchgang(*kasten);
    netz_serie_ = 0;
    if (vorher) melde();
    return neue;
  } catch (const AnmeldungAbgelaufen&) {
    netz_serie_ = 0;
    if (zugang_.markiere_abgelaufen(true)) {
      log().warning("Briefkasten: Anmeldung abgelaufen");
      melde();
    }
    return 0;
  } catch (const BriefkastenFehler& e) {
    log().info("Briefkasten: {}", e.what());
    if (dynamic_cast<const NetzFehler*>(&e)) {
      ++netz_serie_;
      if (netz_fehler() != vorher) melde();
    }
    return 0;
  }
}

int Abholer::durchgang(Briefkasten& kasten) {
  const std::vector<Eintrag> eintraege = kasten.liste_eingang();
  if (!zugang_.ordner_ok()) {
    const bool vorhanden = !eintraege.empty() || kasten.pruefe_ordner();
    if (zugang_.ordner_gemeldet(vorhanden)) melde();
  }
  int neue = 0;
  for (const Eintrag& e : eintraege) {
    const auto notiz_id = notiz_id_von(e.name);
    if (!notiz_id || verworfen_.contains(e.name)) continue;
    if (e.groesse && *e.groesse > static_cast<std::int64_t>(umschlag::MAX_UMSCHLAG)) {
      verworfen_[e.name] = 413;
      continue;
    }
    std::string roh;
    try {
      roh = kasten.lade(e, umschlag::MAX_UMSCHLAG);
    } catch (const AntwortZuGross&) {
      // An envelope without a listed size that turns out too large is given
      // up like a listed one; otherwise it would stop every later pass here.
      verworfen_[e.name] = 413;
      continue;
    }
    std::optional<umschlag::Kopf> kopf;
    try {
      kopf = umschlag::lies_kopf(roh);
      if (kopf->notiz_id != *notiz_id) throw umschlag::UmschlagFormat("Dateiname passt nicht zur notiz_id");
    } catch (const umschlag::UmschlagFehler&) {
      verworfen_[e.name] = 400;
      log().info("Briefkasten: {} ist kein gueltiger Umschlag", e.name);
      continue;
    }
    const bool schon_da = annahme_.ablage().finde(*notiz_id).has_value();
    const auto [code, antwort] = annahme_.nimm(roh, kopf);
    if (code == 200) {
      kasten.lege_quittung(*notiz_id);
      kasten.loesche(e);
      if (!schon_da && !kopf->ist_steuer()) ++neue;
    } else if (code == 429 || code == 500) {
      log().info("Briefkasten: {} spaeter ({})", e.name, code);
      if (code == 429) break;
    } else {
      verworfen_[e.name] = code;
      log().info("Briefkasten: {} abgewiesen ({} {})", e.name, code, fehler_von(antwort));
    }
  }
  return neue;
}

}  // namespace quorvel::handy::briefkasten
