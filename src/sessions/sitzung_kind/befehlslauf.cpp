#include "sessions/sitzung_kind/befehlslauf.h"

#include "core/logging.h"

namespace quorvel::sitzung_kind {
namespace {

logging::Channel& log() { return logging::get("sitzung_kind"); }

}  // namespace

bool pruefe_uebernahme(int fd, const std::string& kennung, double frist_s) noexcept {
  try {
    ZeilenLeser leser(fd, ERSTE_ZEILE_MAX);
    const auto z = leser.naechste(frist_s);
    if (!z) return false;
    const Gelesen g = deute(*z);
    if (g.art != Gelesen::Art::Objekt) return false;
    const auto cmd = g.objekt.find("cmd");
    const auto k = g.objekt.find("kennung");
    return cmd != g.objekt.end() && *cmd == "hallo" && k != g.objekt.end() && k->is_string() &&
           k->get_ref<const std::string&>() == kennung;
  } catch (...) {
    return false;
  }
}

void Befehlslauf::lies(const std::shared_ptr<Verbindung>& v) noexcept {
  try {
    ZeilenLeser leser(v->fd(), ZEILE_MAX);
    for (;;) {
      const auto z = leser.naechste();
      if (!z) break;
      const Gelesen g = deute(*z);
      if (g.art == Gelesen::Art::Ueberspringen) continue;
      if (g.art == Gelesen::Art::Ende) break;
      befehl(g.objekt);
    }
  } catch (const std::exception& e) {
    log().warning("[sitzung_kind] Lesen beendet: {}", grund(e));
  } catch (...) {
  }
  stelle_.trenne(v);
}

void Befehlslauf::befehl(const nlohmann::ordered_json& zeile) {
  {
    std::lock_guard lock(mutex_);
    ++offen_;
  }
  try {
    stelle_.sende(fuehre_aus(zeile, befehle_));
  } catch (...) {
    std::lock_guard lock(mutex_);
    --offen_;
    ruhe_.notify_all();
    throw;
  }
  std::lock_guard lock(mutex_);
  --offen_;
  ruhe_.notify_all();
}

bool Befehlslauf::warte_ruhe(std::chrono::milliseconds frist) {
  std::unique_lock lock(mutex_);
  return ruhe_.wait_for(lock, frist, [&] { return offen_ == 0; });
}

}  // namespace quorvel::sitzung_kind
