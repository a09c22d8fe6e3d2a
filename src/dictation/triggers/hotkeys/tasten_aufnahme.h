#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "dictation/triggers/hotkeys/global_hotkeys.h"

// One recording of a new shortcut for the settings page: keys and mouse
// buttons are collected while held, the combination is reported after every
// counted press (`live`) and once at the end (`fertig`, "" = cancelled). It
// ends when all that was counted is let go again; Esc and a left click
// cancel. Keys still reach the focused window; counted mouse buttons are
// swallowed, except inside the free area (the cancel button), whose clicks
// pass unrecorded.
namespace quorvel::hotkeys {

inline constexpr double AUFNAHME_VERLOREN_S = 0.3;  // a held key counts as lost after this
inline constexpr double AUFNAHME_WACHE_S = 0.15;    // how often the watch looks
inline constexpr const char* AUFNAHME_WACHE_NAME = "tasten-aufnahme-wache";

// A screen rectangle in physical pixels.
struct Flaeche {
  int left = 0, top = 0, width = 0, height = 0;
};

class TastenAufnahme {
 public:
  using Rueckruf = std::function<void(const std::string&)>;

  // `live` and `fertig` run with the recorder's lock held on a hook or watch
  // thread: quick, thread-safe, and never calling back into the recorder.
  TastenAufnahme(Rueckruf live, Rueckruf fertig, Umgebung umgebung);
  ~TastenAufnahme();
  TastenAufnahme(const TastenAufnahme&) = delete;
  TastenAufnahme& operator=(const TastenAufnahme&) = delete;

  // Raises when the keyboard hook cannot start.
  void start();
  // Ends the recording without a result.
  void stop();
  void setze_freiflaeche(std::optional<Flaeche> flaeche);
  bool in_freiflaeche(int x, int y) const;

  bool druck(const std::string& name);
  bool los(const std::string& name);

  // Is the key physically down now; replaceable.
  std::function<bool(std::uint32_t vk)> _unten;

 private:
  void _beenden(const std::string& text);
  void hooks_anhalten();
  void _taste_druck(const platform::KeyboardEvent& e);
  void _taste_los(const platform::KeyboardEvent& e);
  std::string erster_name(const platform::KeyboardEvent& e);
  void _nachsehen();
  void _wache();
  platform::FilterVerdict _maus_filter(const platform::MouseEvent& e);
  bool _maus_knopf(const std::string& name, bool gedrueckt, int x, int y);

  Rueckruf _live;
  Rueckruf _fertig;
  Umgebung umgebung_;

  std::mutex _sperre;
  std::set<std::string> _gehalten;
  std::set<std::string> _alle;
  std::set<std::string> _geschluckt;
  std::atomic<bool> _vorbei{false};

  // Written on the keyboard hook thread, swept by the watch.
  std::mutex vk_sperre_;
  std::map<std::uint32_t, std::string> _vk_name;
  std::map<std::uint32_t, double> _vk_zeit;

  mutable std::mutex flaeche_sperre_;
  std::optional<Flaeche> freiflaeche_;
  std::set<std::string> _frei_gedrueckt;  // mouse hook thread only

  std::unique_ptr<platform::KeyboardHookThread> _tasten;
  std::unique_ptr<platform::MouseHookThread> _maus;
  std::mutex wache_sperre_;
  std::condition_variable wache_cv_;
  std::thread wache_;
};

}  // namespace quorvel::hotkeys
