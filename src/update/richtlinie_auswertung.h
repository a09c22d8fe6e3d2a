#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/config.h"
#include "update/aktualisierer.h"

// The controller's side of the signed update policy: it gathers what the
// policy rules need to know about this device, keeps the resulting state,
// and makes the updater, the update display and the update reports follow
// it. Evaluations run one at a time and every change of the policy memory
// happens inside one settings transaction, so an evaluation that overlaps a
// user's postponement can never undo it; the one that runs last, with the
// freshest memory, sets the state.
namespace quorvel::richtlinie_auswertung {

using Json = nlohmann::ordered_json;

// A successful feed check stays fresh this long.
inline constexpr std::int64_t FEED_FRISCH_S = 5400;

// One update report as the report sender takes it.
struct Bericht {
  std::string ergebnis, von, nach, code, richtlinie;
  bool einmalig = false;
};

// The account as far as the target groups look at it.
struct Konto {
  bool angemeldet = false;
  bool gast = false;
};

// The collaborators. Only `config` is required; every other empty member
// has the cautious answer named beside it.
struct Umfeld {
  config::Config* config = nullptr;
  // The updater in force at each call; none or null: every updater step is skipped.
  std::function<std::shared_ptr<update::Aktualisierer>()> updater;
  std::function<void(const Json& form)> set_update_policy;  // the main window's bridge; none: no display
  std::function<std::optional<Json>()> cached_payload;   // the verified cached notice; none: no notice
  std::function<std::string()> fingerprint;              // device fingerprint; none: no partial roll-out
  std::function<std::optional<Konto>()> konto;           // the account read fresh; none: signed out
  std::function<std::string()> sprache;                  // interface language; none: "de"
  std::function<bool(const Bericht&)> bericht_senden;    // none: the report is dropped
  std::function<int(const std::string& version)> fehlversuche;  // failed installs; none: 0
  std::function<void(std::string_view bereich, std::exception_ptr fehler)> interner_fehler;  // none: a log line
  std::function<double()> jetzt;                         // wall clock; none: the system's
  std::function<void(const std::string& zeile)> ausgabe; // diagnostic lines; none: standard output
  std::string installiert;                               // empty: this build's version
  std::string kanal;                                     // empty: this build's channel
};

// The update mode of the settings: "auto", "ask" or "manual"; "ask" for any
// other value and when it cannot be read.
std::string update_mode(const config::Config& config) noexcept;

class Auswertung {
 public:
  explicit Auswertung(Umfeld umfeld);
  ~Auswertung();
  Auswertung(const Auswertung&) = delete;
  Auswertung& operator=(const Auswertung&) = delete;

  // Evaluates the verified notice payload (null: none) at `jetzt` (none:
  // now), stores and returns the state. Never throws.
  Json auswerten(const Json& pay = nullptr, std::optional<double> jetzt = std::nullopt) noexcept;
  // The same on the owned worker; a request that waits is replaced by a
  // newer one, so only the latest still runs.
  void im_hintergrund(Json pay);
  // Stops the worker after the evaluation it is running (quit sequence).
  void beenden() noexcept;

  // The state of the last evaluation (empty before the first).
  Json lage() const;
  // That state when it is about `version` (or has no target), else the
  // state without policy.
  Json lage_fuer(const std::string& version) const;

  std::pair<bool, bool> update_moeglich(const std::optional<Json>& block) const noexcept;
  bool feed_erreichbar() const noexcept;
  bool ausweg_gilt(const Json& lage) const;
  std::string geraet(const std::optional<Json>& block) const noexcept;
  std::string plan() const noexcept;
  std::string update_mode() const noexcept;
  // Empties a stored skipped version that is no version number at all.
  void repariere_uebersprungene_version() noexcept;
  void update_bericht(const std::string& ergebnis, const std::string& nach, const std::string& code = "",
                      const std::string& richtlinie = "", bool einmalig = false) const noexcept;

  // The user's reactions on the update display.
  void set_escaped(std::string version);
  std::string escaped() const;
  // Reads the cached notice and re-evaluates on the worker; never throws.
  void neu_auswerten() noexcept;
  // The display showed the pre-warning of `tage` days. Never throws.
  void vorwarnung_gesehen(const Json& tage) noexcept;
  // Postpones; every failure, a failed save included, reaches the caller.
  void spaeter();
  // Whether the downloaded update may be installed without asking.
  bool update_still_erlaubt() const noexcept;

 private:
  double jetzt() const;
  std::shared_ptr<update::Aktualisierer> updater() const;
  std::optional<Json> block_aus(const Json& pay) const;
  Json merk_lesen() const;
  void fehler(std::string_view bereich, std::exception_ptr e) const noexcept;
  void nach_aussen(const Json& lage, const std::optional<Json>& block);
  void schleife(std::stop_token halt);

  Umfeld u_;
  std::mutex einzeln_;  // one evaluation at a time
  mutable std::mutex stand_;
  std::shared_ptr<const Json> lage_;
  std::string escaped_;

  std::mutex warte_;
  std::condition_variable_any wach_;
  std::optional<Json> wartend_;
  bool beendet_ = false;
  std::jthread faden_;
};

}  // namespace quorvel::richtlinie_auswertung
