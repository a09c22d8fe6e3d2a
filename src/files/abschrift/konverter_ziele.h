#pragma once

#include "files/konverter/ziele_verstehen.h"

#include <array>
#include <string>

// The converter's Understand targets of file transcription: an audio or
// video file dropped on "Text" (or subtitles, Word, Markdown) is transcribed
// into the sessions library and the chosen file written beside it. Also
// hands the audio workshop its transcription of sound sources.
namespace quorvel::abschrift::konverter_ziele {

namespace kv = konverter::ziele_verstehen;

struct Zeile {
  const char* id;
  const char* name_key;
  const char* name;
  const char* endung;
  const char* format;
  int ordnung;
};

inline constexpr std::array<Zeile, 5> ZIELE = {{
    {"v_text", "abschrift.ziel.text", "Text", ".txt", "txt", 10},
    {"v_srt", "abschrift.ziel.srt", "Untertitel (SRT)", ".srt", "srt", 11},
    {"v_vtt", "abschrift.ziel.vtt", "Untertitel (VTT)", ".vtt", "vtt", 12},
    {"v_word", "abschrift.ziel.word", "Word", ".docx", "docx", 13},
    {"v_md", "abschrift.ziel.md", "Markdown", ".md", "md", 14},
}};

// The share of a job's bar the transcription fills; the export the rest.
inline constexpr double ABSCHRIFT = 0.97;

void registriere_alle();
void entferne_alle();

kv::Pruefung pruefe(const konverter::erkennung::Erkannt& e);
kv::VerstehenErgebnis fuehre_aus(const kv::VerstehenAuftrag& auftrag, const konverter::ausfuehrung::Fortschritt& melde,
                                 const konverter::fehler::Abbruch& abbruch, const std::string& format);

// The job's progress as the run's 0..1 within 0..`faktor`.
konverter::ausfuehrung::Fortschritt teil(const konverter::ausfuehrung::Fortschritt& melde, double faktor);

}  // namespace quorvel::abschrift::konverter_ziele
