#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dictation/textrules/cleanup_settings.h"

// The rule stage: repairs of recogniser errors that need no language model
// (eszett, doubled words, number words, hesitation sounds, self-corrections,
// commas, punctuation remains, the final period). Every change is reported as
// one German line in `aenderungen`.
namespace quorvel::nachbearbeitung {

struct Ergebnis {
  std::string text;
  std::vector<std::string> aenderungen;
};

struct Aufruf {
  const nlohmann::ordered_json* woerterbuch = nullptr;  // the dictionary record, or none
  std::optional<std::string> sprache;  // recognised language tag: "de-DE", "auto", none
  bool ist_textanfang = true;          // this piece begins the dictation
  bool ist_textende = true;            // this piece ends it
  std::string vortext;                 // what was delivered of this dictation before
};

inline constexpr int SCHLUSSPUNKT_MIN_WOERTER = 4;

Ergebnis verbessere(std::string_view text, const cleanup::CleanupSettings& cfg = {},
                    const Aufruf& aufruf = {});

bool ist_aktiv(const cleanup::CleanupSettings& cfg);
bool ist_gruendlich(const cleanup::CleanupSettings& cfg);
// The base language code of a tag ("de-DE" gives "de"); empty when unknown.
std::string sprachcode(const std::optional<std::string>& sprache);
// The value of a lower-case German number word, written with ß or ss
// ("dreißig" and "dreissig" give 30); none for any other word.
std::optional<int> zahlwort_wert(std::u32string_view klein);

// Whether a sentence-closing mark belongs under the text, and whether it is a
// short message; every stage that adds or removes a final mark asks these.
bool braucht_schlusszeichen(std::string_view text);
bool ist_kurznachricht(std::string_view text);

}  // namespace quorvel::nachbearbeitung
