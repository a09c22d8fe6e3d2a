#include "notes/cloud/dienst.h"

#include "core/json_wert.h"
#include "notes/cloud/haken.h"
#include "phone/handy/relay.h"
#include "core/logging.h"

#include <nlohmann/json.hpp>

#include <pthread.h>

#include <chrono>

namespace quorvel::sprachnotizen::notizen_cloud {

namespace fs = std::filesystem;

void CloudAbgleich::Ereignis::setzen() {
  {
    std::lock_guard l(m);
    gesetzt = true;
  }
  cv.notify_all();
}

void CloudAbgleich::Ereignis::loeschen() {
  std::lock_guard l(m);
  gesetzt = false;
}

bool CloudAbgleich::Ereignis::ist_gesetzt() {
  std::lock_guard l(m);
  return gesetzt;
}

bool CloudAbgleich::Ereignis::warten(double sekunden) {
  std::unique_lock l(m);
  return cv.wait_for(l, std::chrono::duration<double>(std::max(0.0, sekunden)), [&] { return gesetzt; });
}

CloudAbgleich::CloudAbgleich(Haken haken) : h_(std::move(haken)), abgleich_(h_.daten) {
  if (!h_.token) h_.token = [] { return standard_token(); };
  if (h_.url.empty()) h_.url = handy::relay::relay_url();
  abgleich_.melden = [this] { geaendert_ = true; };
  abgleich_.pruefen = [this](int s, const nlohmann::ordered_json& a) {
    fehler_pruefen(s, a, konto_zustand_, [this] { konto_faellig_ = true; });
  };
}

void CloudAbgleich::anhalten() {
  {
    std::lock_guard l(halt_m_);
    halt_quelle_.request_stop();
  }
  halt_.setzen();
}

std::stop_token CloudAbgleich::halt_token() {
  std::lock_guard l(halt_m_);
  return halt_quelle_.get_token();
}

CloudAbgleich::~CloudAbgleich() {
  anhalten();
  wecker_.setzen();
  std::lock_guard l(faden_m_);
  if (faden_.joinable()) faden_.join();
}

double CloudAbgleich::jetzt() const {
  if (h_.uhr) return h_.uhr();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string CloudAbgleich::zustand() const {
  std::lock_guard l(const_cast<std::mutex&>(zustand_m_));
  return zustand_;
}

void CloudAbgleich::zustand_melden(const std::string& z) {
  {
    std::lock_guard l(zustand_m_);
    if (z == zustand_) return;
    zustand_ = z;
  }
  try {
    if (h_.bei_zustand) h_.bei_zustand(z);
  } catch (...) {  // the state stays stored
  }
}

bool CloudAbgleich::start() {
  std::lock_guard l(faden_m_);
  if (laeuft_ && laeuft_->load()) return false;
  if (faden_.joinable()) faden_.join();
  halt_.loeschen();
  {
    std::lock_guard h(halt_m_);
    if (halt_quelle_.stop_requested()) halt_quelle_ = std::stop_source();
  }
  laeuft_ = std::make_shared<std::atomic<bool>>(true);
  faden_ = std::jthread([this, laeuft = laeuft_] {
    ::pthread_setname_np(::pthread_self(), "notizen-cloud");
    schleife();
    laeuft->store(false);
  });
  return true;
}

void CloudAbgleich::stop(double warte) {
  anhalten();
  wecker_.setzen();
  std::lock_guard l(faden_m_);
  if (!faden_.joinable() || faden_.get_id() == std::this_thread::get_id()) return;
  const auto bis = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::max(0.0, warte));
  while (laeuft_ && laeuft_->load() && std::chrono::steady_clock::now() < bis) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (laeuft_ && !laeuft_->load()) faden_.join();
}

void CloudAbgleich::anstossen() {
  {
    std::lock_guard l(stand_m_);
    stand_.reset();
  }
  wecker_.setzen();
}

void CloudAbgleich::konto_neu_binden() {
  konto_faellig_ = true;
  konto_ab_ = 0.0;
  pause_bis_ = 0.0;
  anstossen();
}

void CloudAbgleich::schleife() {
  while (!halt_.ist_gesetzt()) {
    try {
      einmal();
    } catch (const std::exception&) {
      // The failure's text may name a note file; the log names none.
      logging::get("quorvel.notizen_cloud").error("Notizen-Cloud: Abgleich fehlgeschlagen");
      zustand_melden(std::string(STOERUNG));
    }
    wecker_.warten(h_.takt_s);
    wecker_.loeschen();
    const double rest = MIN_ABSTAND_S - (jetzt() - letzter_lauf_);
    if (rest > 0 && !halt_.ist_gesetzt()) halt_.warten(rest);
  }
}

std::string CloudAbgleich::einmal() {
  std::lock_guard lauf(lauf_);
  letzter_lauf_ = jetzt();
  geaendert_ = false;
  std::string z;
  std::exception_ptr anders;
  try {
    z = durchgang();
  } catch (const Offline&) {
    z = "offline";
  } catch (const Stopp& s) {
    z = s.zustand;
    if (z == "tagesgrenze" || z == STOERUNG) pause_bis_ = jetzt() + PAUSE_S;
    if (z == "einwilligung_fehlt" || z == "aus" || z == "nicht_gekoppelt" || z == "konto_fehlt") {
      std::lock_guard l(stand_m_);
      stand_.reset();
    }
  } catch (...) {
    anders = std::current_exception();
  }
  if (geaendert_) {
    try {
      if (h_.bei_aenderung) h_.bei_aenderung();
    } catch (...) {
    }
  }
  if (anders) std::rethrow_exception(anders);
  zustand_melden(z);
  return z;
}

bool CloudAbgleich::konto(CloudApi& api, nlohmann::ordered_json& stand) {
  if (!konto_faellig_ || jetzt() < konto_ab_) return false;
  std::string token;
  try {
    token = h_.token ? h_.token() : std::string();
  } catch (...) {
    token.clear();
  }
  if (token.empty()) {
    konto_zustand_ = "nicht_angemeldet";
    return false;
  }
  auto [st, d] = api.konto(token);
  if (st == 200) {
    konto_faellig_ = false;
    konto_zustand_.reset();
    stand["konto"] = true;
    return true;
  }
  const std::string f = d.contains("fehler") && d["fehler"].is_string() ? d["fehler"].get<std::string>() : "";
  if (st == 403 && f == "aus") throw Stopp("aus");
  konto_zustand_ = f == "gast"           ? "gast"
                   : f == "zu_viele_pcs" ? "zu_viele_pcs"
                   : st == 401           ? "token_ungueltig"
                                         : "konto_fehlt";
  konto_ab_ = jetzt() + (f == "gast" || f == "zu_viele_pcs" ? KONTO_SPERRE_S : PAUSE_S);
  return false;
}

std::string CloudAbgleich::durchgang() {
  const auto zugang = h_.zugang ? h_.zugang() : std::nullopt;
  if (!zugang || zugang->first.empty() || zugang->second.empty()) return "nicht_gekoppelt";
  if (jetzt() < pause_bis_) return zustand();
  CloudApi api(h_.url, zugang->first, zugang->second, h_.anfrage);
  ++takte_;
  std::shared_ptr<nlohmann::ordered_json> stand;
  {
    std::lock_guard l(stand_m_);
    stand = stand_;
  }
  if (!stand || takte_ % STAND_ALLE == 1) {
    auto [st, d] = api.stand();
    abgleich_.pruefen(st, d);
    if (st != 200) throw Stopp(std::string(STOERUNG));
    stand = std::make_shared<nlohmann::ordered_json>(std::move(d));
    std::lock_guard l(stand_m_);
    stand_ = stand;
  }
  const bool gebunden = konto(api, *stand);
  auto wahr = [&](const char* k) { return stand->contains(k) && (*stand)[k] == true; };
  if (wahr("konto_pflicht") && !wahr("konto") && !gebunden) return konto_zustand_.value_or("konto_fehlt");
  if (!wahr("einwilligung")) {
    std::lock_guard l(stand_m_);
    stand_.reset();
    return "einwilligung_fehlt";
  }
  const fs::path ordner = h_.ordner ? h_.ordner() : fs::path();
  std::error_code ec;
  if (ordner.empty() || !fs::is_directory(ordner, ec)) return "ordner_fehlt";
  const auto wartet = stand->contains("wartet") ? json_wert::als_ganzzahl((*stand)["wartet"]) : std::nullopt;
  if (wartet.value_or(0) > 0 && h_.abschreiben) {
    (*stand)["wartet"] = 0;
    Aufnahmen aufnahmen{api,          h_.daten,          h_.abschreiben,
                        h_.drei_hoechste, halt_token(),  abgleich_.pruefen, [this] { geaendert_ = true; }};
    aufnahmen.wartende();
  }
  return abgleich_.notizen(api, zugang->first, ordner);
}

}  // namespace quorvel::sprachnotizen::notizen_cloud
