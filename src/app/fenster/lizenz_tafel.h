#pragma once

#include <span>
#include <string_view>

// The licence board's rows: the models the program can fetch and run, the
// programs it starts, and the libraries this build links. A linked row names
// the shared objects it stands for, so a test can hold the board against
// what the built program really loads.
namespace quorvel::fenster::lizenz_tafel {

struct Zeile {
  const char* gruppe;
  const char* name;
  const char* urheber;
  const char* lizenz;
  const char* url;
  const char* bearbeitung;
  // Space-separated names of the shared objects without their version
  // ("libgomp"; "libQt6*" for every one that begins so), empty for what is
  // not linked as a library.
  const char* bibliotheken;
};

std::span<const Zeile> zeilen();

// The catalogue key of a modification note, empty for a note without one.
std::string_view bearbeitung_schluessel(std::string_view bearbeitung);

}  // namespace quorvel::fenster::lizenz_tafel
