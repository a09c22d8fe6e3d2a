#pragma once

#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dictation/triggers/hotkeys/kuerzel.h"
#include "dictation/triggers/hotkeys/tastennamen.h"
#include "platform/clock.h"
#include "platform/hooks.h"

// The global shortcuts, whatever program has the focus: push-to-talk (active
// while all its keys are held), the toggle (fires at each completion) and
// named extra shortcuts of other features, read from a low-level keyboard
// hook and, while a shortcut holds a mouse button, a low-level mouse hook,
// each on a thread of its own. Signals are emitted on the hook thread that
// saw the event, so receivers on the interface thread get them queued.
namespace quorvel::hotkeys {

// How often transitions may come before it is a loop, not a person.
inline constexpr double _STORM_WINDOW = 1.0;
inline constexpr std::size_t _STORM_MAX = 40;
inline constexpr double _STORM_PAUSE = 3.0;
inline constexpr std::size_t _STORM_SERIE = 3;
inline constexpr double _STORM_SERIE_FENSTER = 60.0;
// How long our own registered Ctrl tap may take to come back through the hook.
inline constexpr double _IGNORE_TTL = 0.5;
// Windows sends a left Ctrl right before AltGr; that Ctrl is not the user's.
inline constexpr double _ALTGR_PHANTOM = 0.06;

// Whether the key is down now (GetAsyncKeyState); true when that cannot be
// asked, so no caller assumes a release it cannot see.
bool _vk_unten(platform::InputApi* input, std::uint32_t vk);

// A key event of the hook: its code and what it types now.
Tastenereignis _tastenereignis(platform::InputApi* input, std::uint32_t vk);

// A mouse button belongs to a shortcut for this press / may be swallowed.
bool maus_zaehlt(const std::string& name, const Tastensatz& kombi, const std::set<std::string>& gedrueckt);
bool maus_schlucken(const std::string& name, const Tastensatz& kombi);

// Reported (under "hotkey_belegt_" and the shortcut's name) for a shortcut
// another program holds on the desktop: it may reach that program first.
class KuerzelBelegt : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the listener runs on.
struct Umgebung {
  std::shared_ptr<platform::InputApi> input;  // none: no global shortcuts here
  std::shared_ptr<platform::Clock> clock = platform::system_clock();
  // The injector's notices of our own Ctrl tap; empty ones are skipped.
  std::function<void()> tap_beginnt;
  std::function<void()> tap_endet;
};

// The injector's notices, for the program's one listener.
Umgebung umgebung_mit_injektor(std::shared_ptr<platform::InputApi> input);

class GlobalHotkeys : public QObject {
  Q_OBJECT

 public:
  inline static const Tastensatz _MENUE_TASTEN{"win", "altgr", "alt"};

  explicit GlobalHotkeys(std::string ptt_key = "left windows+left alt",
                         std::string toggle_key = "left windows+space", Umgebung umgebung = {});
  ~GlobalHotkeys() override;

  // Raises when the keyboard hook cannot start (no input facility).
  void start();
  void stop();
  void rebind(std::string ptt_key, std::string toggle_key);
  bool erkannt_verbinden(QObject* backend);
  // name → shortcut text; a value that is not a text, or "", is off.
  bool setze_zusatz(const nlohmann::ordered_json& kuerzel);
  bool setze_zusatz_fest(const std::string& name, const nlohmann::json& kombi);
  // A copy of the raw table the last setze_zusatz took.
  std::vector<std::pair<std::string, std::string>> zusatz_roh() const;
  bool kombi_belegt(const nlohmann::json& kombi) const;
  // The Windows keys (91, 92) the user physically holds; none without a
  // running keyboard hook.
  std::optional<std::set<std::uint32_t>> discord_windows_state() const;
  bool braucht_maus() const;

  // What the hooks call for each event (start builds them from these).
  platform::KeyboardHookThread::Callbacks tasten_rueckrufe();
  platform::MouseHookThread::Callbacks maus_rueckrufe();

  std::string ptt_key() const;
  std::string toggle_key() const;
  Tastensatz ptt() const;
  Tastensatz tog() const;
  // Monotonic seconds of the last end of push-to-talk or the last toggle.
  std::optional<double> zuletzt_losgelassen() const;

 Q_SIGNALS:
  void ptt_pressed();
  void ptt_released();
  void toggle();
  void storm_detected();
  void zusatz_gedrueckt(const QString& name);
  void zusatz_losgelassen(const QString& name);
  void erkannt(const QString& was, bool gedrueckt);

 private:
  // Keyboard path (press and release handling).
  platform::FilterVerdict _win32_event_filter(const platform::KeyboardEvent& e);
  void _on_event(const platform::KeyboardEvent& e);
  // The key's names; none (reported under `kontext`) when naming fails.
  std::optional<std::vector<std::string>> benennen(const platform::KeyboardEvent& e, std::string_view kontext);
  void _on_press(const platform::KeyboardEvent& e);
  void _on_release(const platform::KeyboardEvent& e);
  void _druck(const std::string& c);
  void _los(const std::string& c);
  void _los_schritte(const std::string& c, bool& ptt_geschuldet);
  bool _note_transition();
  bool _consume_ignore(const std::string& c);
  bool komplett(const Tastensatz& kombi) const;
  // Ends every active shortcut with its release signals (before a restart
  // or the storm guard's stop: a push-to-talk never stays open).
  void _alle_beenden();
  double jetzt() const { return umgebung_.clock->seconds(); }

  // Mouse path.
  void _maus_starten();
  platform::FilterVerdict _maus_filter(const platform::MouseEvent& e);
  bool _maus_ereignis(const std::string& name, bool gedrueckt);

  // Start-menu guard.
  bool _menue_schutz_fuer(const Tastensatz& kombi) const;
  bool _braucht_menue_schutz() const { return _menue_schutz_fuer(_ptt); }
  void _suppress_start_menu();
  void _menue_schutz_anmelden();
  void _tap_starten();
  void _tap();
  void taps_abwarten();

  // Hooks.
  void _zusatz_rechnen();
  // Hands the shortcuts to the desktop, which holds their swallowed clicks
  // back where a hook cannot, and reports those another program holds.
  void griffe_setzen();
  // Takes the hooks out and asks them to end; `warten` joins them (never on
  // a hook thread).
  void hooks_beenden(bool warten);
  bool hat_listener() const;

  Umgebung umgebung_;
  std::string ptt_key_;
  std::string toggle_key_;
  Tastensatz _ptt;
  Tastensatz _tog;

  mutable std::recursive_mutex _zustand;
  std::set<std::string> _pressed;
  std::map<std::uint32_t, std::vector<std::string>> _vk_namen;
  bool _ptt_active = false;
  bool _tog_active = false;
  std::vector<std::pair<std::string, Tastensatz>> _zusatz;
  std::vector<std::pair<std::string, std::string>> _zusatz_roh;
  std::vector<std::pair<std::string, std::string>> _zusatz_fest;
  std::set<std::string> _zusatz_aktiv;
  std::set<std::string> _maus_geschluckt;
  std::set<std::string> _maus_gezaehlt;
  std::map<std::string, int> _ignore;
  std::map<std::string, double> _ignore_until;
  std::vector<double> _transitions;
  double _sturm_bis = 0.0;
  std::vector<double> _sturm_zeiten;
  double _last_ctrl_t = 0.0;
  std::optional<double> zuletzt_losgelassen_;

  // Written by the keyboard filter alone, read from any thread.
  std::array<std::atomic<bool>, 2> _windows_physical{};

  mutable std::mutex hooks_sperre_;
  std::unique_ptr<platform::KeyboardHookThread> _listener;
  std::unique_ptr<platform::MouseHookThread> _maus_listener;
  // Hooks the storm guard ended from a hook thread; joined on the next start.
  std::vector<std::unique_ptr<platform::KeyboardHookThread>> alte_tasten_;
  std::vector<std::unique_ptr<platform::MouseHookThread>> alte_maeuse_;

  struct Tap {
    std::jthread faden;
    std::shared_ptr<std::atomic<bool>> fertig;
  };
  std::mutex taps_sperre_;
  std::vector<Tap> taps_;
};

}  // namespace quorvel::hotkeys
