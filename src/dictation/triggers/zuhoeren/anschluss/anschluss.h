#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "dictation/triggers/zuhoeren/anschluss/gastgeber.h"
#include "dictation/triggers/zuhoeren/zuhoeren.h"
#include "interpreter/dolmetscher_quelle.h"

// The listening mode in the running program: the core's three callables
// (the PC audio without the program's own sound, recognition in the
// dictation language, insertion through the text injector), the two
// listening shortcuts as extra shortcuts of the global listener, sounds and
// pill sentences, the settings take-over and the abort at quit. What the PC
// plays never passes the dictation path: no history, statistics or ledger.
namespace quorvel::zuhoeren {

// Extra-shortcut name → the core's key kind / the configuration key of its
// shortcut; both walked hold first, then toggle.
inline const std::array<std::pair<std::string, std::string>, 2> TASTEN{
    {{"zuhoeren_halten", "halten"}, {"zuhoeren_umschalten", "umschalten"}}};
inline const std::array<std::pair<std::string, std::string>, 2> SCHLUESSEL{
    {{"zuhoeren_halten", "zuhoeren_halten_key"}, {"zuhoeren_umschalten", "zuhoeren_umschalten_key"}}};
inline constexpr double DIKTAT_WARTE_S = 30.0;

// A section's audio and a language → its text.
using ErkenneAbschnitt = std::function<std::string(const Abschnitt& ton, const std::string& sprache)>;
// (key, default) → value, as the configuration or a settings mapping answers.
using Lesen = std::function<nlohmann::ordered_json(const std::string& schluessel,
                                                   const nlohmann::ordered_json& vorgabe)>;
using Schlaf = std::function<void(double sekunden)>;
using Uhr = std::function<double()>;

// Interface thread, once. None when there is no shortcut listener. Errors
// of the wiring reach the caller, which logs them and goes on.
std::shared_ptr<Zuhoeren> anschliessen(Gastgeber& host, dolmetscher::Erkennung erkenne,
                                       dolmetscher::Entschleifen entschleifen = {},
                                       std::shared_ptr<Zuhoeren> zuhoeren = nullptr);
// At every application of settings.
void einstellungen_uebernehmen(Gastgeber& host, const nlohmann::ordered_json& data);

std::shared_ptr<Zuhoeren> baue(Gastgeber& host, ErkenneAbschnitt erkenne_abschnitt, Einfuegen einfuegen,
                               Melde melde = {}, TonquellenFabrik tonquelle = {});
// The PC-audio capture without the program's own sound, new for every run.
TonquellenFabrik pc_ton_quelle();
// Name → shortcut text for both names; anything unreadable is "" (off).
nlohmann::ordered_json kuerzel(const Lesen& get);
bool _darf(const Gastgeber& host);
// Defaults: the platform clock's sleep and time.
Einfuegen _einfuegen_fuer(Gastgeber& host, Schlaf schlaf = {}, Uhr uhr = {});
// Interface thread.
void _hinweis(Gastgeber& host, const std::string& schluessel);
std::unique_ptr<Empfang> _empfaenger(Gastgeber& host, Zuhoeren& kern);

}  // namespace quorvel::zuhoeren
