#pragma once

#include "files/konverter/erkennung.h"
#include "files/konverter/fehler.h"
#include "files/konverter/fortschritt.h"
#include "files/konverter/ziele.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The workers that write the actual output files, in one table: the media
// workers (video, sound, GIF), the image worker, the document and table
// converters and the audio workshop's workers. The format pieces fill their
// entries in `standard()`; an entry still empty raises "konv.m.nochNicht".
namespace quorvel::konverter::arbeiter {

// Writes the complete output into the part file `teil`, reports fractions of
// the whole job, polls the token and answers its hints.
using Arbeiter = std::function<std::vector<texte::T>(
    const erkennung::Erkannt& e, const ziele::Ziel& ziel, const ziele::Optionen& opt, const ziele::Faehigkeiten& f,
    const std::filesystem::path& teil, const ausfuehrung::Fortschritt& melde, const fehler::Abbruch& abbruch)>;

// Reads the source and writes the whole output in one piece.
using Umwandler = std::function<std::vector<texte::T>(const std::string& format, const std::string& ziel_id,
                                                      const std::filesystem::path& quelle,
                                                      const std::filesystem::path& ausgabe)>;

struct Tabelle {
  Arbeiter video_umwandeln;
  Arbeiter ton_umwandeln;
  Arbeiter gif_umwandeln;
  Arbeiter bild_umwandeln;
  Umwandler dokumente;
  Umwandler tabellen;
  std::map<std::string, Arbeiter> tonwerk;  // by target id
};

// The table of this build.
Tabelle standard();
// The table in use; a test may put its own in place (nullopt: the standard).
std::shared_ptr<const Tabelle> tabelle();
void tabelle_setzen(std::optional<Tabelle> t);

// An entry or, where it is empty, one that raises "konv.m.nochNicht".
Arbeiter oder_noch_nicht(const Arbeiter& a);
Umwandler oder_noch_nicht(const Umwandler& u);

}  // namespace quorvel::konverter::arbeiter
