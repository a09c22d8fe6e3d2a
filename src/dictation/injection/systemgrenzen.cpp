#include "dictation/injection/systemgrenzen.h"

#include <algorithm>
#include <chrono>

#include "dictation/injection/injector/erreichbarkeit.h"
#include "platform/backend.h"

namespace quorvel::systemgrenzen {

bool _eingabe_desktop_offen() {
  try {
    auto windows = platform::window_api();
    if (!windows) return true;
    const auto desktop = windows->open_input_desktop(0, false, platform::DESKTOP_READOBJECTS);
    if (!desktop.value) return false;
    windows->close_desktop(desktop.value);
    return true;
  } catch (...) {
    return true;
  }
}

std::string ziel_grenze(std::optional<platform::Hwnd> hwnd, const Pruefungen& pruefungen) {
  try {
    const bool offen =
        pruefungen.desktop_offen ? pruefungen.desktop_offen() : _eingabe_desktop_offen();
    if (!offen) return "gesperrt";
    if (!hwnd || *hwnd == 0) return "";
    const bool hoeher =
        pruefungen.hoeher ? pruefungen.hoeher(*hwnd) : injector::_ziel_laeuft_hoeher(*hwnd);
    return hoeher ? "admin" : "";
  } catch (...) {
    return "";
  }
}

std::string satz_schluessel(const std::string& grenze) {
  if (grenze == "admin") return "main.grenze.admin";
  if (grenze == "gesperrt") return "main.grenze.gesperrt";
  return "";
}

Einmalig::Einmalig(double ruhe_, Uhr uhr) : ruhe(ruhe_), uhr_(std::move(uhr)) {
  if (!uhr_) {
    uhr_ = [] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
    };
  }
}

bool Einmalig::neu(const std::string& grenze, std::optional<platform::Hwnd> schluessel) {
  if (std::find(GRENZEN.begin(), GRENZEN.end(), grenze) == GRENZEN.end()) return false;
  const double jetzt = uhr_();
  std::erase_if(gesehen_, [&](const auto& eintrag) { return jetzt - eintrag.second >= ruhe; });
  const auto key = std::make_pair(grenze, schluessel);
  if (gesehen_.count(key)) return false;
  gesehen_.emplace(key, jetzt);
  return true;
}

}  // namespace quorvel::systemgrenzen
