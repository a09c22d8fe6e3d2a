#pragma once

#include "files/konverter/fehler.h"

#include <functional>
#include <string>
#include <variant>

// The one place the file transcription takes its error and cancel types from:
// its own error with an "A-" code, and the converter's cancel token, cancel
// and user sentence under the same names.
namespace quorvel::abschrift::fehler {

using konverter::fehler::Abbruch;
using konverter::fehler::KonverterAbbruch;
using konverter::fehler::KonverterFehler;
using konverter::fehler::T;

// A transcription failed; `meldung` may be shown to the user as it is.
class AbschriftFehler : public KonverterFehler {
 public:
  explicit AbschriftFehler(T meldung_, std::string technisch_ = {}, std::string code_ = "A-FEHLER",
                           std::exception_ptr ursache_ = nullptr)
      : KonverterFehler(std::move(meldung_), std::move(technisch_), std::move(code_), std::move(ursache_)) {}
};

// What may cancel a piece of work: nothing, the converter's token, or a
// question that answers true once the work is to stop.
using AbbruchArg = std::variant<std::monostate, Abbruch, std::function<bool()>>;

// Raises KonverterAbbruch when the work is to stop; what the question
// raises passes on unchanged.
void pruefe_abbruch(const AbbruchArg& abbruch);

}  // namespace quorvel::abschrift::fehler
