#pragma once

#include "files/konverter/ziele_verstehen.h"

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace quorvel::abschrift_weiter::dienst {
class Dienst;
}

// Five follow-up results as understand targets of the file converter: a
// sound, video, text or subtitle file in, the result file beside it out.
// Sound and video are first transcribed into the sessions library. The
// service comes from the follow-up bridge; without it every check says no.
namespace quorvel::abschrift_weiter::konverter_ziele {

namespace kv = konverter::ziele_verstehen;
namespace fs = std::filesystem;

struct Zeile {
  const char* id;
  const char* art;
  const char* name_key;
  const char* name;
  const char* endung;
  const char* format;
  int ordnung;
  const char* option;  // one default option "name=wert", or empty
};

inline constexpr std::array<Zeile, 5> ZIELE = {{
    {"v_kurz", "kurzfassung", "weiter.ziel.kurz", "Kurzfassung", ".md", "md", 30, ""},
    {"v_aufgaben", "aufgaben", "weiter.ziel.aufgaben", "Aufgaben", ".md", "md", 31, ""},
    {"v_uebersetzt", "uebersetzt", "weiter.ziel.uebersetzt", "Übersetzt", ".srt", "srt", 32, "sprache=en"},
    {"v_kapitel", "kapitel", "weiter.ziel.kapitel", "Kapitel", ".txt", "txt", 33, ""},
    {"v_sauber", "sauber", "weiter.ziel.sauber", "Sauberer Text", ".txt", "txt", 34, "stufe=gruendlich"},
}};

inline constexpr std::size_t MAX_TEXTDATEI = 8388608;
inline constexpr double ABSCHRIFT = 0.6;

// Takes the service over (none allowed) and registers the five targets.
bool registriere_alle(std::shared_ptr<dienst::Dienst> d = nullptr);
void entferne_alle();
void setze_dienst(std::shared_ptr<dienst::Dienst> d);
// Drops the service only while it is still `d`, so an owner that goes
// never takes a newer owner's service along.
void vergiss_dienst(const dienst::Dienst* d);

// The transcription of a sound or video file into a new recording; its
// folder. Replaceable as a whole (an empty function restores the file
// transcription's own).
using Abschrift = std::function<fs::path(const fs::path& quelle, const konverter::ausfuehrung::Fortschritt& melde,
                                         const konverter::fehler::Abbruch& abbruch)>;
void abschrift_setzen(Abschrift a);

// Text bytes decoded: UTF-8 (a mark dropped), UTF-16 only after a mark or
// when a NUL byte shows it, Windows-1252, else UTF-8 with replacements.
std::string dekodiere(const std::string& bytes);
// The user sentence shown for an AI error code.
konverter::texte::T meldung(const std::string& code);

}  // namespace quorvel::abschrift_weiter::konverter_ziele
