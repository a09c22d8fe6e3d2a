#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "dictation/injection/injector/bilanz.h"
#include "dictation/injection/injector/strom_inject.h"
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
  friend class StreamInject;   // a streamed dictation books into this delivery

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

  // Delivers one finished text at the cursor of the window in front, in
  // one piece, and returns when it is accounted for (after the automatic
  // Enter, when that follows). The outcome is read afterwards from
  // `blocked`, `grund`, `meldung`, `bilanz` and `zustellstatus`. `ziel_hwnd`
  // is the window remembered at recording start; with `strict_target` the
  // text may only go there (raises std::invalid_argument
  // "strict_target_requires_window" without one, before anything changes),
  // and `still_valid` must keep saying yes for the text to go on. Waits
  // while another delivery of the process runs.
  void insert(std::string_view text, std::optional<platform::Hwnd> ziel_hwnd = std::nullopt,
              bool strict_target = false, std::function<bool()> still_valid = {});
  // A streamed dictation: the clean start state, then the session that
  // types its pieces. The session holds the process's delivery gate until
  // its `end`. `fliessend`: streamed insertion is the user's chosen way.
  StreamInject begin_stream(bool fliessend, std::optional<platform::Hwnd> ziel_hwnd = std::nullopt);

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

  // Whether text may go out under the legal terms: the owner's gate when
  // given, open in a development run, else the stored acceptance. A gate
  // that cannot be asked is closed.
  bool _legal_allowed();
  // The account whose acceptance counts (empty with the owner's own gate),
  // so a stream notices a change of account. Failures pass on.
  std::string _legal_subject();

  // Whether the control that has the focus in the window in front is a
  // password field (never with `password_guard` off). The answer is bound
  // to the control examined, so the next send asks again only when the
  // focus moved. Never fails.
  bool _passwortfeld_im_ziel();
  // A refused password field closes the text's balance at once, so the
  // next delivery does not report it as never settled.
  void _passwortfeld_abrechnen();

  // Right before the first character: is there a window for the text? May
  // bring the window remembered at recording start back to the front.
  std::string _ziel_freimachen(std::optional<platform::Hwnd> ziel_hwnd);
  // Whether writing may start, and the window seen in front for that
  // answer. Only the program's own window without a focused field of its
  // own says no; a foreign window that came forward keeps the text.
  std::pair<bool, std::optional<platform::Hwnd>> _ziel_haelt(std::optional<platform::Hwnd> ziel_hwnd);
  // A text without a target goes to the clipboard for the user, without a
  // keystroke, and the dictation is accounted for.
  void _kein_ziel_retten(const std::string& text);

  // The only place that sends Enter: waits _RESTORE_NACH, then, with no
  // modifier held and `noch_recht` (when given) still saying yes, presses
  // and always releases Enter. A failed key-down raises after the key-up.
  static void _enter_druecken(const std::function<bool()>& noch_recht = {});
  // Asked again right before the automatic Enter: the window Enter is
  // bound to is still in front, the strict target holds, the legal terms
  // still allow it and no password field has the focus (the last two
  // record their reason).
  bool _auto_enter_noch_erlaubt();

  // The levels of the chain that the path for the window in front starts
  // at; returns what none of them delivered.
  std::string _zustellen(const std::string& text);

  // The clean start of a streamed dictation on the calling thread: nothing
  // of an earlier dictation's outcome sticks to it, and a stream chosen
  // other than by the user's output way is recorded as a path switch.
  void _strom_start(bool fliessend);

 protected:
  bool _auto_enter_erlaubt = false;
  std::optional<platform::Hwnd> _auto_enter_hwnd;
  std::optional<std::string> _bestellte_kopie;

 private:
  // From the legal gate to the Enter decision, for one text.
  void _insert_core(const std::string& text, std::optional<platform::Hwnd> ziel_hwnd);
  // Level 4: the rest into the clipboard and in with the own Ctrl+V.
  void _rette_rest(const std::string& rest);
  // The automatic Enter after a one-shot text, when everything still holds.
  void _auto_enter_entscheiden();
  // Forgets the outcome of the previous dictation, before a new one.
  void _ausgang_zuruecksetzen();
  // A password field stopped this delivery's output: the rest is neither
  // typed, pasted nor placed anywhere.
  void _passwortstopp_buchen();
};

}  // namespace quorvel::injector
