#include "audio/ducking/ton.h"

#include <pthread.h>

#include <algorithm>

#include "audio/ducking/journal.h"
#include "audio/ducking/waechter.h"
#include "core/json_wert.h"
#include "core/logging.h"
#include "core/text/chars.h"
#include "core/text/utf.h"
#include "platform/backend.h"
#include "platform/process.h"

namespace quorvel::daempfung {
namespace {

using Json = nlohmann::ordered_json;

logging::Channel& log() { return logging::get("ton"); }

std::string fehlertext(std::exception_ptr e) {
  try {
    std::rethrow_exception(std::move(e));
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "unknown failure";
  }
}

bool leer_getrimmt(const std::string& s) { return text::strip(text::from_utf8(s)).empty(); }

std::vector<std::string> ausnahmen_aus(const Json& wert) {
  std::vector<std::string> liste;
  if (!json_wert::wahr(wert)) return liste;
  // The settings file always stores a list; a single text counts as one name.
  const Json eintraege = wert.is_array() ? wert : (wert.is_string() ? Json::array({wert}) : Json::array());
  for (const Json& e : eintraege) {
    std::string t = json_wert::als_text(e);
    if (!leer_getrimmt(t)) liste.push_back(std::move(t));
  }
  return liste;
}

}  // namespace

struct Tonsteuerung::LageFrage {
  std::mutex mutex;
  std::condition_variable cv;
  bool fertig = false;
  std::optional<Geraetelage> lage;

  void antworten(std::optional<Geraetelage> antwort) {
    std::lock_guard l(mutex);
    lage = std::move(antwort);
    fertig = true;
    cv.notify_all();
  }
  // The answer, or none when it did not come within `frist` seconds.
  std::optional<Geraetelage> warten(double frist) {
    std::unique_lock l(mutex);
    if (!cv.wait_for(l, std::chrono::duration<double>(std::max(0.0, frist)), [this] { return fertig; })) {
      return std::nullopt;
    }
    return lage.value_or(Geraetelage{});
  }
};

Tonsteuerung::Tonsteuerung(Optionen optionen)
    : pfad_(optionen.pfad.empty() ? journal_pfad() : std::move(optionen.pfad)),
      uhr_(optionen.uhr ? std::move(optionen.uhr) : platform::clock()),
      eigene_pid_(optionen.eigene_pid ? optionen.eigene_pid : platform::current_process_id()),
      waechter_an_(optionen.waechter.value_or(waechter_erlaubt())),
      faden_starten_(optionen.faden_starten ? std::move(optionen.faden_starten)
                                            : [](std::function<void()> f) { return std::thread(std::move(f)); }) {}

Tonsteuerung::~Tonsteuerung() {
  {
    std::lock_guard l(start_lock_);
    if (laeuft_.load()) {
      stopp_.store(true);
      einreihen(auftrag("ende"));
    }
  }
  if (faden_.joinable()) faden_.join();
  hilfsfaeden_.clear();
}

void Tonsteuerung::configure(const nlohmann::ordered_json& data) {
  std::lock_guard l(einstellungen_mutex_);
  try {
    if (!data.is_object()) throw std::invalid_argument("settings are no map");
    modus_ = ton_regeln::modus_gueltig(data.value("ton_modus", Json()));
    int absenkung = ton_regeln::STANDARD_ABSENKUNG;
    if (const auto it = data.find("ton_absenkung"); it != data.end()) {
      const auto wert = json_wert::als_ganzzahl(*it);
      if (!wert) throw std::invalid_argument("ton_absenkung is no whole number");
      absenkung = static_cast<int>(std::clamp(*wert, 0LL, 100LL));
    }
    absenkung_ = absenkung;
    rest_leiser_ = json_wert::wahr(data.value("ton_pause_rest_leiser", Json(false)));
    ausnahmen_ = ausnahmen_aus(data.value("ton_ausnahmen", Json()));
  } catch (const std::exception& e) {
    log().warning("Ton-Einstellungen unlesbar: {}", e.what());
  }
}

bool Tonsteuerung::aktiv() const {
  std::lock_guard l(einstellungen_mutex_);
  return ton_regeln::greift_ein(modus_);
}

void Tonsteuerung::absenken() {
  Auftrag a = auftrag("ab");
  {
    std::lock_guard l(einstellungen_mutex_);
    if (!ton_regeln::greift_ein(modus_)) return;
    a.modus = modus_;
    a.absenkung = absenkung_;
    a.rest_leiser = rest_leiser_;
    a.ausnahmen = ausnahmen_;
  }
  try {
    a.gen = wache_.absenken().first;
    _sicherstellen();
    einreihen(std::move(a));
  } catch (const std::exception& e) {
    log().warning("Ton absenken scheitert: {}", e.what());
  }
}

void Tonsteuerung::queue_restore(const char* art, const char* fehlertext) noexcept {
  if (!laeuft()) return;
  try {
    einreihen(auftrag(art, wache_.gen()));
  } catch (const std::exception& e) {
    log().warning(fmt::runtime(fehlertext), e.what());
  }
}

void Tonsteuerung::zurueck() { queue_restore("zu", "Ton zurueck scheitert: {}"); }

void Tonsteuerung::sofort_zurueck() { queue_restore("zu!", "Ton sofort zurueck scheitert: {}"); }

void Tonsteuerung::beenden(double frist) {
  if (!laeuft()) return;
  try {
    einreihen(auftrag("ende"));
    // A bound against a hung audio call, not a timing of the work: real time.
    const auto bis = std::chrono::duration<double>(std::max(0.1, frist));
    std::unique_lock l(ende_mutex_);
    if (!ende_cv_.wait_for(l, bis, [this] { return !laeuft(); })) return;
  } catch (const std::exception& e) {
    log().warning("Ton beenden scheitert: {}", e.what());
    return;
  }
  std::lock_guard l(start_lock_);
  if (!laeuft() && faden_.joinable()) faden_.join();
}

std::string Tonsteuerung::letzter_fehler() const {
  std::lock_guard l(fehler_mutex_);
  return letzter_fehler_;
}

Tonsteuerung::Auftrag Tonsteuerung::auftrag(std::string art, long long gen) {
  Auftrag a;
  a.art = std::move(art);
  a.gen = gen;
  return a;
}

void Tonsteuerung::einreihen(Auftrag auftrag) {
  std::lock_guard l(q_mutex_);
  q_.push_back(std::move(auftrag));
  q_cv_.notify_one();
}

void Tonsteuerung::_sicherstellen() {
  std::lock_guard l(start_lock_);
  if (laeuft_.load()) return;
  // A thread that ended has nothing left to do but return.
  if (faden_.joinable()) faden_.join();
  {
    // An end asked of a thread that could not start has nothing left to
    // end; it would stop the new thread before its first job.
    std::lock_guard q(q_mutex_);
    std::erase_if(q_, [](const Auftrag& a) { return a.art == "ende"; });
  }
  // Running before the thread exists, so that its end cannot come first;
  // a thread that could not start leaves the next lowering free to try.
  laeuft_.store(true);
  try {
    faden_ = faden_starten_([this] { _lauf(); });
  } catch (...) {
    laeuft_.store(false);
    throw;
  }
}

void Tonsteuerung::ende_melden() {
  std::lock_guard l(ende_mutex_);
  laeuft_.store(false);
  ende_cv_.notify_all();
}

void Tonsteuerung::_lauf() {
  pthread_setname_np(pthread_self(), "Ton");
  if (!daza_) daza_ = std::make_unique<Daza>();
  try {
    daza_->oeffnen(true);
  } catch (const std::exception& e) {
    {
      std::lock_guard l(fehler_mutex_);
      letzter_fehler_ = e.what();
    }
    if (!startfehler_gemeldet_.exchange(true)) {
      log().warning("Tonsteuerung startet nicht: {}", e.what());
    } else {
      log().debug("Tonsteuerung startet wieder nicht");
    }
    ende_melden();
    return;
  }
  for (;;) {
    Auftrag a;
    {
      std::unique_lock l(q_mutex_);
      q_cv_.wait(l, [this] { return !q_.empty(); });
      a = std::move(q_.front());
      q_.pop_front();
    }
    try {
      ausfuehren(a);
      if (a.art == "ende") break;
    } catch (...) {
      const std::string text = fehlertext(std::current_exception());
      {
        std::lock_guard l(fehler_mutex_);
        letzter_fehler_ = text;
      }
      log().warning("Tonsteuerung ({}): {}", a.art, text);
      if (a.art != "ab" && a.art != "lage") {
        try {
          _not_zurueck();
        } catch (...) {
          log().warning("Tonsteuerung ({}): {}", "not", fehlertext(std::current_exception()));
          break;
        }
      }
      if (a.art == "ende" && stopp_.load()) break;
    }
  }
  try {
    _not_zurueck();
  } catch (...) {
  }
  try {
    daza_->schliessen();
  } catch (...) {
  }
  ende_melden();
}

void Tonsteuerung::ausfuehren(const Auftrag& a) {
  if (a.art == "ab") {
    _tu_absenken(a.gen, a.modus, a.absenkung, a.rest_leiser, a.ausnahmen);
  } else if (a.art == "zu") {
    _tu_zurueck(a.gen);
  } else if (a.art == "zu!") {
    _tu_zurueck(a.gen, true);
  } else if (a.art == "ende") {
    _tu_zurueck(0, true, true);
  } else if (a.art == "lage" && a.frage) {
    _tu_lage(*a.frage);
  }
}

void Tonsteuerung::schlafen_ms(int ms) { uhr_->sleep_for(std::chrono::milliseconds(ms)); }

Geraetelage Tonsteuerung::geraete_lage(double frist) {
  return laeuft() ? _geraete_lage_ueber_thread(frist) : _geraete_lage_hilfsfaden(frist);
}

Geraetelage Tonsteuerung::_geraete_lage_ueber_thread(double frist) {
  auto frage = std::make_shared<LageFrage>();
  try {
    Auftrag a = auftrag("lage");
    a.frage = frage;
    einreihen(std::move(a));
  } catch (const std::exception& e) {
    log().warning("Geraetelage: Auftrag an Ton-Thread scheitert: {}", e.what());
    return {};
  }
  if (auto lage = frage->warten(frist)) return *lage;
  log().info("Geraetelage: Ton-Thread antwortet nicht binnen {:.1f}s", frist);
  return {};
}

Geraetelage Tonsteuerung::_geraete_lage_hilfsfaden(double frist) {
  auto frage = std::make_shared<LageFrage>();
  {
    std::lock_guard l(start_lock_);
    hilfsfaeden_.emplace_back([frage] {
      pthread_setname_np(pthread_self(), "TonGeraeteLage");
      Daza daza;
      std::optional<Geraetelage> lage;
      try {
        daza.oeffnen(false);
        const auto zeile = ton_regeln::waehle_ohren_endpunkt(daza.endpunkte(), daza.standard_id());
        lage = zeile ? Geraetelage{zeile->name, ton_regeln::ist_virtuell(zeile->enumerator)} : Geraetelage{};
      } catch (const std::exception& e) {
        log().info("Geraetelage unlesbar: {}", e.what());
        lage = Geraetelage{};
      }
      try {
        daza.schliessen();
      } catch (...) {
      }
      frage->antworten(lage);
    });
  }
  if (auto lage = frage->warten(frist)) return *lage;
  log().info("Geraetelage: Hilfsfaden antwortet nicht binnen {:.1f}s", frist);
  return {};
}

void Tonsteuerung::_tu_lage(LageFrage& frage) {
  std::optional<Geraetelage> lage;
  try {
    const auto zeile = _ohren_endpunkt();
    lage = zeile ? Geraetelage{zeile->name, ton_regeln::ist_virtuell(zeile->enumerator)} : Geraetelage{};
  } catch (const std::exception& e) {
    log().info("Geraetelage im Ton-Thread unlesbar: {}", e.what());
    lage = Geraetelage{};
  }
  frage.antworten(lage);
}

std::optional<ton_regeln::EndpunktZeile> Tonsteuerung::_ohren_endpunkt() {
  std::optional<ton_regeln::EndpunktZeile> zeile;
  try {
    zeile = ton_regeln::waehle_ohren_endpunkt(daza_->endpunkte(), daza_->standard_id());
  } catch (const std::exception& e) {
    log().warning("Endpunktsuche scheitert: {}", e.what());
    return std::nullopt;
  }
  if (zeile && ton_regeln::ist_virtuell(zeile->enumerator)) {
    log().info(
        "Geraete-Modus zielt auf ein virtuelles Geraet ({}) - dort ist der Hauptregler moeglicherweise wirkungslos",
        zeile->name);
  }
  return zeile;
}

}  // namespace quorvel::daempfung
