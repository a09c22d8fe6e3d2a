#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "platform/win32_types.h"

// Can the target window receive input at all? Only a certain answer blames
// the target: whatever cannot be determined answers "picks up" and "does not
// run higher", so the user is never told to restart as administrator for
// nothing and no text is put out twice.
namespace quorvel::injector {

using platform::Hwnd;

inline const std::string PUMPT_JA = "ja";
inline const std::string PUMPT_STUMM = "stumm";
inline const std::string PUMPT_RECHTE = "rechte";

inline constexpr std::uint32_t _PROCESS_QUERY_LIMITED_INFORMATION = 4096;
inline constexpr std::uint32_t _TOKEN_QUERY = 8;
inline constexpr std::uint32_t _TOKEN_INTEGRITY_LEVEL = 25;
inline constexpr int _PUMP_MS = 250;
inline constexpr int _PUMP_MS_ZWEITE = 1000;
inline constexpr std::uint32_t _SMTO_ABORTIFHUNG = 2;
inline constexpr std::uint32_t _SMTO_BLOCK = 1;
inline constexpr std::uint32_t _WM_NULL = 0;
inline constexpr std::uint32_t _ERROR_TIMEOUT = 1460;
inline constexpr std::uint32_t _ERROR_ACCESS_DENIED = 5;

// The clock the output paths time each pickup probe with, in seconds.
double _uhr();

std::optional<std::uint32_t> _integritaetsstufe(platform::Pid pid);
bool _ziel_laeuft_hoeher(Hwnd hwnd);
// Once per dictation: makes "rechte" the outage reason (through
// `merke_ausfall`, which keeps the first reason) when the target runs higher.
void _pruefe_zielrechte(Hwnd hwnd, const std::function<void(const std::string&)>& merke_ausfall);
// The same with the dictation's own outage record (`_merke_ausfall`).
void _pruefe_zielrechte(Hwnd hwnd);
bool _echte_eingabe_aktiv();

std::string _ziel_pumpt(Hwnd hwnd, int ms = _PUMP_MS);
std::string _ziel_holt_ab(Hwnd hwnd);

// Any answer a pickup probe (or its substitute) may give.
using Abholantwort = std::variant<std::monostate, bool, std::string>;
std::string _als_pumpstatus(const Abholantwort& wert);

// The pickup probe in force (an empty function puts the real one back).
void setze_ziel_holt_ab(std::function<Abholantwort(Hwnd)> ersatz);
// What every caller asks: the probe in force, normalised.
std::string _abholstatus(Hwnd hwnd);

// True only when both handles are present and differ.
bool _fenster_gewechselt(std::optional<Hwnd> vorher, std::optional<Hwnd> jetzt);

}  // namespace quorvel::injector
