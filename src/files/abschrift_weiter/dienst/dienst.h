#pragma once

#include "core/cancel_event.h"
#include "files/abschrift_weiter/ablaeufe/ablauf_speicher.h"
#include "files/abschrift_weiter/ablaeufe/lauf.h"
#include "files/abschrift_weiter/daza/daza.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

// The follow-up service: computes one follow-up result of a recording with
// the user's AI or locally, stores it in the recording, and runs jobs and
// step chains on threads it owns. No Qt; everything outside comes in as
// callables. Log lines name at most the kind or a code.
namespace quorvel::abschrift_weiter::dienst {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using Frage = std::function<std::string(const std::string& auftrag)>;

inline constexpr int MAX_PARALLEL = 2;
inline constexpr const char* KEINE_KI = "keine_ki";
inline constexpr const char* ABLAUF = "_ablauf";
inline constexpr long long STUECK_ZEICHEN = 24000;

bool braucht_ki(const std::string& art, const Json& optionen = nullptr);

// A ready AI: where the text goes ("lokal" or "cloud"), its name, and the
// maker of one computation's ask function bound to its cancel event.
struct KiZugang {
  std::string art;
  std::string name;
  std::function<Frage(std::shared_ptr<core::CancelEvent>)> baue_frage;
  std::optional<long long> kontext;
};

// Which AI a computation may use: ask the collaborator when needed, none at
// all, or one fixed snapshot.
struct KiWahl {
  enum class Art { Auto, Keine, Fest } art = Art::Auto;
  std::shared_ptr<const KiZugang> zugang;
  static KiWahl automatisch() { return {}; }
  static KiWahl keine() { return {Art::Keine, nullptr}; }
  static KiWahl fest(std::shared_ptr<const KiZugang> z) {
    return z ? KiWahl{Art::Fest, std::move(z)} : keine();
  }
};

// The interpreter's offline translator as the service holds it: closing
// frees its models after a translation.
class LokalUebersetzer : public daza::Uebersetzer {
 public:
  virtual void schliessen() = 0;
};

// What one kind's computation receives.
struct KernAufruf {
  std::vector<Json> saetze;
  std::optional<double> dauer_s;
  std::string sprache;  // the interface language
  Frage frage;          // empty when no AI is used
  Json namen = Json::object();
  Json beschriftung = Json::object();  // du, wort
  long long stueck_zeichen = STUECK_ZEICHEN;
  std::function<void(int, int)> fortschritt;
  std::function<bool()> abbruch;
  Json optionen = Json::object();
  // translation: target, source and the local translator when it serves
  std::string nach;
  std::string von;
  std::shared_ptr<LokalUebersetzer> uebersetzer;
};

// The follow-up kinds, each returning its result's map form. A kind that is
// not installed fails with "internal".
struct Kern {
  std::function<Json(const KernAufruf&)> kurzfassung, aufgaben, uebersetze, saeubere, antworte, kapitel;
  std::function<bool(LokalUebersetzer&, const std::string& von, const std::string& nach)> lokal_moeglich;
  std::function<long long(long long kontext)> stueck_zeichen_aus_kontext;
  std::function<std::string(const std::vector<Json>& saetze)> schaetze_sprache;
};
Kern standard_kern();

struct DienstOptionen {
  std::function<std::shared_ptr<const KiZugang>()> ki;
  std::function<std::shared_ptr<LokalUebersetzer>()> uebersetzer;
  std::function<std::string()> sprache;
  std::function<Json()> bez;
  std::function<bool(const std::string&)> zwischenablage;
  std::function<std::optional<fs::path>()> ersatz_ordner;
  std::shared_ptr<ablaeufe::AblaufSpeicher> ablaeufe;
  std::function<void(const std::string& was, const std::string& ordner, const std::string& art,
                     const std::string& variante, const Json& wert)>
      ereignis;
  std::optional<long long> stueck_zeichen;
  Kern kern = standard_kern();
  // Starts a named worker; raises std::system_error when it cannot.
  std::function<std::jthread(const std::string& name, std::function<void()>)> faden;
};

struct ErzeugeOptionen {
  std::optional<std::vector<Json>> saetze;
  std::function<void(int, int)> fortschritt;
  std::function<bool()> abbruch;
  bool speichern = true;
  std::shared_ptr<core::CancelEvent> event;
  KiWahl ki;
};

struct Ergebnis {
  std::string art;
  std::string variante;
  Json daten;
};

struct DateiOptionen {
  std::optional<fs::path> quelle;
  std::string stamm;
  std::string titel;
  Json namen;
  std::string zusatz;
  std::optional<fs::path> ausgabe_ordner;
};

// The folder key every per-recording table uses.
std::string norm(const fs::path& ordner);

class Dienst : public std::enable_shared_from_this<Dienst> {
 public:
  static std::shared_ptr<Dienst> neu(DienstOptionen optionen = {});
  ~Dienst();
  Dienst(const Dienst&) = delete;
  Dienst& operator=(const Dienst&) = delete;

  // Cancels every job and chain, ends every wait for an AI permit and waits
  // up to `grenze` for the workers; no event is sent afterwards.
  void beenden(std::chrono::milliseconds grenze = std::chrono::seconds(5));

  // Blocks; raises sitzung_ki::KiFehler / KiAbgebrochen.
  Ergebnis erzeuge(const std::optional<fs::path>& ordner, const std::string& art, const Json& optionen = nullptr,
                   const ErzeugeOptionen& o = {});
  Json ki_info() const;
  std::string sprache() const;

  // Jobs.
  bool starte(const fs::path& ordner, const std::string& art, const Json& optionen = nullptr, KiWahl ki = {});
  void abbrechen_von(const fs::path& ordner, const std::string& art);
  void abbrechen();
  void verwerfen(const fs::path& ordner, const std::string& art);
  std::string zustand_von(const fs::path& ordner, const std::string& art, const std::string& variante = "") const;
  std::string fehler_von(const fs::path& ordner, const std::string& art) const;
  Json fortschritt_von(const fs::path& ordner, const std::string& art) const;
  bool laeuft() const;

  // Results.
  Json ergebnis_von(const fs::path& ordner, const std::string& art, const std::string& variante = "") const;
  std::string klartext_von(const fs::path& ordner, const std::string& art, const std::string& variante = "") const;
  bool kopieren(const fs::path& ordner, const std::string& art, const std::string& variante = "") const;
  std::string exportieren(const fs::path& ordner, const std::string& art, const std::string& variante,
                          const Json& format) const;
  fs::path datei_schreiben(const std::string& art, const std::string& variante, const Json& daten,
                           const std::string& fmt, const DateiOptionen& o) const;
  bool haken_setzen(const fs::path& ordner, const Json& index, bool erledigt) const;
  std::vector<Json> vorhanden(const fs::path& ordner) const;
  bool kopiere(const std::string& text) const;

  // Step chains.
  bool ablauf_starten(const fs::path& ordner, const std::string& ablauf_id, KiWahl ki = {});
  Json ablauf_zustand(const fs::path& ordner) const;
  void ablauf_abbrechen(const fs::path& ordner);
  std::shared_ptr<ablaeufe::AblaufSpeicher> ablaeufe() const { return o_.ablaeufe; }
  // The collaborator's local translator, none when it has none or fails.
  std::shared_ptr<LokalUebersetzer> lokaler_uebersetzer() const;

  struct Job;

 private:
  explicit Dienst(DienstOptionen optionen);
  void melde(const std::string& was, const std::string& ordner, const std::string& art = "",
             const std::string& variante = "", const Json& wert = nullptr) const;
  Json bez() const;
  std::optional<fs::path> ersatz() const;
  bool starte_faden(const std::string& name, std::function<void()> arbeit);
  void arbeit(const std::shared_ptr<Job>& job, const Json& optionen);
  void ablauf_arbeit(const std::shared_ptr<Job>& job, const ablaeufe::Ablauf& ablauf);
  // A permit of the AI pool; false when the wait was cancelled or the service ends.
  bool nimm_platz(const std::function<bool()>& weg);
  void gib_platz();

  DienstOptionen o_;
  mutable std::recursive_mutex schloss_;
  std::map<std::pair<std::string, std::string>, std::shared_ptr<Job>> jobs_;
  std::map<std::pair<std::string, std::string>, std::string> fehler_;
  std::map<std::string, std::shared_ptr<ablaeufe::LaufStand>> staende_;

  mutable std::mutex platz_m_;
  std::condition_variable platz_cv_;
  int plaetze_ = MAX_PARALLEL;
  std::atomic<bool> ende_{false};

  mutable std::mutex faeden_m_;
  std::condition_variable faeden_cv_;
  std::vector<std::pair<std::jthread, std::shared_ptr<std::atomic<bool>>>> faeden_;
  int aktiv_ = 0;

  friend class Kettenwerk;
};

}  // namespace quorvel::abschrift_weiter::dienst
