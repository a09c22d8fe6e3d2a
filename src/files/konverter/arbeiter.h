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

// A media worker: the same, plus an optional section (start and length in
// seconds) that the measured estimate converts instead of the whole file.
using MedienArbeiter = std::function<std::vector<texte::T>(
    const erkennung::Erkannt& e, const ziele::Ziel& ziel, const ziele::Optionen& opt, const ziele::Faehigkeiten& f,
    const std::filesystem::path& teil, const ausfuehrung::Fortschritt& melde, const fehler::Abbruch& abbruch,
    std::optional<double> von, std::optional<double> laenge)>;

// The measured estimate's picture sample: encodes the picture (or its
// window, see messen::probe_fenster) in memory as `fmt` at level `q` and
// answers the byte count already scaled up, with the spread to report;
// nullopt when no sample is possible (an animation to GIF or WebP).
struct BildProbeErgebnis {
  double bytes;
  double spanne;
};
using BildProbe = std::function<std::optional<BildProbeErgebnis>(
    const erkennung::Erkannt& e, const std::string& fmt, ziele::Qualitaet q, const ziele::Optionen& opt,
    const fehler::Abbruch& abbruch)>;

// Reads the source and writes the whole output in one piece.
using Umwandler = std::function<std::vector<texte::T>(const std::string& format, const std::string& ziel_id,
                                                      const std::filesystem::path& quelle,
                                                      const std::filesystem::path& ausgabe)>;

struct Tabelle {
  MedienArbeiter video_umwandeln;
  MedienArbeiter ton_umwandeln;
  MedienArbeiter gif_umwandeln;
  Arbeiter bild_umwandeln;
  BildProbe bild_probe;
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
MedienArbeiter oder_noch_nicht(const MedienArbeiter& a);
// A media worker for the whole file, as the job runner calls it.
Arbeiter ganz(const MedienArbeiter& a);
Umwandler oder_noch_nicht(const Umwandler& u);

}  // namespace quorvel::konverter::arbeiter
