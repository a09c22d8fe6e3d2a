#pragma once

#include "files/konverter/fehler.h"
#include "files/konverter/fortschritt.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// The audio workshop's hook for the plain transcript of an audio or video
// file. Empty until the file transcription docks; while it is empty the
// workshop refuses sound as a source.
namespace quorvel::konverter::ziele_tonwerk {

// File, source language (none: "auto"), cancel token, progress; the text in
// paragraphs, empty for no text.
using Transkribiere = std::function<std::string(const std::filesystem::path& pfad,
                                                const std::optional<std::string>& sprache,
                                                const fehler::Abbruch& abbruch,
                                                const ausfuehrung::Fortschritt& fortschritt)>;

Transkribiere TRANSKRIBIERE();
void setze_transkribiere(Transkribiere f);

}  // namespace quorvel::konverter::ziele_tonwerk
