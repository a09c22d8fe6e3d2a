#pragma once

#include "files/konverter/arbeiter.h"

#include <cstddef>
#include <memory>

// Text from an image: the worker and the process-wide cache of recognisers
// that overlapping jobs share and every job empties when it ends.
namespace quorvel::konverter::ziele_tonwerk {

class Texterkenner;

std::vector<texte::T> text_aus_bild(const erkennung::Erkannt& e, const ziele::Ziel& z, const ziele::Optionen& opt,
                                    const ziele::Faehigkeiten& f, const std::filesystem::path& tmp,
                                    const ausfuehrung::Fortschritt& fortschritt, const fehler::Abbruch& abbruch);

// The recogniser for the current model folder (a new folder drops the old one).
std::shared_ptr<Texterkenner> ocr_erkenner();
// Closes every cached recogniser and empties the cache. May wait for another
// job's recognition on the same recogniser while holding the cache lock: a
// stall of that job's length, never a deadlock (the recognition never takes
// the cache lock).
void ocr_vergessen();
std::size_t ocr_im_speicher();

}  // namespace quorvel::konverter::ziele_tonwerk
