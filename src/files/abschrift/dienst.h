#pragma once

#include "files/abschrift/lauf/lauf.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

// The one door through which file transcription reaches the running
// application: a set of providers the application wires once and anyone may
// replace, and the checks over them that never fail for a failing provider.
// The set is immutable; a change publishes a new one, so a worker thread
// reading it never sees half a change.
namespace quorvel::abschrift::dienst {

using Json = nlohmann::ordered_json;
using lauf::T;

inline constexpr double FAKTOR = 0.67;  // seconds of computing per second of audio
inline constexpr double FAKTOR_MIN = 0.0;

const T& NICHT_BEREIT();

using Nachbearbeite = std::function<std::optional<std::string>(const std::string& satz)>;

struct Anbieter {
  std::function<lauf::Weg()> weg;  // may raise while the engine is not there
  std::function<std::filesystem::path()> basis;
  std::function<std::string()> besitzer;
  std::function<bool()> grafikkarte = [] { return false; };
  std::function<Nachbearbeite()> nachbearbeite = [] { return Nachbearbeite(); };
  std::function<std::pair<bool, T>()> bereit;  // none: always ready
  std::function<void(const std::string& kennung)> fertig;
  std::optional<std::filesystem::path> tempo_datei;
  std::function<std::optional<double>()> faktor;
  std::function<Json(const Json& angaben)> modell_pruefung;
};

class Dienst {
 public:
  Dienst();

  std::shared_ptr<const Anbieter> anbieter() const { return a_.load(); }
  void setze(Anbieter a) { a_.store(std::make_shared<const Anbieter>(std::move(a))); }
  // One provider or several replaced, the others kept.
  void aendere(const std::function<void(Anbieter&)>& aenderung);

  // (ok, why not); never raises.
  std::pair<bool, T> pruefe_bereit() const;
  // Expected computing seconds for `dauer_s` of audio; none without a length.
  std::optional<double> schaetzung_s(std::optional<double> dauer_s) const;
  // The model choice's answer for such a file, or none; only asks.
  std::optional<Json> pruefe_modell(std::optional<double> dauer_s = std::nullopt,
                                    std::optional<std::int64_t> groesse = std::nullopt, bool hat_video = false) const;
  // Unguarded: raises when `basis` is missing or fails.
  std::filesystem::path sitzungen_ordner() const;
  void melde_fertig(const std::string& kennung) const noexcept;

 private:
  std::atomic<std::shared_ptr<const Anbieter>> a_;
};

// The instance everybody shares.
Dienst& dienst();

}  // namespace quorvel::abschrift::dienst
