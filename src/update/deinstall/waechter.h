#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/path_shape.h"

// The uninstall's safety core: every removal it makes asks `loeschen_verboten`
// first. Only the program's own folders directly below a usable base
// (LOCALAPPDATA, APPDATA, TEMP, PROGRAMDATA) may go, links are never entered,
// and a test run touches nothing outside its test root.
//
// Path texts are judged by one of two rule sets: Windows' (drive letters,
// backslashes, names without regard to case) or this system's (absolute
// paths begin with one "/", names compare exactly). The real removal always
// works on this system's file system.
namespace quorvel::deinstall {

using Regeln = platform::PathRules;
inline constexpr Regeln EIGENE_REGELN = platform::NATIVE_PATH_RULES;

// A view of the environment: variable name to value. Without one the
// process environment is read, where the folder variables this system
// leaves unset are answered with its own folders (TEMP with the temporary
// folder).
using Umg = std::optional<std::map<std::string, std::string>>;
std::optional<std::string> umg_wert(const Umg& umg, std::string_view name);

inline constexpr const char* TESTWURZEL = "QUORVEL_DEINSTALL_TESTWURZEL";
// The six markers of a test run, in order.
std::vector<std::string> testkennungen();
inline constexpr const char* BASIS_NAMEN[] = {"LOCALAPPDATA", "APPDATA", "TEMP", "PROGRAMDATA"};

// The program's folder names: the data and program folder and the account folder.
std::pair<std::string, std::string> ordner_namen();

// Usable bases in order, each as a full path in the variable's own case.
std::vector<std::pair<std::string, std::string>> basen(const Umg& umg = std::nullopt, Regeln regeln = EIGENE_REGELN);
std::optional<std::string> basis(const Umg& umg, std::string_view name, Regeln regeln = EIGENE_REGELN);
bool testmodus(const Umg& umg = std::nullopt);

// Pure text work; the disk is never consulted.
bool absolut(std::string_view pfad, Regeln regeln = EIGENE_REGELN);
std::string voll(std::string_view pfad, Regeln regeln = EIGENE_REGELN);
bool laufwerkswurzel(std::string_view pfad, Regeln regeln = EIGENE_REGELN);
std::string flach(std::string_view pfad, Regeln regeln = EIGENE_REGELN);
bool liegt_in(std::string_view pfad, std::string_view ordner, Regeln regeln = EIGENE_REGELN);
bool temp_muster(std::string_view name);
bool entfernen_muster(std::string_view name);
std::string basis_taugt(std::string_view basis, const Umg& umg, Regeln regeln = EIGENE_REGELN);

// "" when the path may be deleted, else the reason. `namen`: only entries of
// these names directly under a base (an empty list allows nothing); without
// it, anything inside one of the program's folders.
std::string loeschen_verboten(std::string_view pfad, const Umg& umg = std::nullopt,
                              const std::optional<std::vector<std::string>>& namen = std::nullopt,
                              Regeln regeln = EIGENE_REGELN);

// True for a link, or for an entry whose own attributes cannot be read.
bool ist_verknuepfung(const std::string& pfad);

// The time the uninstall hook still has; every wait takes at most what
// remains.
class Frist {
 public:
  Frist(std::shared_ptr<platform::Clock> uhr, double sekunden);
  double rest() const;
  void schlafen(double sekunden) const;  // at most the rest
  platform::Clock& uhr() const { return *uhr_; }

 private:
  std::shared_ptr<platform::Clock> uhr_;
  platform::Micros ende_;
};

// Removes the entry after the guard allowed it: a link only as itself, a
// folder bottom-up without following links, read-only entries too. Up to
// three attempts, 0.3, 0.6 and 0.9 s apart. "" when it is gone or was never
// there; "verweigert: <reason>"; or the last error ("<kind>: <text>").
std::string eintrag_weg(const std::string& pfad, const Umg& umg = std::nullopt,
                        const std::optional<std::vector<std::string>>& namen = std::nullopt,
                        const Frist* frist = nullptr);

// Test seam for disk faults (CI runs as root, so a read-only folder stops
// nothing): answers the errno that removing `pfad` should meet, 0 for none.
using Entfernfehler = std::function<int(const std::string& pfad)>;
void set_entfernfehler(Entfernfehler fehler);

}  // namespace quorvel::deinstall
