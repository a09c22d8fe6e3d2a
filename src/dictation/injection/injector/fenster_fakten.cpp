#include "dictation/injection/injector/fenster_fakten.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <chrono>

#include "platform/backend.h"
#include "platform/utf16.h"

namespace quorvel::injector {
namespace {

const std::array<const char*, 6> ZIEL_LAYOUTTASTEN = {
    "cdviewer.exe", "vmconnect.exe", "virtualboxvm.exe", "vmware.exe", "vmplayer.exe", "wfica32.exe"};

std::string datei_teil(std::string pfad) {
  std::replace(pfad.begin(), pfad.end(), '/', '\\');
  const auto slash = pfad.rfind('\\');
  return slash == std::string::npos ? pfad : pfad.substr(slash + 1);
}

}  // namespace

std::string klein_utf8(const std::u16string& text) {
  std::u16string out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const UChar*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 c;
    U16_NEXT(s, i, length, c);
    c = u_tolower(c);
    if (c > 0xFFFF) {
      out.push_back(static_cast<char16_t>(U16_LEAD(c)));
      out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return platform::to_utf8(out);
}

std::optional<platform::Pid> _fenster_prozess(Hwnd hwnd) {
  auto windows = platform::window_api();
  if (!hwnd || !windows) return std::nullopt;
  const auto owner = windows->get_window_thread_process_id(hwnd);
  if (!owner.ok() || owner.value.process == 0) return std::nullopt;
  return owner.value.process;
}

std::string _fenster_programmpfad(Hwnd hwnd) {
  const auto pid = _fenster_prozess(hwnd);
  auto windows = platform::window_api();
  if (!pid || !windows) return "";
  const auto process =
      windows->open_process(platform::PROCESS_QUERY_LIMITED_INFORMATION, false, *pid);
  if (!process.value) return "";
  const auto path = windows->query_full_process_image_name(process.value, 0, 1024);
  windows->close_handle(process.value);
  return path.ok() ? klein_utf8(path.value) : "";
}

std::string _fensterklasse(Hwnd hwnd) {
  auto windows = platform::window_api();
  if (!hwnd || !windows) return "";
  const auto name = windows->get_class_name(hwnd, 96);
  return name.ok() ? klein_utf8(name.value) : "";
}

bool _ziel_nur_einzeltasten(Hwnd hwnd) {
  if (!hwnd) return false;
  std::string pfad = _fenster_programmpfad(hwnd);
  std::replace(pfad.begin(), pfad.end(), '/', '\\');
  if (!pfad.empty()) {
    return datei_teil(pfad) == "notepad.exe" && pfad.find("\\windowsapps\\") != std::string::npos;
  }
  return _fensterklasse(hwnd) == _EDITOR_KLASSE;
}

bool _ziel_braucht_layouttasten(Hwnd hwnd) {
  if (!hwnd) return false;
  const std::string name = datei_teil(_fenster_programmpfad(hwnd));
  return std::find(ZIEL_LAYOUTTASTEN.begin(), ZIEL_LAYOUTTASTEN.end(), name) !=
         ZIEL_LAYOUTTASTEN.end();
}

bool _ist_eigenes_fenster(Hwnd hwnd) {
  const auto pid = _fenster_prozess(hwnd);
  auto windows = platform::window_api();
  return pid && windows && *pid == windows->get_current_process_id();
}

bool _fenster_lebt(Hwnd hwnd) {
  if (!hwnd) return false;
  auto windows = platform::window_api();
  if (!windows) return true;
  const auto exists = windows->is_window(hwnd);
  if (!exists.ok()) return true;
  if (!exists.value) return false;
  const auto visible = windows->is_window_visible(hwnd);
  return !visible.ok() || visible.value;
}

bool _fenster_minimiert(Hwnd hwnd) {
  auto windows = platform::window_api();
  if (!hwnd || !windows) return false;
  const auto iconic = windows->is_iconic(hwnd);
  return iconic.ok() && iconic.value;
}

bool _nach_vorn_holen(Hwnd hwnd) {
  auto windows = platform::window_api();
  if (!hwnd || !windows) return false;
  // The answers are not trusted: Windows may say yes and only schedule it.
  windows->bring_window_to_top(hwnd);
  windows->set_foreground_window(hwnd);
  auto clock = platform::clock();
  const auto warte = std::chrono::duration_cast<platform::Micros>(
      std::chrono::duration<double>(_ZIEL_WARTE_S));
  for (int runde = 0; runde < _ZIEL_RUNDEN; ++runde) {
    if (_vordergrund_hwnd() == hwnd) return true;
    clock->sleep_for(warte);
  }
  return _vordergrund_hwnd() == hwnd;
}

std::optional<Hwnd> _vordergrund_hwnd() {
  auto windows = platform::window_api();
  if (!windows) return std::nullopt;
  const auto front = windows->get_foreground_window();
  if (!front.ok() || front.value == 0) return std::nullopt;
  return front.value;
}

}  // namespace quorvel::injector
