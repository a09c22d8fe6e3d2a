#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The four readiness lines of the voice notes (microphone, recognition,
// titles, storage) from one situation record. Pure: reads no device, file,
// network or clock, and never fails.
namespace quorvel::sprachnotizen::bereitschaft {

inline constexpr int OK = 0;
inline constexpr int LAEUFT = 1;
inline constexpr int WARNUNG = 2;
inline constexpr int FEHLER = 3;

inline constexpr int KEINE = 0;
inline constexpr int MIKROFON_WAEHLEN = 1;
inline constexpr int ERKENNUNG_NEU_STARTEN = 2;
inline constexpr int TITEL_MODELL_LADEN = 3;
inline constexpr int OLLAMA_STARTEN = 4;
inline constexpr int OLLAMA_INSTALLIEREN = 5;
inline constexpr int SCHLUESSEL_EINGEBEN = 6;
inline constexpr int ORDNER_WAEHLEN = 7;
inline constexpr int EINSTELLUNGEN_OEFFNEN = 8;
inline constexpr int MIKROFON_NEU_SUCHEN = 9;

inline constexpr std::string_view AUS = "aus";
inline constexpr std::string_view WARTET_AUF_ERKENNUNG = "wartet";
inline constexpr std::string_view KAPUTT = "fehler";
inline constexpr std::string_view OFFEN = "offen";
inline constexpr std::string_view NICHT_EINGERICHTET = "nicht_eingerichtet";
inline constexpr std::string_view BEREIT = "bereit";
inline constexpr std::string_view STARTET = "startet";
inline constexpr std::string_view WARTET = "wartet";
inline constexpr std::string_view FEHLT = "fehlt";

struct Pruefung {
  int stand = OK;
  std::string text;
  int handlung = KEINE;
  bool operator==(const Pruefung&) const = default;
};

inline Pruefung pruefung(int stand, std::string text, int handlung = KEINE) { return {stand, std::move(text), handlung}; }

using MikrofonEintrag = std::map<std::string, std::string>;

struct Lage {
  bool weckwort_an = false;
  bool mikrofon_fest = false;
  std::string lauscher = std::string(AUS);
  std::vector<MikrofonEintrag> mikrofone;
  std::vector<std::string> offene_namen;
  std::string erkennung = "Lokal";
  std::string haupt = std::string(BEREIT);
  long long haupt_in_s = 0;
  std::string weck = std::string(BEREIT);
  bool groq_schluessel = false;
  std::string titel_ki = "Lokal";
  std::string titel_modell;
  std::optional<std::string> ollama;
  bool modell_wird_geladen = false;
  std::string ordner_name;
  std::optional<std::string> ablage;
};

Pruefung mikrofon(const Lage& l);
Pruefung erkennung(const Lage& l);
Pruefung titel(const Lage& l);
Pruefung ablage(const Lage& l);
// Always all four, in this order: microphone, recognition, titles, storage.
std::array<Pruefung, 4> berechnen(const Lage& l);

}  // namespace quorvel::sprachnotizen::bereitschaft
