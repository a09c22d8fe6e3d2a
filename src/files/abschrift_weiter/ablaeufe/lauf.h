#pragma once

#include "files/abschrift_weiter/ablaeufe/ablaeufe.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Runs one validated chain step by step through an executor and keeps the
// run state the interface polls. Outcomes land in the state, never as an
// exception. The state is shared with other threads: every write and every
// snapshot goes through its lock, and once a run is cancelled nothing the
// old worker does changes it any more.
namespace quorvel::abschrift_weiter::ablaeufe {

inline constexpr const char* S_WARTET = "wartet";
inline constexpr const char* S_LAEUFT = "laeuft";
inline constexpr const char* S_FERTIG = "fertig";
inline constexpr const char* S_FEHLER = "fehler";

using Bezug = std::pair<std::string, std::string>;  // kind and variant of a stored result

struct Aktuell {
  std::vector<Json> saetze;
  std::optional<Bezug> ergebnis;
  std::optional<Bezug> veraendert;
};

class LaufStand {
 public:
  explicit LaufStand(std::string ablauf_id) : ablauf_id_(std::move(ablauf_id)) {}

  std::string ablauf_id() const { return ablauf_id_; }
  std::string zustand() const;
  int schritt() const;
  double anteil() const;
  std::size_t schritte() const;
  Json liste() const;
  // A snapshot: anteil rounded to three places, the steps copied.
  Json als_dict() const;

  // Writers. A state that reads "abgebrochen" takes no further write.
  void beginne(const Ablauf& ablauf);
  void setze_zustand(const std::string& zustand);
  void setze_schritt(std::size_t i, const char* schritt_zustand, double anteil, const std::string& fehler = "");
  void setze_anteil(double anteil);
  // The cancel operation's own mark, final for the run.
  void abbrechen();

 private:
  mutable std::mutex m_;
  std::string ablauf_id_;
  std::string zustand_ = "leer";
  int schritt_ = 0;
  double anteil_ = 0.0;
  Json liste_ = Json::array();
};

class Werk {
 public:
  using Fortschritt = std::function<void(double)>;
  using Abbruch = std::function<bool()>;
  virtual ~Werk() = default;
  virtual Aktuell text_schritt(const Schritt& schritt, const Aktuell& aktuell, const Fortschritt& fortschritt,
                               const Abbruch& abbruch) = 0;
  virtual Aktuell ergebnis_schritt(const Schritt& schritt, const Aktuell& aktuell, const Fortschritt& fortschritt,
                                   const Abbruch& abbruch) = 0;
  virtual void ausgabe_schritt(const Schritt& schritt, const Aktuell& aktuell) = 0;
  virtual bool ki_bereit() = 0;
};

// A fresh "rechnet" state with every step waiting.
std::shared_ptr<LaufStand> neuer_stand(const Ablauf& ablauf);
// The code a failure is recorded with: its own when it matches [a-z_]{1,32}.
std::string code_von(const std::exception_ptr& fehler);
bool code_gueltig(const std::string& code);

void fuehre_aus(const Ablauf& ablauf, const std::vector<Json>& saetze, Werk& werk, LaufStand& stand,
                const std::function<void(const LaufStand&)>& melde = {}, const std::function<bool()>& abbruch = {});

}  // namespace quorvel::abschrift_weiter::ablaeufe
