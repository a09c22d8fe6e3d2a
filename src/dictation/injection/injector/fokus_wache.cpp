#include "dictation/injection/injector/fokus_wache.h"

#include <algorithm>
#include <array>

#include "dictation/injection/injector/fenster_fakten.h"
#include "dictation/injection/injector/protokoll_anschluss.h"
#include "platform/backend.h"

namespace quorvel::injector {
namespace {

const std::array<const char*, 4> EINGABE_KLASSEN = {"textinput", "textfield", "textarea", "edit"};

std::string klein_ascii(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

bool ist_eingabe_klasse(const std::optional<std::string>& name) {
  const std::string klein = klein_ascii(name.value_or(""));
  return std::any_of(EINGABE_KLASSEN.begin(), EINGABE_KLASSEN.end(),
                     [&](const char* teil) { return klein.find(teil) != std::string::npos; });
}

bool _natives_eingabefeld(std::optional<Hwnd> vorn) {
  try {
    auto windows = platform::window_api();
    if (!vorn || !*vorn || !windows) return false;
    const auto owner = windows->get_window_thread_process_id(*vorn);
    if (!owner.ok()) return false;
    platform::GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    if (!windows->get_gui_thread_info(owner.value.thread, info).value) return false;
    const Hwnd fokus = info.hwndFocus;
    if (fokus == 0 || fokus == *vorn || !_ist_eigenes_fenster(fokus)) return false;
    const auto klasse = windows->get_class_name(fokus, 96);
    return ist_eingabe_klasse(klasse.ok() ? klein_utf8(klasse.value) : "");
  } catch (...) {
    return false;
  }
}

void Fokuswache::melden(const std::string& klasse, std::optional<bool> ist_feld, bool passwort,
                        std::optional<Hwnd> hwnd) {
  std::lock_guard guard(fokus_lock_);
  fokus_klasse_ = klasse;
  fokus_ist_feld_ = ist_feld ? *ist_feld : ist_eingabe_klasse(klasse);
  fokus_passwort_ = passwort;
  fokus_hwnd_ = hwnd && *hwnd ? hwnd : std::nullopt;
  fokus_gemeldet_ = true;
}

bool Fokuswache::eigenes_eingabefeld_fokussiert(std::optional<Hwnd> vorn) {
  bool gemeldet, ist_feld, passwort;
  std::string klasse;
  std::optional<Hwnd> gemeldetes_fenster;
  {
    std::lock_guard guard(fokus_lock_);
    gemeldet = fokus_gemeldet_;
    klasse = fokus_klasse_;
    ist_feld = fokus_ist_feld_;
    passwort = fokus_passwort_;
    gemeldetes_fenster = fokus_hwnd_;
  }
  const bool vorn_da = vorn && *vorn;
  if (gemeldet && vorn_da && gemeldetes_fenster && *gemeldetes_fenster != *vorn) {
    protokoll_zeile("die Fokusmeldung (" + klasse +
                    ") gehoert einem anderen Fenster als dem, das vorn steht - sie entscheidet hier "
                    "nicht");
    return _natives_eingabefeld(vorn);
  }
  if (!gemeldet) return _natives_eingabefeld(vorn);
  if (ist_feld && passwort) {
    protokoll_zeile("eigenes Eingabefeld (" + klasse + ") ist maskiert - dorthin geht kein Diktat");
    return false;
  }
  return ist_feld;
}

Fokuswache& fokuswache() {
  static Fokuswache wache;
  return wache;
}

void fokus_melden(const std::string& klasse, std::optional<bool> ist_feld, bool passwort,
                  std::optional<Hwnd> hwnd) {
  fokuswache().melden(klasse, ist_feld, passwort, hwnd);
}

bool _eigenes_eingabefeld_fokussiert(std::optional<Hwnd> vorn) {
  return fokuswache().eigenes_eingabefeld_fokussiert(vorn);
}

}  // namespace quorvel::injector
