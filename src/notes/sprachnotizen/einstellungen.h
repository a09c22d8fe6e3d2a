#pragma once

#include <filesystem>
#include <optional>
#include <string>

// The voice-notes settings record as the service reads it, and the default
// folders. Reading and writing the settings file belongs to the settings
// module; this record only carries the values.
namespace quorvel::sprachnotizen::einstellungen {

// Seconds the main recogniser may stay unused before it rests.
inline constexpr double RUHE_NACH_S = 300.0;

struct Einstellungen {
  std::string ordner;  // empty: the default notes folder
  std::string sprache = "de";
  std::string erkennung = "Lokal";  // "Lokal" or "Groq"
  std::string titel_ki = "Lokal";   // "Lokal" or "Groq"
  std::string groq_erkennung_modell = "whisper-large-v3-turbo";
  std::string titel_adresse = "http://127.0.0.1:11434/v1";
  std::string titel_modell = "qwen2.5:3b-instruct";
  std::string groq_titel_modell = "llama-3.1-8b-instant";
  bool weckwort_an = false;
  bool modell_immer_geladen = false;
  std::string mikrofon_modus = "Alle";
  bool prio_drei_hoechste = false;
  double ruhe_nach_s = RUHE_NACH_S;
  std::string engine_ordner;
  std::string modell_haupt;
  std::string modell_weckwort;
  double stille_ende_s = 5.0;
  double hoechstdauer_s = 300.0;
  std::string mikrofon_fest;
  std::string mikrofon_zuletzt;  // the microphone that last heard the wake phrase
  int mikrofone_max = 4;
  // Run-time only, never saved.
  bool ordner_beobachten = true;
  std::optional<std::string> mikrofon;  // the dictation's microphone
  std::string quorvel_cfg;              // the main program's engine and model
};

// Which parts a settings change touches; nothing else rebuilds anything.
struct Neuaufbau {
  bool lauscher = false;
  bool weck = false;
  bool haupt = false;
  bool titel = false;
  bool operator==(const Neuaufbau&) const = default;
};
Neuaufbau neuaufbau(const Einstellungen& alt, const Einstellungen& neu);

// The record's notes folder: `ordner` trimmed, else "Quorvel Notizen" in the
// profile's "Documents" (USERPROFILE, else the home folder).
std::filesystem::path notizordner(const Einstellungen& e);

// "Sprachnotizen" in the program's app data folder; creates nothing.
std::filesystem::path standard_daten();

}  // namespace quorvel::sprachnotizen::einstellungen
