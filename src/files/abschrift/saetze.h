#pragma once

#include "files/abschrift/dienst.h"
#include "files/abschrift/fehler.h"
#include "files/abschrift/lauf/melden.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A file's transcript for other features: timed sentences for the speaker
// separation, plain text in paragraphs for the audio workshop. Made by the
// same run as the converter's text target, so a file already transcribed
// is only read and dictation keeps its priority.
namespace quorvel::abschrift::saetze {

inline constexpr double ABSATZ_PAUSE_S = 2.0;
inline constexpr std::size_t ABSATZ_MAX_ZEICHEN = 600;

struct Satz {
  double start_s = 0.0;
  double ende_s = 0.0;  // never before start_s
  std::string text;     // never empty, single spaces
  bool operator==(const Satz&) const = default;
};

std::pair<bool, lauf::T> bereit(const dienst::Dienst* d = nullptr);

// Blocks for the whole transcription. Raises AbschriftFehler ("A-NICHT-BEREIT"
// when the service is not ready) and KonverterAbbruch.
std::vector<Satz> saetze_fuer_datei(const std::filesystem::path& pfad, const lauf::Melde& melde = {},
                                    const fehler::AbbruchArg& abbruch = {}, const dienst::Dienst* d = nullptr);

// Paragraphs at pauses of 2 s and before 600 characters, one empty line
// between them; a longer sentence stands alone, uncut.
std::string als_absaetze(const std::vector<Satz>& saetze);

// `sprache` is only the caller's hint: the dictation's engine and language
// are used, so no second model is loaded.
std::string text_fuer_datei(const std::filesystem::path& pfad, const std::optional<std::string>& sprache = std::nullopt,
                            const fehler::AbbruchArg& abbruch = {}, const lauf::Melde& fortschritt = {},
                            const dienst::Dienst* d = nullptr);

}  // namespace quorvel::abschrift::saetze
