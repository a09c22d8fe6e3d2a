#pragma once

#include "files/konverter/erkennung.h"
#include "files/konverter/texte.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What a conversion depends on: the targets a file is offered and whether
// each can run here, the quality levels and options, the encoders this
// installation really has, and the fit of a preset target. A missing encoder
// never removes a target: it stays listed as unavailable with its reason.
namespace quorvel::konverter::ziele {

using erkennung::Erkannt;
using erkennung::Typ;
using texte::T;

enum class Qualitaet { BESTE, AUSGEWOGEN, KLEINSTE };
// "beste", "ausgewogen", "kleinste".
std::string_view wert(Qualitaet q);
// "Beste Qualität", "Ausgewogen", "Kleinste Datei".
std::string_view QUALITAET_NAMEN(Qualitaet q);

struct Optionen {
  Qualitaet qualitaet = Qualitaet::AUSGEWOGEN;
  std::optional<double> zielgroesse_mb;  // decimal megabytes; none or 0: no size goal
  bool metadaten_behalten = false;
  std::optional<int> max_breite;
  std::optional<nlohmann::ordered_json> extra;  // a target's own settings, an object
  bool operator==(const Optionen&) const = default;
};

// Whether the options wish for a size (none and 0 wish for nothing).
bool zielgroesse_gesetzt(const Optionen& opt);

// The encoders this installation has; the default claims nothing.
struct Faehigkeiten {
  std::string h264;  // "libx264", "libopenh264", "h264_mf" or empty
  bool mpeg4 = false;
  bool vp9 = false;
  std::string av1;  // "libsvtav1" or empty
  bool aac = false;
  bool opus = false;
  bool mp3 = false;
  bool flac = false;
  bool pcm = false;
  bool webp = false;
  bool avif = false;
  bool av_da = false;  // the FFmpeg libraries work here at all
  bool operator==(const Faehigkeiten&) const = default;
};

struct Ziel {
  std::string id;
  T name;
  std::string endung;
  Typ ausgabe_typ = Typ::UNBEKANNT;
  bool verfuegbar = true;
  T grund;
  T hinweis;
  bool nur_ton = false;
  bool qualitaet_moeglich = false;
  bool zielgroesse_moeglich = false;
  bool verlustfrei = false;
  std::string gruppe = "umwandeln";
};

struct Passung {
  bool passt = false;
  bool schon_im_format = false;
  T grund;
  std::vector<Ziel> alternativen;
  std::string ziel_id;
};

// One row of the target catalogue.
struct Def {
  std::string id;
  std::string name;
  std::string endung;
  Typ typ;
  bool qualitaet;
  bool zielgroesse;
};
// The catalogue in its order; "klein" has no row.
const std::vector<Def>& DEFS();
const Def* def(std::string_view id);
// The ids of the plain format targets: every catalogue id and "klein".
bool ist_format_ziel(std::string_view id);
// Candidate ids in order of usefulness: by kind for media and images, by
// source format for documents and tables; empty when there is none.
std::vector<std::string> reihe(Typ typ, std::string_view format);
// Offered but not built yet.
bool noch_nicht(std::string_view format, std::string_view ziel_id);

// What measuring the encoders asks; tests hand in their own answers.
struct FaehigkeitenSonde {
  std::function<bool()> av_laedt;
  std::function<bool(const std::string& name)> encoder_da;  // an encoder of that name exists
  std::function<bool(const std::string& name)> mf_oeffnet;   // a Media Foundation encoder opens
  std::function<bool()> webp;
  std::function<bool()> avif;
};
// The probe of this installation: libavcodec and the image libraries.
FaehigkeitenSonde echte_sonde();
// Measures with `sonde`; never fails (a probe that throws counts as absent).
Faehigkeiten messen(const FaehigkeitenSonde& sonde);

// The capabilities as one JSON object of their fields, and back: nullopt
// for text that is no such object (a field missing or of the wrong type).
std::string faehigkeiten_text(const Faehigkeiten& f);
std::optional<Faehigkeiten> faehigkeiten_aus_text(std::string_view text);

// Where the process measures: a measurement elsewhere (a child process of
// the program's own, so that the probe's libraries never enter this one);
// when it answers nothing, or none is set, the probe runs here.
using Messung = std::function<std::optional<Faehigkeiten>()>;
void messung_setzen(Messung messung);

// Measured once per process and kept; `neu` measures again.
std::shared_ptr<const Faehigkeiten> faehigkeiten_ptr(bool neu = false);
Faehigkeiten faehigkeiten(bool neu = false);
// Fixed capabilities (tests, the headless conversion); nullopt empties the
// slot so the next query measures.
void faehigkeiten_setzen(std::optional<Faehigkeiten> f);

// Whether the encoder `name` can be used here; a "_mf" one must also open.
bool hat_encoder(const std::string& name);
bool mf_oeffnet(const std::string& name);

struct Verfuegbarkeit {
  bool verfuegbar = true;
  T grund;
  T hinweis;
};
Verfuegbarkeit verfuegbarkeit(std::string_view zid, const Erkannt& e, const Faehigkeiten& f);

struct KleinerZiel {
  std::string endung;
  T hinweis;
  std::string format;
};
KleinerZiel kleiner_ziel(const Erkannt& e, const Faehigkeiten& f);

struct ZieleOptionen {
  bool nur_formate = false;
  bool sichtbar = true;
};
// The sensible targets of a file, most useful first, available ones first.
std::vector<Ziel> ziele_fuer(const Erkannt& e, const std::optional<Faehigkeiten>& f = std::nullopt,
                             ZieleOptionen opt = {});
// The target of that id among all of the file's targets, hidden ones too.
std::optional<Ziel> ziel_finden(const Erkannt& e, std::string_view ziel_id,
                                const std::optional<Faehigkeiten>& f = std::nullopt);
// Does the file fit the preset target, and what fits instead.
Passung pruefe_passung(const Erkannt& e, std::string_view ziel_id, const std::optional<Faehigkeiten>& f = std::nullopt,
                       bool kleiner = false);

// ---- Encoding plans: every number of a conversion, in one place, so the
// estimates compute from what the conversion will really do.

struct VideoPlan {
  std::string format;  // "mp4", "webm", "av1"
  std::string container;
  std::string codec;
  std::string audio_codec;
  int breite = 0;
  int hoehe = 0;
  double fps = 0;
  std::optional<int> crf;
  std::optional<std::int64_t> bit_rate;
  std::string preset;
  std::int64_t audio_bps = 0;
  bool mit_ton = false;
  std::optional<std::int64_t> zielbytes;
  bool operator==(const VideoPlan&) const = default;
};

struct TonPlan {
  std::string format;  // "mp3", "m4a", "ogg", "flac", "wav"
  std::string container;
  std::string codec;
  std::optional<std::int64_t> bit_rate;  // none for the lossless encoders
  int abtastrate = 0;
  int kanaele = 0;
  bool operator==(const TonPlan&) const = default;
};

inline constexpr double CONTAINER_AUFSCHLAG = 1.02;
inline constexpr int GIF_MAX_SEKUNDEN = 30;
// Sound bits per second by encoder and level; nullopt for an encoder without a row.
std::optional<std::int64_t> AUDIO_BPS(std::string_view codec, Qualitaet q);
// Bits per pixel and frame by video encoder and level (the "mpeg4" row for
// an encoder without one).
double BPP(std::string_view codec, Qualitaet q);
// The lowest bits per pixel and frame a size goal may push an encoder to.
double MIN_BPP(std::string_view codec);

// "Kleiner machen" never runs at the best level: that would grow the file.
Qualitaet wirksame_qualitaet(const Ziel& ziel, const Optionen& opt);
// To the nearest whole number (halves to even), an odd one less one, at least 2.
int gerade(double n);
std::int64_t audio_bitrate_fuer(std::string_view codec, Qualitaet q, std::optional<int> kanaele,
                                std::optional<std::int64_t> zielbytes = std::nullopt,
                                std::optional<double> dauer = std::nullopt);
VideoPlan video_plan(const Erkannt& e, const Ziel& ziel, const Optionen& opt, const Faehigkeiten& f);
// Raises std::invalid_argument for a target that is no sound target.
TonPlan ton_plan(const Erkannt& e, const Ziel& ziel, const Optionen& opt, const Faehigkeiten& f);
struct GifMasse {
  int breite;
  int hoehe;
  double fps;
};
GifMasse gif_masse(const Erkannt& e, Qualitaet q);

// ---- Size estimates before the start, by rule of thumb.

struct Schaetzung {
  std::int64_t bytes = 1;
  bool genau = false;
  std::int64_t niedrig = 0;
  std::int64_t hoch = 0;
  std::string text;  // "etwa " or "ca. " and the size text
  bool gemessen = false;
  T hinweis;
};

// "12,3 MB", "61 KB", "1,5 KB", "999 B": decimal units, a decimal comma.
std::string mb_text(double b);
Schaetzung schaetzung(double b, bool genau, double spanne = 1.5);
// The sentence for a sound target whose wished size the format cannot reach.
T zielgroesse_hinweis(const Erkannt& e, const Ziel& ziel, const Optionen& opt,
                      const std::optional<Faehigkeiten>& f = std::nullopt);
// Exact with a wished size; reads no file content.
Schaetzung schaetze(const Erkannt& e, const Ziel& ziel, const Optionen& opt = {},
                    const std::optional<Faehigkeiten>& f = std::nullopt);
// "beste", "ausgewogen", "klein" in this order; empty where the target has
// no quality choice, is an Understand target or a wished size is set.
std::vector<std::pair<std::string, Schaetzung>> schaetze_stufen(const Erkannt& e, const Ziel& ziel,
                                                                const Optionen& opt = {},
                                                                const std::optional<Faehigkeiten>& f = std::nullopt);

}  // namespace quorvel::konverter::ziele
