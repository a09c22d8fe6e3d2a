#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace quorvel::config {
class Config;
}

// What the account client asks of parts of the program it must not link:
// the diagnostic consent, the speed and crash report builders and the
// interface translations. The program fills them at start-up; unset, each
// answers the cautious way (no consent, no reports, no catalogue).
namespace quorvel::account {

struct AccountState;

namespace haken {

using Json = nlohmann::ordered_json;

// Whether diagnostics may be sent for the account of `st` (null: the gate
// reads the stored state itself).
using ConsentGate = std::function<bool(const AccountState* st)>;
void setze_diagnostic_consent(ConsentGate gate);
// False when no gate is set or it raises.
bool diagnostic_consent_allowed(const AccountState* st) noexcept;

// The speed report of this computer.
struct TempoBericht {
  std::function<bool(config::Config& cfg, double jetzt)> faellig;
  std::function<Json(config::Config& cfg)> sammle;
  std::function<Json(const Json& d)> begrenze;
  std::function<std::string(const Json& d)> signatur;
};
// The pending crash report.
struct AbsturzBericht {
  std::function<bool(config::Config& cfg, const std::filesystem::path& appdata)> faellig;
  std::function<Json(const std::filesystem::path& appdata)> ausstehend;
  std::function<Json(const Json& roh, config::Config& cfg, const std::filesystem::path& appdata)> sammle;
  std::function<Json(const Json& d)> begrenze;
  std::function<void(const std::filesystem::path& appdata)> erledigt;
  std::function<void(config::Config& cfg)> vermerke_gesendet;
};
void setze_tempo_bericht(TempoBericht bericht);
void setze_absturz_bericht(AbsturzBericht bericht);
// The registered builders; a member left unset answers "nothing due",
// null or does nothing, so callers need not test for them.
TempoBericht tempo_bericht();
AbsturzBericht absturz_bericht();

// The interface catalogues: whether a key has a sentence, and the sentence
// with its named placeholders filled.
using Platzhalter = std::map<std::string, std::string>;
struct I18n {
  std::function<bool(const std::string& key)> hat;
  std::function<std::string(const std::string& key, const Platzhalter& werte)> t;
};
void setze_i18n(I18n i18n);
I18n i18n();

}  // namespace haken
}  // namespace quorvel::account
