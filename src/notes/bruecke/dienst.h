#pragma once

#include <any>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "notes/sprachnotizen/typen.h"

namespace quorvel::sprachnotizen::einstellungen {
struct Einstellungen;
}
namespace quorvel::sprachnotizen::verbrauch {
class Verbrauch;
}

// What the notes bridge asks of the object behind it: the voice notes
// service or the fallback store. Every such object offers the core; the
// abilities a reduced service or the fallback store may lack are interfaces
// of their own, asked for with `kann` at the moment of use.
// May include: the standard library and the Qt-free notes types.
namespace quorvel::sprachnotizen_bruecke {

using sprachnotizen::typen::Notiz;
using sprachnotizen::typen::NotizId;
using sprachnotizen::typen::Quelle;

// Handed to a service at its building; called from any of its threads.
struct Rueckrufe {
  std::function<void()> bei_aenderung;
  std::function<void(const std::string& zustand)> bei_zustand;
  std::function<void(const std::string& art, const std::string& text)> bei_meldung;
};

class NotizDienst {
 public:
  virtual ~NotizDienst() = default;
  virtual std::filesystem::path ordner() const = 0;
  // The listening state word ("aus" while not listening).
  virtual std::string zustand() const = 0;
  virtual double pegel() const = 0;
  // Reads files: worker threads only.
  virtual std::vector<Notiz> notizen() = 0;
  virtual std::optional<NotizId> text_aufnehmen(const std::string& text, Quelle quelle) = 0;
  virtual void prioritaet_setzen(const NotizId& id, long long p) = 0;
  virtual void erledigt_setzen(const NotizId& id, bool ja) = 0;
  virtual NotizId umbenennen(const NotizId& id, const std::string& titel) = 0;
  virtual void text_setzen(const NotizId& id, const std::string& text) = 0;
  virtual NotizId loeschen(const NotizId& id) = 0;
  virtual NotizId wiederherstellen(const NotizId& korb_id) = 0;
  virtual void zuhoeren(bool an) = 0;
  virtual void jetzt_aufnehmen() = 0;
  virtual void aufnahme_beenden() = 0;
  // Ends the object for good; a second call does nothing.
  virtual void schliessen() = 0;
};

// Whether recognition can be had, and why not ("engine", "modell").
class HoerenAuskunft {
 public:
  virtual ~HoerenAuskunft() = default;
  virtual bool hoeren_verfuegbar() = 0;
  virtual std::string hoeren_grund() = 0;
};

class EinstellungenNehmer {
 public:
  virtual ~EinstellungenNehmer() = default;
  virtual void einstellungen_setzen(const sprachnotizen::einstellungen::Einstellungen& e) = 0;
};

class Nachholer {
 public:
  virtual ~Nachholer() = default;
  // Processes the saved recordings now; blocks until done.
  virtual void nachholen_jetzt() = 0;
};

// The service's own readiness rows and the progress line of its actions.
class Bereitschaftsauskunft {
 public:
  virtual ~Bereitschaftsauskunft() = default;
  // The rows as reported: a list of maps with `stand`, `text`, `handlung`.
  virtual nlohmann::ordered_json bereitschaft() = 0;
  // Text and share (none for a moving bar); none while nothing runs.
  virtual std::optional<std::pair<std::string, std::optional<double>>> fortschritt() = 0;
  virtual bool modell_wird_geladen() = 0;
  // Both only tell the service; they never wait.
  virtual void modell_laden_abbrechen() = 0;
  virtual void titel_modell_vorladen() = 0;
};

// The running recording's length as the service measures it.
class Laufzeitauskunft {
 public:
  virtual ~Laufzeitauskunft() = default;
  virtual double laufzeit_s() = 0;
};

class Verwerfer {
 public:
  virtual ~Verwerfer() = default;
  // Ends the running recording without keeping it.
  virtual void aufnahme_verwerfen() = 0;
};

template <typename Faehigkeit>
Faehigkeit* kann(NotizDienst* d) noexcept {
  return dynamic_cast<Faehigkeit*>(d);
}

// Builds the object for a folder (none: the service's own default) with the
// bridge's callbacks; raising is the build's failure.
using DienstFabrik =
    std::function<std::shared_ptr<NotizDienst>(const std::optional<std::filesystem::path>& ordner, Rueckrufe r)>;

// The usage meter behind the usage display: told whether any dashboard
// view is visible, closed with the bridge.
class VerbrauchsMesser {
 public:
  virtual ~VerbrauchsMesser() = default;
  virtual void sichtbar(bool an) = 0;
  virtual void schliessen() = 0;
};

// The voice notes' own meter behind that interface.
std::shared_ptr<VerbrauchsMesser> verbrauchs_messer(std::shared_ptr<sprachnotizen::verbrauch::Verbrauch> v);

// Further arguments of the voice notes service by name, each holding the
// type of the service's option: "umgebung" (dienst::Umgebung), "uhr"
// (std::function<double()>), "bei_mikrofon_gelernt"
// (std::function<void(const std::string&)>), "verbrauch"
// (dienst::VerbrauchBauen), "wache" (dienst::WacheBauen). The bridge sets
// "daten" and "einstellungen" itself.
using DienstOptionen = std::map<std::string, std::any>;

struct EchterDienstOptionen {
  std::optional<std::filesystem::path> daten;
  std::shared_ptr<const sprachnotizen::einstellungen::Einstellungen> einstellungen;
  DienstOptionen weitere;
};

// The voice notes service behind the bridge's interface, with every ability.
// An unknown name in `weitere`, or a value of the wrong type, raises
// std::invalid_argument before anything is built.
std::shared_ptr<NotizDienst> echter_dienst(const std::optional<std::filesystem::path>& ordner, Rueckrufe r,
                                           EchterDienstOptionen o);

// The fallback store on the note files: it says it cannot listen, takes no
// settings and has nothing to catch up.
std::shared_ptr<NotizDienst> ablage_notdienst(const std::optional<std::filesystem::path>& ordner, Rueckrufe r);

}  // namespace quorvel::sprachnotizen_bruecke
