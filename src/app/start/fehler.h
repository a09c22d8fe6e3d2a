#pragma once

#include <exception>
#include <string>

// An error as the crash nets and the start notes describe it.
namespace quorvel::start {

struct Fehler {
  std::string art;     // the error's kind: the exception's type, demangled
  std::string text;    // its message
  std::string stapel;  // the call chain, outermost first, one frame a line
  int errno_wert = 0;  // for operating-system errors: the error number, else 0
  bool zugriff_verweigert = false;
  bool datei_fehlt = false;
  bool modul_fehlt = false;
};

// The error behind `fehler`, with the call chain of the place that threw it,
// or of the place that caught it when the throw was not noted.
Fehler beschreibe(std::exception_ptr fehler) noexcept;

// The type name of an exception, demangled.
std::string art_von(const std::exception& e);
// The same for a caught error: "-" for none, "unbekannt" for a non-exception.
std::string art_des_fehlers(std::exception_ptr fehler);

// The full report: "Traceback (most recent call last):", the frames, then
// "<art>: <text>".
std::string bericht(const Fehler& fehler);

}  // namespace quorvel::start
