#pragma once

#include "notes/sprachnotizen/typen.h"

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// What every title giver of new notes shares: the proposal, the interface,
// the reading of a chat model's answer and the rule title without a model.
namespace quorvel::sprachnotizen::titelgeber {

// Seconds one title request to a chat model may take by default.
inline constexpr double TITEL_FRIST_S = 8.0;

struct TitelVorschlag {
  std::string titel;
  typen::Prioritaet prioritaet;
  bool operator==(const TitelVorschlag&) const = default;
};

class Titelgeber {
 public:
  virtual ~Titelgeber() = default;
  // The kind of title giver, constant for each kind.
  virtual std::string_view name() const = 0;
  // By contract never fails; callers still guard against it.
  virtual TitelVorschlag vorschlagen(std::string_view wortlaut) = 0;
};

// What one model answer said: a shortened, never empty title and perhaps a level.
struct Auswertung {
  std::string titel;
  std::optional<typen::Prioritaet> prioritaet;
  bool operator==(const Auswertung&) const = default;
};

// Reads a chat answer: a JSON object at the first brace decides alone, then
// "Titel:"/"Prio:" lines, then one short line. None: no usable title. Never
// raises, keeps no state.
std::optional<Auswertung> inhalt_auswerten(std::string_view roh);

// The answer without <think> blocks (an unclosed one runs to the end), trimmed.
std::string denken_entfernen(std::string_view text);
// A level from a decoded JSON value; a truth value is never a number.
std::optional<typen::Prioritaet> prio_aus_wert(const nlohmann::ordered_json& wert);
// A level from its marks anywhere in the text, the highest group first.
std::optional<typen::Prioritaet> prio_aus_text(std::string_view text);

// Rule title and the priority said outright, else ZWEI; without any model.
TitelVorschlag notfall_vorschlag(std::string_view wortlaut);

class OhneKi final : public Titelgeber {
 public:
  std::string_view name() const override { return "ohne-ki"; }
  TitelVorschlag vorschlagen(std::string_view wortlaut) override { return notfall_vorschlag(wortlaut); }
};

inline constexpr std::string_view OLLAMA_ADRESSE = "http://127.0.0.1:11434";
inline constexpr std::string_view OLLAMA_MODELL = "qwen2.5:3b-instruct";
inline constexpr double PRUEF_FRIST_S = 0.4;
inline constexpr double PRUEF_GILT_S = 30.0;
inline constexpr std::size_t MAX_ZEICHEN = 2400;
extern const std::string_view SYSTEM;

// The transcript trimmed; a longer one keeps 70 % head and 30 % tail in
// code points around " […] ".
std::string fuer_prompt(std::string_view wortlaut, std::size_t max_zeichen = MAX_ZEICHEN);

struct AnfrageArt {
  bool json_modus = true;
  bool knapp = false;  // a warm-up: one token
  std::size_t max_zeichen = MAX_ZEICHEN;
};
// The chat-completions body: system text, the worked examples, the note.
nlohmann::ordered_json anfrage_json(std::string_view modell, std::string_view wortlaut, const AnfrageArt& art = {});

// Titles from a model the user's own Ollama serves on this PC; any failure
// gives the rule title and its reason in letzter_fehler.
class OllamaTitelgeber final : public Titelgeber {
 public:
  struct Optionen {
    double frist_s = TITEL_FRIST_S;
    double pruef_frist_s = PRUEF_FRIST_S;
    // Monotonic seconds; tests step it by hand.
    std::function<double()> uhr;
  };
  OllamaTitelgeber(std::string_view adresse = OLLAMA_ADRESSE, std::string_view modell = OLLAMA_MODELL);
  OllamaTitelgeber(std::string_view adresse, std::string_view modell, Optionen o);

  std::string_view name() const override { return "ollama"; }
  TitelVorschlag vorschlagen(std::string_view wortlaut) override;
  // Whether Ollama answers and lists the model; remembered PRUEF_GILT_S.
  bool erreichbar();
  // Makes the server load the model with a one-token request.
  bool aufwaermen();

  const std::string& adresse() const { return adresse_; }
  const std::string& modell() const { return modell_; }
  std::optional<std::string> letzter_fehler() const;
  bool json_ok() const { return json_ok_; }

 private:
  std::pair<std::string, std::optional<Auswertung>> anfragen(std::string_view wortlaut);
  std::string post(const nlohmann::ordered_json& koerper, double frist);
  double jetzt() const;
  void fehler_setzen(std::optional<std::string> f);

  std::string adresse_;
  std::string modell_;
  Optionen o_;
  std::atomic<bool> json_ok_{true};
  mutable std::mutex lock_;
  std::optional<std::pair<double, bool>> geprueft_;
  std::optional<std::string> letzter_fehler_;
};

}  // namespace quorvel::sprachnotizen::titelgeber
