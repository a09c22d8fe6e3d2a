#pragma once

#include "files/konverter/erkennung.h"
#include "files/konverter/fehler.h"
#include "files/konverter/texte.h"
#include "files/konverter/ziele.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What the converter's workshop targets use of the audio workshop and of the
// interpreter's voice and translator, behind one seam. Those components
// fill it when they are built; until then the least forms stand: presence
// checks answer "absent", and whatever needs a model or an engine raises its
// not-ready error. Tests put fakes in place.
namespace quorvel::konverter::ziele_tonwerk {

namespace fs = std::filesystem;

// The not-ready errors of the workshop's parts and of the interpreter: one
// base (`code`, `detail`), told apart by type.
class OcrNichtBereit : public fehler::NichtBereit {
 public:
  using NichtBereit::NichtBereit;
};
class StilleNichtBereit : public fehler::NichtBereit {
 public:
  using NichtBereit::NichtBereit;
};
class VorlesenNichtBereit : public fehler::NichtBereit {
 public:
  using NichtBereit::NichtBereit;
};
class StimmeNichtBereit : public fehler::NichtBereit {
 public:
  using NichtBereit::NichtBereit;
};
class UebersetzerNichtBereit : public fehler::NichtBereit {
 public:
  using NichtBereit::NichtBereit;
};
class WerkNichtBereit : public fehler::NichtBereit {  // the re-encoder, painter and clean-up
 public:
  using NichtBereit::NichtBereit;
};

// The local voice: its voices (lower case, matched without regard to case),
// its languages and its output rate.
const std::vector<std::string>& STIMMEN();
const std::vector<std::string>& SPRACHEN();
inline constexpr int RATE = 44100;

// The output plan of a workshop target that writes a file like its source.
struct Plan {
  std::string endung;
  std::string container;
  std::optional<ziele::VideoPlan> video;
  std::optional<ziele::TonPlan> ton;
  bool kopie = false;  // the picture is taken over unchanged
};

struct Cue {
  double start = 0;
  double ende = 0;
  std::string text;
  bool operator==(const Cue&) const = default;
};

struct Stil {
  double groesse = 1.0;
  std::string position = "unten";  // or "mitte"
  std::string format = "auto";     // or "9:16", "16:9"
  bool operator==(const Stil&) const = default;
};

// Paints onto a packed RGB picture of the plan's size at its time in seconds.
using BildHaken = std::function<void(std::uint8_t* rgb, int breite, int hoehe, int stride, double t)>;

// One streaming pass of the workshop's re-encoder.
struct Transkodiere {
  const erkennung::Erkannt* e = nullptr;
  fs::path tmp;
  std::string container;
  std::optional<ziele::VideoPlan> video;
  std::optional<ziele::TonPlan> ton;
  bool video_kopieren = false;
  std::vector<std::pair<double, double>> entfernen;
  double uebergang_ms = 15.0;
  bool mit_tags = false;
  std::function<void(double)> fortschritt;
  const fehler::Abbruch* abbruch = nullptr;
  double von = 0.0;
  double bis = 1.0;
  BildHaken bild;
};

// What the clean-up run's measuring and filtering gets once its checks passed.
struct Aufraeumen {
  const erkennung::Erkannt* e = nullptr;
  fs::path tmp;
  Plan plan;
  std::optional<double> rauschen, lautheit_lufs, spitzen_dbtp;  // none: that step is off
  bool mit_tags = false;
  std::function<void(double)> fortschritt;
  const fehler::Abbruch* abbruch = nullptr;
};

// What the voice-activity analysis found: speech pieces in seconds.
struct Analyse {
  double dauer = 0.0;
  std::vector<std::pair<double, double>> sprache;
};

// The text recogniser: loads its models on the first recognition, drops
// them on `schliessen`.
struct OcrZeile {
  std::string text;
  double konfidenz = 0.0;
};
struct OcrErgebnis {
  std::string text;
  std::vector<OcrZeile> zeilen;
  double schiefe_grad = 0.0;
  bool leer() const { return text.find_first_not_of(" \t\r\n\f\v") == std::string::npos; }
};
class Texterkenner {
 public:
  virtual ~Texterkenner() = default;
  virtual OcrErgebnis erkenne(const fs::path& bild, const fehler::Abbruch& abbruch,
                              const std::function<void(double)>& fortschritt) = 0;
  virtual void schliessen() = 0;
};

// Reading aloud: text parts, the local voice and the translator.
struct Teil {
  std::string art;  // "absatz" or "kapitel"
  std::string text;
  bool operator==(const Teil&) const = default;
};
inline constexpr std::size_t MIN_ZEICHEN = 2;
inline constexpr std::size_t MAX_ZEICHEN = 600000;
inline constexpr double KAPITELPAUSE_S = 1.2;

class Sprecher {
 public:
  virtual ~Sprecher() = default;
  // Mono samples (-1..1) at RATE for one piece of text.
  virtual std::vector<float> sprich(const std::string& text, const std::string& stimme, const std::string& sprache) = 0;
  // Whether the voice's files lie in its folder; looks only, loads nothing.
  virtual bool vorhanden() { return true; }
};
class Uebersetzer {
 public:
  virtual ~Uebersetzer() = default;
  virtual bool vorhanden(const std::string& von, const std::string& nach) = 0;
  virtual std::string uebersetze(const std::string& text, const std::string& von, const std::string& nach) = 0;
};

// Mono pieces pulled one after the other; none at the end.
class Sprachstrom {
 public:
  virtual ~Sprachstrom() = default;
  virtual std::optional<std::vector<float>> naechstes() = 0;
};

// Whether the voice `baue` builds is present; a voice that cannot even be
// built (its module missing) counts as absent, never as an error.
bool stimme_vorhanden(const std::function<std::shared_ptr<Sprecher>()>& baue) noexcept;

struct TonwerkDienste {
  // Presence of the model files; look only, load nothing.
  std::function<fs::path()> ocr_ordner;
  std::function<bool()> ocr_da;
  std::function<bool()> stimme_da;
  std::function<bool()> vad_da;
  std::function<bool(const std::string& von, const std::string& nach)> uebersetzer_da;

  std::function<std::optional<Plan>(const erkennung::Erkannt&, const ziele::Faehigkeiten&, const ziele::Optionen&,
                                    bool bild_behalten)>
      plan_fuer;

  std::function<std::shared_ptr<Texterkenner>(const fs::path& ordner, int faeden)> texterkenner;

  std::function<std::vector<Teil>(const fs::path& pfad, const std::string& format, const fehler::Abbruch& abbruch)>
      dokument_teile;
  std::function<std::shared_ptr<Sprecher>()> baue_sprecher;
  std::function<std::shared_ptr<Uebersetzer>()> baue_uebersetzer;

  std::function<Analyse(const fs::path& pfad, double dauer, const fehler::Abbruch& abbruch,
                        const std::function<void(double)>& fortschritt)>
      analysiere;

  std::function<std::vector<Cue>(const fs::path&)> lese_srt;
  std::function<BildHaken(const std::vector<Cue>&, int breite, int hoehe, const Stil&)> untertitel_maler;
  std::function<void(const Transkodiere&)> transkodiere;
  std::function<std::vector<texte::T>(const Aufraeumen&)> aufraeumen_rechnen;
};

// The least forms: nothing present, a plan from the converter's own
// planners, SRT files read here, and every engine not ready.
TonwerkDienste standard_dienste();
// The seam in use; nullopt puts the least forms back.
std::shared_ptr<const TonwerkDienste> dienste();
void dienste_setzen(std::optional<TonwerkDienste> d);

// The seam's plan for a workshop worker's output.
std::optional<Plan> plan(const erkennung::Erkannt& e, const ziele::Faehigkeiten& f, const ziele::Optionen& opt,
                         bool bild_behalten = false);

// ---- Subtitles: what needs no engine.

// The SRT file beside a video: "<name>.srt", else the first in sorted order
// of "<name>.<anything>.srt"; the name is compared literally.
std::optional<fs::path> finde_srt_neben(const fs::path& video);
// The cues of SRT text, decoded as UTF-16 with a byte-order mark, else
// UTF-8, else Windows-1252; lenient about numbers, line ends, "." for ","
// and mark-up. Raises the file system's error when the file cannot be read.
std::vector<Cue> lese_srt(const fs::path& pfad);
std::vector<Cue> srt_cues(const std::string& bytes);
// Entries of {"start", "ende", "text"} or [start, ende, text]; unusable ones dropped.
std::vector<Cue> cues_aus_liste(const nlohmann::ordered_json& liste);

// ---- Reading aloud: what needs no model.

// Paragraphs of raw text: line ends unified, soft hyphens gone, a blank line
// between paragraphs, hard breaks inside one become blanks (a word hyphenated
// at a line end is joined), white space collapsed, empty ones dropped.
std::vector<std::string> absaetze(const std::string& text);
// The parts that hold at least one letter or digit.
std::vector<Teil> sprechbar(const std::vector<Teil>& teile);
// A language code from function words (de, en, fr, es, it, pt, nl), else `standard`.
std::string sprache_erkennen(const std::string& text, const std::string& standard = "de");
// Code points of UTF-8 text.
std::size_t zeichen(const std::string& text);
// The speech of the speakable parts piece by piece, `pause_s` of silence
// before each chapter heading; the token is asked before each piece and
// `fortschritt` reports the share of characters spoken.
std::unique_ptr<Sprachstrom> sprich_teile(std::vector<Teil> teile, std::shared_ptr<Sprecher> stimme_fn,
                                          std::string stimme, std::string sprache, double pause_s,
                                          const fehler::Abbruch& abbruch, std::function<void(double)> fortschritt);
// The translated speakable parts, each keeping its kind; VorlesenNichtBereit
// "paar_fehlt" (detail "von-nach") when the translator lacks the pair.
std::vector<Teil> uebersetze_teile(const std::vector<Teil>& teile, const std::string& von, const std::string& nach,
                                   Uebersetzer& u, const fehler::Abbruch& abbruch,
                                   const std::function<void(double)>& fortschritt);
// Writes the pieces through FFmpeg: "m4a" as AAC in "ipod" at 44.1 kHz and
// 96 kbit/s, "mp3" through LAME at 44.1 kHz and 128 kbit/s, resampled from
// `rate`; asks the token before each piece; answers the input samples written.
std::int64_t schreibe_strom(const fs::path& tmp, Sprachstrom& strom, int rate, const std::string& format,
                            const fehler::Abbruch& abbruch, int kanaele = 1);

// ---- Cutting: ranges in seconds of the source's time line.

using Bereiche = std::vector<std::pair<double, double>>;
inline constexpr double UEBERGANG_MS = 15.0;
inline constexpr double AB_S = 0.7;
inline constexpr double BEHALTEN_S = 0.35;
// Pairs or {"start", "ende"} objects, sorted, merged, clipped to 0..dauer;
// entries without two finite numbers or without length dropped. Never throws.
Bereiche normalisieren(const nlohmann::ordered_json& bereiche, std::optional<double> dauer);
Bereiche normalisieren(Bereiche bereiche, std::optional<double> dauer);
double entfernte_summe(const Bereiche& b);
double neue_dauer(double dauer, const Bereiche& b);
// Every bound to the nearest whole frame, normalised again.
Bereiche auf_bilder_runden(const Bereiche& b, double fps, std::optional<double> dauer);
// Every pause longer than `ab_s` shortened to `behalten_s`, half of it on each side.
Bereiche pausen_kuerzen(const Bereiche& sprache, double dauer, double ab_s = AB_S, double behalten_s = BEHALTEN_S);

// ---- Clean-up.

// None when `schluessel` is there with an empty value (null or ""): the
// step is off. Otherwise the number (the default when absent or no
// number) bounded to von..bis.
std::optional<double> wert(const nlohmann::ordered_json& x, const std::string& schluessel, double standard, double von,
                           double bis);

namespace aufraeumen_lauf {
using PlanFn = std::function<std::optional<Plan>(const erkennung::Erkannt&, const ziele::Faehigkeiten&,
                                                  const ziele::Optionen&, bool bild_behalten)>;
using SatzFn = std::function<texte::T(const std::string& schluessel, texte::Werte werte)>;
std::vector<texte::T> ausfuehren(const erkennung::Erkannt& e, const ziele::Ziel& z, const ziele::Optionen& opt,
                                 const ziele::Faehigkeiten& f, const fs::path& tmp,
                                 const std::function<void(double)>& fortschritt, const fehler::Abbruch& abbruch,
                                 const nlohmann::ordered_json& x, const PlanFn& plan, const SatzFn& t);
}  // namespace aufraeumen_lauf

}  // namespace quorvel::konverter::ziele_tonwerk
