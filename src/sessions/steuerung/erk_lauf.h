#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "sessions/sitzung_steuerung.h"

// What the session bridge needs of a recognition run of a stored recording
// (the session recognition core or a test's stand-in), and how its state
// records read for the window. Qt-free.
namespace quorvel::ui_qml::sitzung_steuerung {

class ErkKern {
 public:
  virtual ~ErkKern() = default;
  // Reads the file once and cuts it; ends early, raising, once `abbruch`
  // answers true.
  virtual void vorbereiten(std::function<bool()> abbruch) = 0;
  virtual void start() = 0;
  virtual void pause() = 0;
  virtual void weiter() = 0;
  virtual void abbrechen() = 0;
  // Failed places taken up again; 0: none.
  virtual int noch_einmal() = 0;
  virtual nlohmann::ordered_json stand() const = 0;
  // Until its own thread ended (it then holds no file), at most `frist_s`.
  virtual bool warte(double frist_s) = 0;
  // The sentences recognised so far, in reading order; null where the core
  // keeps none for the window (its result file is read then).
  virtual nlohmann::ordered_json ergebnis() const { return nullptr; }
};

using AufStand = std::function<void(const nlohmann::ordered_json& stand)>;
using ErkFabrik = std::function<std::shared_ptr<ErkKern>(const std::filesystem::path& datei,
                                                         const std::filesystem::path& ordner, AufStand auf_stand)>;

// The session recognition core over the dictation's recognition and door.
std::shared_ptr<ErkKern> echte_erkennung(const std::filesystem::path& datei, const std::filesystem::path& ordner,
                                         AufStand auf_stand, Erkennung erkenne, Nebentuer tuer,
                                         Diktatlage lage = {});

// Whether the dictation engine lent by `lage` runs on a graphics card;
// false without one or when the question raises.
bool hat_gpu(const Diktatlage& lage) noexcept;
// This machine's expected seconds of computing per second of speech: the
// factor learnt in the tempo file of the sessions base folder for this kind
// of machine, else the kind's start value (also when the file cannot be
// read). Reads one small file.
double erk_faktor(const std::filesystem::path& basis, bool grafikkarte) noexcept;

// The window's run state of a core state record: "bereitet", "laeuft",
// "pause", "fertig", "fehler" or "" (cancelled, unknown).
std::string erk_zustand_aus(const nlohmann::ordered_json& stand);

// What the window shows of a state record.
struct ErkAnzeige {
  double anteil = 0.0;  // 0 to 1
  double rest_s = -1.0; // -1: unknown
  std::string satz;     // the last sentence, white space made single blanks
  bool wartet = false;  // a dictation goes first
  int fehler_stellen = 0;
};
ErkAnzeige erk_anzeige(const nlohmann::ordered_json& stand);

}  // namespace quorvel::ui_qml::sitzung_steuerung
