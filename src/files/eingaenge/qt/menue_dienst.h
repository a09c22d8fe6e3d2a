#pragma once

#include <optional>
#include <string>
#include <utility>

// What the inputs bridge needs of the right-click menu: read its state,
// switch it, and reconcile it with the current program at start-up.
namespace quorvel::eingaenge::bruecke {

struct Befund {
  bool ok = false;
  int geschrieben = 0;
  std::string grund;  // "kein_ziel": no program for the menu command
};

class MenueDienst {
 public:
  virtual ~MenueDienst() = default;
  // (program part of the command line, icon program), none when no startable
  // program can be named.
  virtual std::optional<std::pair<std::string, std::string>> programm_befehl() = 0;
  // Whether the entries of all expected file types are in place.
  virtual bool zustand_an() = 0;
  virtual Befund einschalten(const std::string& basis, const std::string& symbol, const std::string& titel,
                             const std::string& sprache) = 0;
  virtual Befund ausschalten() = 0;
  virtual std::string titel_fuer(const std::string& sprache) = 0;
  // Called on a worker thread.
  virtual Befund abgleichen(bool wunsch, const std::string& sprache) = 0;
};

}  // namespace quorvel::eingaenge::bruecke
