#include "dictation/injection/zustellnachweis.h"

#include <algorithm>
#include <array>
#include <memory>

#include "dictation/injection/injector/fenster_fakten.h"
#include "dictation/injection/injector/steuerzeichen.h"
#include "platform/backend.h"
#include "platform/utf16.h"

namespace quorvel::zustellnachweis {
namespace {

using platform::Hwnd;

const std::array<const char*, 3> EDIT_KLASSEN = {"edit", "richedit20w", "richedit50w"};
constexpr std::uint32_t FLAGS = 34;  // SMTO_ABORTIFHUNG | SMTO_ERRORONEXIT
constexpr std::uint32_t FRIST_MS = 80;
constexpr std::size_t LAENGSTER_TEXT = 16384;

struct Feld {
  Hwnd hwnd;
  Hwnd top;
};

std::optional<std::uintptr_t> _message(platform::WindowApi& windows, Hwnd hwnd, std::uint32_t msg,
                                       std::uintptr_t wparam = 0, std::uintptr_t lparam = 0) {
  std::uintptr_t result = 0;
  const auto sent = windows.send_message_timeout(hwnd, msg, wparam, lparam, FLAGS, FRIST_MS, &result);
  if (sent.value == 0) return std::nullopt;
  return result;
}

std::optional<Feld> _feld(platform::WindowApi& windows) {
  const auto top = windows.get_foreground_window();
  if (!top.ok() || top.value == 0) return std::nullopt;
  const auto owner = windows.get_window_thread_process_id(top.value);
  if (!owner.ok() || owner.value.thread == 0) return std::nullopt;
  platform::GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  if (!windows.get_gui_thread_info(owner.value.thread, info).value || info.hwndFocus == 0) {
    return std::nullopt;
  }
  const auto klasse = windows.get_class_name(info.hwndFocus, 80);
  if (!klasse.ok() || klasse.value.empty()) return std::nullopt;
  const std::string klein = injector::klein_utf8(klasse.value);
  if (std::find(EDIT_KLASSEN.begin(), EDIT_KLASSEN.end(), klein) == EDIT_KLASSEN.end()) {
    return std::nullopt;
  }
  const auto style = windows.get_window_long(info.hwndFocus, platform::GWL_STYLE);
  if (!style.ok() || (static_cast<std::uint32_t>(style.value) & platform::ES_PASSWORD)) {
    return std::nullopt;
  }
  // A rich edit masks its text without the password style: the mask itself
  // decides, and a field that does not say is not read either.
  const auto maske = _message(windows, info.hwndFocus, platform::EM_GETPASSWORDCHAR);
  if (!maske || *maske != 0) return std::nullopt;
  return Feld{info.hwndFocus, top.value};
}

std::optional<std::u16string> _text(platform::WindowApi& windows, Hwnd hwnd) {
  const auto length = _message(windows, hwnd, platform::WM_GETTEXTLENGTH);
  if (!length || *length > LAENGSTER_TEXT) return std::nullopt;
  std::u16string buffer(*length + 1, u'\0');
  if (!_message(windows, hwnd, platform::WM_GETTEXT, *length + 1,
                reinterpret_cast<std::uintptr_t>(buffer.data()))) {
    return std::nullopt;
  }
  return buffer.substr(0, buffer.find(u'\0'));
}

bool is_high(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

bool has_unpaired_surrogate(const std::u16string& s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (is_high(s[i]) && i + 1 < s.size() && is_low(s[i + 1])) {
      ++i;
    } else if (is_high(s[i]) || is_low(s[i])) {
      return true;
    }
  }
  return false;
}

// The field's expected content; none when a position cuts a surrogate pair.
std::optional<std::u16string> erwartet(const Probe& probe, const std::u16string& text) {
  if (has_unpaired_surrogate(probe.before)) return std::nullopt;
  const std::size_t size = probe.before.size();
  const std::size_t a = std::min<std::size_t>(probe.a, size);
  const std::size_t b = std::min<std::size_t>(probe.b, size);
  auto cuts = [&](std::size_t at) { return at > 0 && at < size && is_low(probe.before[at]); };
  if (cuts(a) || cuts(b)) return std::nullopt;
  return probe.before.substr(0, a) + text + probe.before.substr(std::max(a, b));
}

std::u16string ohne_crlf(std::u16string s) {
  std::u16string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n') continue;
    out.push_back(s[i]);
  }
  return out;
}

std::optional<std::u16string> lies_tatsaechlich(const Probe& probe) {
  auto windows = platform::window_api();
  if (!windows) return std::nullopt;
  const auto feld = _feld(*windows);
  if (!feld || feld->hwnd != probe.hwnd || feld->top != probe.top) return std::nullopt;
  return _text(*windows, probe.hwnd);
}

}  // namespace

std::optional<Probe> vorher() {
  try {
    auto windows = platform::window_api();
    if (!windows) return std::nullopt;
    const auto feld = _feld(*windows);
    if (!feld) return std::nullopt;
    auto before = _text(*windows, feld->hwnd);
    if (!before) return std::nullopt;
    std::uint32_t a = 0, b = 0;
    if (!_message(*windows, feld->hwnd, platform::EM_GETSEL, reinterpret_cast<std::uintptr_t>(&a),
                  reinterpret_cast<std::uintptr_t>(&b))) {
      return std::nullopt;
    }
    return Probe{feld->hwnd, feld->top, std::move(*before), a, b};
  } catch (...) {
    return std::nullopt;
  }
}

std::string nachher(const std::optional<Probe>& probe, const std::string& text) {
  try {
    if (!probe) return NICHT_PRUEFBAR;
    const auto tatsaechlich = lies_tatsaechlich(*probe);
    if (!tatsaechlich) return NICHT_PRUEFBAR;
    const std::u16string gesendet = platform::to_utf16(text);
    const std::u16string als_getippt = platform::to_utf16(injector::_entschaerfe_steuerzeichen(text));
    const auto wie_gesendet = erwartet(*probe, gesendet);
    const auto wie_getippt = erwartet(*probe, als_getippt);
    if (!wie_gesendet || !wie_getippt) return NICHT_PRUEFBAR;
    const std::u16string ist = ohne_crlf(*tatsaechlich);
    const bool gleich = ist == ohne_crlf(*wie_gesendet) || ist == ohne_crlf(*wie_getippt);
    return gleich ? BESTAETIGT : UNBESTAETIGT;
  } catch (...) {
    return NICHT_PRUEFBAR;
  }
}

bool gilt_als_zugestellt(const std::string& status) {
  return status == BESTAETIGT || status == NICHT_PRUEFBAR;
}

}  // namespace quorvel::zustellnachweis
