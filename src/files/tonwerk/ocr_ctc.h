#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::tonwerk::ocr {

// Greedy CTC: the likeliest class per step (the lower on a tie), runs
// collapsed, blanks (class 0) and classes outside `zeichen` skipped; the
// latter still break a run. The confidence is the mean probability of the
// first step of each emitted run, 0.0 when nothing was emitted.
std::pair<std::string, double> ctc_entschluesseln(std::span<const float> wahrsch, std::size_t schritte,
                                                  std::size_t klassen, const std::vector<std::string>& zeichen);

// The recogniser's classes from the dictionary text: "<leer>", the entries
// split at LF, CRLF or CR (only an empty last piece dropped), then " ".
std::vector<std::string> zeichen_liste(const std::string& woerterbuch);

}  // namespace quorvel::tonwerk::ocr
