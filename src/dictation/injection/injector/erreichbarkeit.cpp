#include "dictation/injection/injector/erreichbarkeit.h"

#include <memory>
#include <mutex>
#include <vector>

#include "dictation/injection/injector/bilanz.h"
#include "dictation/injection/injector/fenster_fakten.h"
#include "dictation/injection/injector/protokoll_anschluss.h"
#include "dictation/injection/injector/tastatur_eingabe.h"
#include "platform/backend.h"
#include "platform/security.h"

namespace quorvel::injector {
namespace {

// Closes what was opened on every way out.
struct HandleGuard {
  platform::WindowApi& windows;
  platform::Handle handle;
  ~HandleGuard() {
    if (handle) windows.close_handle(handle);
  }
};

std::optional<std::uint32_t> stufe_aus_token(platform::WindowApi& windows, platform::Handle token) {
  std::uint32_t needed = 0;
  windows.get_token_information(token, _TOKEN_INTEGRITY_LEVEL, nullptr, 0, &needed);
  if (needed == 0) return std::nullopt;
  std::vector<std::uint8_t> buffer(needed);
  if (!windows.get_token_information(token, _TOKEN_INTEGRITY_LEVEL, buffer.data(), needed, &needed)
           .value) {
    return std::nullopt;
  }
  void* sid = reinterpret_cast<platform::TOKEN_MANDATORY_LABEL*>(buffer.data())->Label.Sid;
  const std::uint8_t count = *platform::get_sid_sub_authority_count(sid);
  if (count == 0) return std::nullopt;
  return *platform::get_sid_sub_authority(sid, count - 1u);
}

struct HoltAbSlot {
  std::mutex mutex;
  std::shared_ptr<const std::function<Abholantwort(Hwnd)>> ersatz;
};

HoltAbSlot& holt_ab_slot() {
  static HoltAbSlot s;
  return s;
}

}  // namespace

double _uhr() { return platform::clock()->seconds(); }

std::optional<std::uint32_t> _integritaetsstufe(platform::Pid pid) {
  try {
    auto windows = platform::window_api();
    if (!windows) return std::nullopt;
    const auto process = windows->open_process(_PROCESS_QUERY_LIMITED_INFORMATION, false, pid);
    if (!process.value) return std::nullopt;
    HandleGuard process_guard{*windows, process.value};
    const auto token = windows->open_process_token(process.value, _TOKEN_QUERY);
    if (!token.value) return std::nullopt;
    HandleGuard token_guard{*windows, token.value};
    return stufe_aus_token(*windows, token.value);
  } catch (...) {
    return std::nullopt;
  }
}

bool _ziel_laeuft_hoeher(Hwnd hwnd) {
  const auto pid = _fenster_prozess(hwnd);
  auto windows = platform::window_api();
  if (!pid || !windows) return false;
  const auto fremd = _integritaetsstufe(*pid);
  const auto eigen = _integritaetsstufe(windows->get_current_process_id());
  return fremd && eigen && *fremd > *eigen;
}

void _pruefe_zielrechte(Hwnd hwnd, const std::function<void(const std::string&)>& merke_ausfall) {
  if (!_echte_eingabe_aktiv() || !_ziel_laeuft_hoeher(hwnd)) return;
  if (merke_ausfall) merke_ausfall("rechte");
  protokoll_zeile(
      "ziel laeuft mit hoeheren Rechten als Quorvel - Windows verwirft unsere Tastenereignisse "
      "(Rechteschranke)");
}

void _pruefe_zielrechte(Hwnd hwnd) { _pruefe_zielrechte(hwnd, _merke_ausfall); }

bool _echte_eingabe_aktiv() { return sende_roh_ist_echt(); }

std::string _ziel_pumpt(Hwnd hwnd, int ms) {
  if (!hwnd || !_echte_eingabe_aktiv()) return PUMPT_JA;
  try {
    auto windows = platform::window_api();
    if (!_win32_eingabe() || !windows) return PUMPT_JA;
    std::uintptr_t unused = 0;
    const auto answer =
        windows->send_message_timeout(hwnd, _WM_NULL, 0, 0, _SMTO_ABORTIFHUNG | _SMTO_BLOCK,
                                      static_cast<std::uint32_t>(ms), &unused);
    if (answer.value != 0) return PUMPT_JA;
    if (answer.last_error == _ERROR_ACCESS_DENIED) return PUMPT_RECHTE;
    if (answer.last_error == _ERROR_TIMEOUT) return PUMPT_STUMM;
    return PUMPT_JA;
  } catch (...) {
    return PUMPT_JA;
  }
}

std::string _ziel_holt_ab(Hwnd hwnd) {
  const std::string erste = _als_pumpstatus(_ziel_pumpt(hwnd, _PUMP_MS));
  if (erste != PUMPT_STUMM) return erste;
  return _als_pumpstatus(_ziel_pumpt(hwnd, _PUMP_MS_ZWEITE));
}

std::string _als_pumpstatus(const Abholantwort& wert) {
  if (const bool* b = std::get_if<bool>(&wert)) return *b ? PUMPT_JA : PUMPT_STUMM;
  if (const std::string* s = std::get_if<std::string>(&wert)) return s->empty() ? PUMPT_STUMM : *s;
  return PUMPT_STUMM;
}

void setze_ziel_holt_ab(std::function<Abholantwort(Hwnd)> ersatz) {
  auto& s = holt_ab_slot();
  std::lock_guard guard(s.mutex);
  s.ersatz = ersatz ? std::make_shared<const std::function<Abholantwort(Hwnd)>>(std::move(ersatz))
                    : nullptr;
}

std::string _abholstatus(Hwnd hwnd) {
  std::shared_ptr<const std::function<Abholantwort(Hwnd)>> ersatz;
  {
    auto& s = holt_ab_slot();
    std::lock_guard guard(s.mutex);
    ersatz = s.ersatz;
  }
  return _als_pumpstatus(ersatz ? (*ersatz)(hwnd) : Abholantwort{_ziel_holt_ab(hwnd)});
}

bool _fenster_gewechselt(std::optional<Hwnd> vorher, std::optional<Hwnd> jetzt) {
  return vorher && jetzt && *vorher && *jetzt && *vorher != *jetzt;
}

}  // namespace quorvel::injector
