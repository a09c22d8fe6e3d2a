#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "dictation/nachbearbeitung_modell/kanal.h"
#include "dictation/nachbearbeitung_modell/lauf.h"
#include "dictation/nachbearbeitung_modell/stufen.h"
#include "dictation/textrules/diktat_text.h"

// One section of a dictation through the local model, piece by piece within
// its run's budget; every failure ends in the input text with one reason and
// at most one sentence per kind and process. Never raises.
namespace quorvel::nachbearbeitung_modell {

struct Aufruf {
  std::optional<std::string> sprache = std::nullopt;
  Lauf* lauf = nullptr;  // null: a fresh run with the default budget
  Frage kanal = {};      // empty: the shared server's channel
};

Ergebnis verbessere(std::string_view text, const nlohmann::ordered_json& cfg, const Aufruf& aufruf = {}) noexcept;

// One piece: the accepted answer with an empty reason, or the piece and why.
// Raises StartFehler when the server ended before it ever served.
std::pair<std::u32string, std::string> _ein_haeppchen(const std::u32string& stueck, const Stufe& st,
                                                      const std::string& code, Lauf& lauf, const Frage& kanal);

// The stage as a step of the text road, bound to one dictation's cleanup
// group, language and run (shared by all its pieces).
diktat_text::Modellstufe modellschritt(nlohmann::ordered_json cleanup, std::optional<std::string> sprache,
                                       std::shared_ptr<Lauf> lauf);

// The channel to the running shared server; raises what providing and
// starting it raise.
Frage _gemeinsamer_kanal();
bool leerlauf_pruefen(double minuten);
void stoppe_server();

}  // namespace quorvel::nachbearbeitung_modell
