#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../app/app_test_support.h"
#include "port_vorrat.h"
#include "schreibtisch.h"
#include "x_session.h"

// Everything a dictation on this machine meets, each part real and of the
// test's own: an X server with a window manager and the accessibility bus,
// the account service on a loopback port with fresh data and a fresh key,
// the real program with its own whisper-server child and the generated test
// model, a microphone that speaks a clip made with espeak-ng, and the target
// program to type into.
namespace quorvel::platform::x11 {
class X11Windows;
}

namespace quorvel::testing::e2e {

namespace fs = std::filesystem;

// Bound of every wait on the program: long enough for a loaded machine.
inline constexpr std::chrono::seconds FRIST{90};
// How long the key stays down after the clip's end.
inline constexpr double NACHLAUF_S = 0.8;

std::string lesen(const fs::path& datei);
std::vector<std::string> zeilen(const fs::path& datei);

class Kontodienst {
 public:
  // Starts the service `programm` on a free port with its data in `daten`
  // (the same data folder keeps key and accounts over a restart, also into
  // a later release of the service).
  explicit Kontodienst(fs::path daten, fs::path programm = QUORVEL_KONTO_PROGRAMM);
  ~Kontodienst() { anhalten(); }
  bool laeuft() const { return port_ > 0; }
  void anhalten();
  std::string basis() const { return "http://127.0.0.1:" + std::to_string(port_); }
  const std::string& schluessel() const { return schluessel_; }

 private:
  fs::path daten_;
  std::shared_ptr<platform::Child> kind_;
  int port_ = 0;
  std::string schluessel_;
};

class Welt : public StartTest {
 public:
  void SetUp() override;
  void TearDown() override;

  // Starts the real program on the session (again); false when it did not
  // show its main window (with `fenster_abwarten`), or did not start.
  bool programm_starten(bool fenster_abwarten = true);
  // The same program installed in a folder of the test's own, whose
  // interface files `anpassen` may change; the next start runs it. False
  // (with the reason in `warum`) when it cannot be installed here.
  bool programm_einrichten(const std::function<void(const fs::path& qml)>& anpassen, std::string& warum);
  // Merges `werte` into the settings the next start reads.
  void einstellen(const nlohmann::ordered_json& werte);
  // The program ends; the account service comes back as its later release,
  // which names newer terms; the program starts again and meets it.
  void neue_fassung_veroeffentlichen();
  void programm_beenden() { programm_.reset(); }
  int programm_pid() const;

  // The way a new user signs in: the main window's entry, the sign-up of a
  // fresh address the service confirms at once, the sign-in with it, then
  // the terms accepted through the legal mask's own controls.
  void anmelden_und_annehmen(const std::string& adresse);
  // The terms accepted through the legal mask's own controls.
  void annehmen();
  // Where the welcome window stands in front, continues past it: through
  // the set-up's steps where it shows them, else as a user who has nothing
  // to set up does.
  void einrichtung_fortsetzen();
  // The set-up's steps as a new user walks them: the dictation language,
  // on without measuring, past the recogniser question where it comes, the
  // trial skipped, and the finish, which closes the welcome window.
  void einrichtung_durchlaufen();
  // Whether the program offers the one-time avatar sheet once the set-up ends.
  bool avatarblatt_faellig() const;
  // The set-up's steps were walked to their finish in this run.
  bool einrichtung_fertig() const { return einrichtung_fertig_; }
  // Focuses `feld` of the target, holds the push-to-talk shortcut while the
  // clip plays and releases it (with `umschalten`: presses the toggle
  // shortcut at the start and at the end); then waits until the pill is
  // back at rest.
  // `waehrend` runs while the recording runs.
  void diktieren(const std::string& feld, bool umschalten = false, const std::function<void()>& waehrend = {});
  // The same up to the release, without waiting for what follows.
  void sprechen(const std::string& feld, bool umschalten = false, const std::function<void()>& waehrend = {});

  // The program's data folder and its files.
  fs::path daten() const;
  // The legal proof of the stored account state, as the program keeps it.
  std::string beweis() const;
  std::vector<std::string> pillenzustaende() const { return zeilen(arbeit_ / "pille.txt"); }
  std::vector<std::string> rohantworten() const { return zeilen(arbeit_ / "roh.jsonl"); }
  // The journal's dictations in the order they began: each one's states
  // and the codes its end states carry.
  struct Diktat {
    std::string kennung;
    std::vector<std::string> zustaende;
    std::vector<std::string> enden;
    std::vector<std::string> codes;
  };
  std::vector<Diktat> diktate() const;
  std::vector<fs::path> rettungen() const;
  // The journal the running program writes; none before its first line.
  std::optional<fs::path> laufendes_journal() const;
  // The process id of the program's whisper-server child; 0 while none runs.
  int server_pid() const;


 protected:
  std::string warum_nicht_;
  std::unique_ptr<XSession> sitzung_;
  std::unique_ptr<Schreibtisch> tisch_;
  std::unique_ptr<TargetProgram> ziel_;
  std::shared_ptr<platform::x11::X11Windows> fenster_;
  std::unique_ptr<Kontodienst> dienst_;
  std::unique_ptr<Programm> programm_;
  fs::path arbeit_;
  fs::path programm_datei_ = QUORVEL_EXE;
  fs::path clip_;
  double clip_sekunden_ = 0.0;
  int port_ = 0;
  int serverport_ = 0;
  std::optional<testing::Portvorrat> instanzports_;
  std::optional<testing::Portvorrat> serverports_;
  // What the next starts of the program find in their environment beyond
  // this process's, and the names (beginnings) they do not find there. This
  // process's own environment is not changed once the desktop's threads
  // run: they read it.
  std::vector<std::pair<std::string, std::string>> umgebung_dazu_;
  std::vector<std::string> umgebung_weg_;
  bool einrichtung_fertig_ = false;

 public:
  // A new user's first dictation into the target's line, once signed in as
  // `adresse` with the terms accepted: the pill's states in order, exactly
  // the engine's text after the text stages typed, one journal entry
  // delivered with D-000, no key down, the clipboard as it was, no rescue
  // file; after the program ended, the account's history holds the text
  // and quorvel.log neither the text nor a token.
  void erstes_diktat_pruefen(const std::string& adresse);
};

}  // namespace quorvel::testing::e2e
