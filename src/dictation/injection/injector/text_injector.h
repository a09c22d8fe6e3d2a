#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "dictation/injection/injector/bilanz.h"
#include "dictation/injection/injector/weg_wahl.h"
#include "platform/win32_types.h"

// The one object through which dictated text reaches the program in front:
// the user's output settings, the outcome of the last delivery, and the
// path choice with its switches. The controller brings it up to date before
// every dictation (`setze_weg`, `setze_programmwege`), so each dictation
// runs with the settings as they stand then; the object never writes them.
// Process-wide state (balance, clipboard ledger, log, focus report, tap
// marker) is shared by every injector object.
namespace quorvel::injector {

struct Injektoroptionen {
  nlohmann::ordered_json method = "paste";  // one of WEGE; anything else becomes "paste"
  bool restore_clipboard = true;    // kept; the user's clipboard is always handed back
  bool auto_enter = false;
  bool password_guard = true;
  bool strikt = false;  // forced-path mode: never another path than the chosen one
  std::function<bool()> legal_guard{};  // the legal-terms gate; empty: none
};

class TextInjector : public Zustellausgang {
  friend class InjektorKunde;  // the clipboard rescue's view of the delivery

 public:
  inline static const std::string ZIEL_FREI = "frei";
  inline static const std::string ZIEL_GEHOLT = "geholt";
  inline static const std::string ZIEL_EIGENES_FELD = "eigenes_feld";
  inline static const std::string ZIEL_KEINS = "keins";

  explicit TextInjector(Injektoroptionen optionen = {});

  std::function<bool()> legal_guard;
  std::string method;
  bool strikt = false;
  Programmwege programmwege;
  std::string hinweis_key;
  bool restore_clipboard = true;
  bool auto_enter = false;
  bool password_guard = true;
  std::string zustellstatus;  // empty until the first delivery

  // The window in front now; none when there is none (never 0).
  static std::optional<platform::Hwnd> vordergrund_hwnd();
  // The path now in force; a change is logged once.
  std::string setze_weg(const nlohmann::ordered_json& wert, std::optional<bool> strikt = std::nullopt);
  const Programmwege& setze_programmwege(const nlohmann::ordered_json& wert);

  // The first path for the window in front now; never fails.
  std::string _weg_fuer_ziel(std::int64_t text_laenge = 0);
  void _wahl_zuruecksetzen();
  // Whether switching to `nach` is allowed; records the first switch of the
  // dictation, whether made or refused.
  bool _weiche(const std::string& nach, const std::string& grund, std::int64_t zeichen = 0);
  // The typing level for what another path left open; returns what stays open.
  std::string _ausweichen(const std::string& text, const std::string& grund);

  // The typing level; returns what did not arrive. Never uses the clipboard.
  std::string _type(const std::string& text);
  // The block level; a text with characters above U+FFFF is pasted whole
  // when switching is allowed.
  std::string _sendinput_safe(const std::string& text);
  // One streamed piece, always typed; books what arrived.
  std::string _emit(const std::string& text, bool restore_clipboard = false);
  // The paste level (einfuegen_weg.cpp): the text into the clipboard, the
  // own checked Ctrl+V, the user's clipboard always ordered back; anything
  // unconfirmed goes whole to typing. Returns what did not arrive.
  std::string _paste(const std::string& text);

 protected:
  bool _auto_enter_erlaubt = false;
  std::optional<platform::Hwnd> _auto_enter_hwnd;
  std::optional<std::string> _bestellte_kopie;

 private:
  // A password field stopped this delivery's output: the rest is neither
  // typed, pasted nor placed anywhere.
  void _passwortstopp_buchen();
};

}  // namespace quorvel::injector
