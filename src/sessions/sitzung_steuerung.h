#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/nutzersatz.h"

namespace quorvel::sitzung_erkennung {
class DiktatWeg;
}

// The session recording bridge as far as the dictation controller hooks it
// up; the bridge itself comes with session recording.
namespace quorvel::ui_qml::sitzung_steuerung {

// One piece of 16 kHz mono samples in one language → its text. The caller
// holds the recognition lock.
using Erkennung = std::function<std::string(const std::vector<float>& ton, const std::string& sprache)>;
// The recognition lock's secondary door (a key dictation goes first): held
// while the answer lives, null when not had within `frist_s`.
using Nebentuer = std::function<std::shared_ptr<void>(double frist_s)>;

// What the dictation controller lends beside its recognition and its door,
// each read when used; every part may be missing.
struct Diktatlage {
  // The dictation language as the settings hold it now ("auto" when none).
  std::function<std::string()> sprache;
  // A dictation is being recorded or processed.
  std::function<bool()> beschaeftigt;
  // Keeps the idle unloader from unloading the model while a run works.
  std::function<void()> auf_arbeit;
  // Loads the engine's model when it is not loaded yet.
  std::function<void()> lade;
  // The dictionary's recognition prompt for a language, as a dictation in
  // that language would send it; nullopt: no prompt.
  std::function<std::optional<std::string>(const std::string& sprache)> prompt;
  // The same recognition as `Erkennung`, handing the engine a prompt; none:
  // the plain one, without a prompt.
  std::function<std::string(const std::vector<float>& ton, const std::string& sprache,
                            const std::optional<std::string>& prompt)>
      erkenne;
  // The dictation engine runs on a graphics card.
  std::function<bool()> grafikkarte;
  // A function applying the user dictionary's replacements with the
  // dictionary of the moment it was made; none: no dictionary.
  std::function<std::function<std::string(const std::string& text)>()> nachbearbeite;
};

// What file transcription reaches the session recognition by, each asked
// whenever it is needed, from any thread.
struct AbschriftAnbieter {
  // A fresh way to the engine for one run; raises while there is none.
  std::function<std::shared_ptr<sitzung_erkennung::DiktatWeg>()> weg;
  std::function<std::filesystem::path()> basis;  // the sessions base folder
  std::function<std::string()> besitzer;         // the owner key, "" for none
  std::function<bool()> grafikkarte;
  // The dictionary on one sentence, or none.
  std::function<std::function<std::optional<std::string>(const std::string& satz)>()> nachbearbeite;
  // Ready, else the user sentence saying why.
  std::function<std::pair<bool, nutzersatz::T>()> bereit;
  // Seconds of computing per second of speech on this machine.
  std::function<double()> faktor;
};

class SitzungSteuerung {
 public:
  virtual ~SitzungSteuerung() = default;
  // Sessions recognise their pieces through `erkenne`, each behind `tuer`,
  // in the dictation's language and state `lage`. Interface thread.
  virtual void setze_erkennung(Erkennung erkenne, Nebentuer tuer, Diktatlage lage) = 0;
  // The providers file transcription uses; none where this bridge offers
  // none. Any thread.
  virtual std::optional<AbschriftAnbieter> abschrift_anbieter() { return std::nullopt; }
};

}  // namespace quorvel::ui_qml::sitzung_steuerung
