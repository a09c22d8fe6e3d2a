#pragma once

#include "files/konverter/erkennung.h"
#include "files/konverter/texte.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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

}  // namespace quorvel::konverter::ziele
