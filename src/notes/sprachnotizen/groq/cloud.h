#pragma once

#include "notes/sprachnotizen/erkennung/erkennung.h"
#include "notes/sprachnotizen/groq/geheimnis.h"
#include "notes/sprachnotizen/titelgeber.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

// Recognition and titles through the Groq cloud with the user's own key,
// and the key check. The key goes only into the Authorization header.
namespace quorvel::sprachnotizen::groq {

inline constexpr std::string_view GROQ_BASIS = "https://api.groq.com/openai/v1";
inline constexpr std::size_t MIN_SAMPLES = 1600;
inline constexpr std::string_view GUELTIG = "gueltig";
inline constexpr std::string_view ABGELEHNT = "abgelehnt";
inline constexpr std::string_view OFFEN = "offen";

struct Anfrage {
  std::optional<std::string> daten;  // set: POST
  std::string typ;
  double frist = 15.0;
};
// Status and body; an error status is an answer. Raises when none came.
std::pair<long, std::string> anfrage(const std::string& url, const Geheimnis& g, const Anfrage& a = {});

// The state and one sentence for the user; never raises.
std::pair<std::string_view, std::string> schluessel_pruefen(std::string_view basis, const GeheimnisPtr& g);

class GroqErkennung final : public erkennung::Transkribierer {
 public:
  GroqErkennung(std::string_view basis, std::string modell, GeheimnisPtr g, double frist_s = 120.0);
  std::string_view name() const { return "groq"; }
  erkennung::Erkennung transkribieren(std::span<const float> audio, const std::string& sprache) override;

 private:
  std::string basis_, modell_;
  GeheimnisPtr g_;
  double frist_s_;
};

// The cloud first, the local server when it fails.
class RueckfallErkennung final : public erkennung::Transkribierer {
 public:
  RueckfallErkennung(erkennung::Transkribierer& haupt, erkennung::Transkribierer& reserve,
                     std::string reserve_name = "lokal");
  erkennung::Erkennung transkribieren(std::span<const float> audio, const std::string& sprache) override;

 private:
  erkennung::Transkribierer& haupt_;
  erkennung::Transkribierer& reserve_;
  std::string reserve_name_;
};

class GroqTitelgeber final : public titelgeber::Titelgeber {
 public:
  GroqTitelgeber(std::string_view basis, std::string modell, GeheimnisPtr g,
                 double frist_s = titelgeber::TITEL_FRIST_S);
  std::string_view name() const override { return "groq-titel"; }
  titelgeber::TitelVorschlag vorschlagen(std::string_view wortlaut) override;
  std::optional<std::string> letzter_fehler() const;

 private:
  std::string basis_, modell_;
  GeheimnisPtr g_;
  double frist_s_;
  mutable std::mutex lock_;
  std::optional<std::string> letzter_fehler_;
};

}  // namespace quorvel::sprachnotizen::groq
