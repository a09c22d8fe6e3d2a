#include "dictation/injection/inject_guard.h"

#include <algorithm>
#include <atomic>

#include "core/logging.h"
#include "platform/backend.h"
#include "platform/utf16.h"

namespace quorvel::inject_guard {
namespace {

constexpr std::uint32_t KLASSENPUFFER = 96;

std::atomic<bool> haengen_gemeldet{false};

std::string klein(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return text;
}

bool ist_edit(const std::string& klasse) { return klein(klasse).find("edit") != std::string::npos; }

}  // namespace

bool looks_like_password(const std::optional<std::string>& class_name, std::int64_t style,
                         std::int64_t password_char) {
  if (!ist_edit(class_name.value_or(""))) return false;
  return (style & ES_PASSWORD) != 0 || password_char != 0;
}

std::pair<bool, std::int64_t> frage_maskierzeichen(platform::WindowApi& user32, platform::Hwnd hwnd,
                                                   std::uint32_t timeout_ms) {
  std::uintptr_t ergebnis = 0;
  const auto antwort = user32.send_message_timeout(hwnd, EM_GETPASSWORDCHAR, 0, 0,
                                                   SMTO_NORMAL | SMTO_ABORTIFHUNG, timeout_ms, &ergebnis);
  if (antwort.value == 0) return {false, 0};
  return {true, static_cast<std::int64_t>(ergebnis)};
}

std::shared_ptr<platform::WindowApi> _hole_user32() { return platform::window_api(); }

platform::Hwnd _fokussiertes_fenster(platform::WindowApi& user32) {
  const platform::Hwnd fg = user32.get_foreground_window().value;
  const platform::Tid tid = user32.get_window_thread_process_id(fg).value.thread;
  platform::GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  if (user32.get_gui_thread_info(tid, info).value && info.hwndFocus != 0) return info.hwndFocus;
  return fg;
}

std::string passwortfeld_status() noexcept {
  try {
    const auto user32 = _hole_user32();
    if (!user32) return STATUS_NEIN;
    const platform::Hwnd hwnd = _fokussiertes_fenster(*user32);
    if (hwnd == 0) return STATUS_NEIN;
    const std::string klasse = platform::to_utf8(user32->get_class_name(hwnd, KLASSENPUFFER).value);
    const std::int64_t stil = user32->get_window_long(hwnd, platform::GWL_STYLE).value;
    if (looks_like_password(klasse, stil, 0)) return STATUS_JA;
    if (!ist_edit(klasse)) return STATUS_NEIN;
    const auto [antwortete, zeichen] = frage_maskierzeichen(*user32, hwnd);
    if (!antwortete) {
      if (!haengen_gemeldet.exchange(true)) {
        logging::get("inject_guard")
            .warning(
                "Passwortfeld-Pruefung: Zielfenster antwortet nicht innerhalb von {} ms. Ausgabe laeuft "
                "weiter, nicht Zugestelltes meldet die Bilanz.",
                ANTWORT_ZEITGRENZE_MS);
      }
      return STATUS_UNKLAR;
    }
    return looks_like_password(klasse, stil, zeichen) ? STATUS_JA : STATUS_NEIN;
  } catch (...) {
    return STATUS_NEIN;
  }
}

bool is_password_field_focused() noexcept { return passwortfeld_status() == STATUS_JA; }

}  // namespace quorvel::inject_guard
