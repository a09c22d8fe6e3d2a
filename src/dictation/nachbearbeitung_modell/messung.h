#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "dictation/nachbearbeitung_modell/kanal.h"
#include "dictation/nachbearbeitung_modell/stufen.h"

// How fast this machine computes, measured and never guessed: the matrix
// product benchmark, the one-time measurement of the model on a fixed text,
// its verdict on the configured level, and the warning before a long
// dictation.
namespace quorvel::nachbearbeitung_modell {

// A stored number of the configuration; 0.0 when absent, null or empty.
// Raises std::invalid_argument for any other value that is no number, so the
// caller falls back to rung 1 instead of rating on a guess.
double als_zahl(const nlohmann::ordered_json& cfg, const char* key);

// GFLOP/s of a single-precision n x n product, one decimal; 0.0 when not
// measured.
double gemm_gflops(int seite = 512, int laeufe = 20);

// Seconds a dictation of `zeichen` characters takes by the stored model
// measurement; none while nothing is measured.
std::optional<double> schaetzung_s(long zeichen, const nlohmann::ordered_json& cfg);
std::pair<bool, std::string> warnt_vor_dauer(long zeichen, const nlohmann::ordered_json& cfg);

std::string bewerte_messung(double ms_je_100z);
// Milliseconds per 100 characters and the verdict (or "fehler").
std::pair<double, std::string> messe(const Frage& kanal, const Stufe* st = nullptr, int laeufe = 3,
                                     std::function<double()> uhr = {});
std::string eine_stufe_runter(std::optional<std::string_view> schluessel);

using Schreibe = std::function<void(const std::string& schluessel, const nlohmann::ordered_json& wert)>;
std::string messe_bei_bedarf(const Frage& kanal, const nlohmann::ordered_json& cfg, const Schreibe& schreibe);

}  // namespace quorvel::nachbearbeitung_modell
