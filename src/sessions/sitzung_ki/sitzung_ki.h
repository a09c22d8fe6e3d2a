#pragma once

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sessions/sitzung_ki/ergebnisse.h"
#include "sessions/sitzung_ki/fehler.h"

// The AI summary core of a recorded session: summary with key points and
// chapters, task list, flashcards and slide outline, asked of whichever AI
// the caller hands in as `frage`, on the caller's thread. It holds no AI,
// interface, file or network of its own. May include core, text and the AI
// contract's types; never Qt.
namespace quorvel::sitzung_ki {

// Whole seconds, at least two digits each, hours uncapped: 3725.4 -> "01:02:05".
std::string marke(double sekunden);

struct Optionen {
  int stueck_zeichen = 24000;
  std::function<void(int erledigt, int gesamt)> fortschritt{};
  std::function<bool()> abbruch{};
};

// Each job: the recognised sentences (spur, start_s, ende_s, text, optional
// sprecher), the recording length, the interface language and the AI
// connection (prompt in, whole answer out). Raises KiFehler ("invalid_input",
// "empty_session", the connection's code), KiAbgebrochen or KiUnbrauchbar;
// never half a result.
Zusammenfassung fasse_zusammen(const nlohmann::ordered_json& saetze, std::optional<double> dauer_s,
                               const std::optional<std::string>& sprache,
                               const std::function<std::string(const std::string&)>& frage,
                               const Optionen& optionen = {});
std::vector<Aufgabe> finde_aufgaben(const nlohmann::ordered_json& saetze, std::optional<double> dauer_s,
                                    const std::optional<std::string>& sprache,
                                    const std::function<std::string(const std::string&)>& frage,
                                    const Optionen& optionen = {});
std::vector<Lernkarte> erstelle_lernkarten(const nlohmann::ordered_json& saetze, std::optional<double> dauer_s,
                                           const std::optional<std::string>& sprache,
                                           const std::function<std::string(const std::string&)>& frage,
                                           const Optionen& optionen = {});
// A summary of the same transcript saves its questions on a long one.
std::vector<Folie> erstelle_gliederung(const nlohmann::ordered_json& saetze, std::optional<double> dauer_s,
                                       const std::optional<std::string>& sprache,
                                       const std::function<std::string(const std::string&)>& frage,
                                       const std::optional<Zusammenfassung>& zusammenfassung = std::nullopt,
                                       const Optionen& optionen = {});

// Kinds of a session and what the interface offers for each.
inline constexpr std::string_view ART_MEETING = "meeting";
inline constexpr std::string_view ART_VORLESUNG = "vorlesung";
inline constexpr std::string_view ART_VORTRAG = "vortrag";
inline constexpr std::string_view ART_SONSTIGES = "sonstiges";
std::vector<std::string> vorschlaege_fuer(std::string_view art);
std::string schaetze_art(const std::optional<Zusammenfassung>& zusammenfassung,
                         const nlohmann::ordered_json* saetze = nullptr,
                         std::optional<double> dauer_s = std::nullopt);
std::string schaetze_art_ohne_ki(const nlohmann::ordered_json& saetze, std::optional<double> dauer_s = std::nullopt);

}  // namespace quorvel::sitzung_ki
