#include "files/konverter/ziele.h"

#include "files/konverter/bild/bild.h"
#include "files/konverter/ziele_tonwerk/ziele_tonwerk.h"
#include "files/konverter/ziele_verstehen.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <atomic>
#include <mutex>
#include <type_traits>
#include <cctype>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace quorvel::konverter::ziele {
namespace {

int stufe(Qualitaet q) { return q == Qualitaet::BESTE ? 0 : q == Qualitaet::AUSGEWOGEN ? 1 : 2; }

struct Reihe {
  const char* codec;
  double werte[3];
};

constexpr Reihe CRF_T[] = {{"libx264", {18, 23, 28}}, {"libopenh264", {0, 0, 0}}, {"libsvtav1", {26, 34, 42}},
                         {"libvpx-vp9", {24, 32, 38}}};
constexpr Reihe BPP_T[] = {{"mpeg4", {0.25, 0.16, 0.1}},       {"libopenh264", {0.14, 0.09, 0.055}},
                         {"h264_mf", {0.14, 0.09, 0.055}},   {"libx264", {0.1, 0.055, 0.03}},
                         {"libsvtav1", {0.07, 0.04, 0.022}}, {"libvpx-vp9", {0.08, 0.045, 0.026}}};
constexpr Reihe AUDIO[] = {{"aac", {192000, 128000, 80000}},
                           {"libopus", {160000, 112000, 64000}},
                           {"libmp3lame", {256000, 160000, 96000}}};
constexpr int STUFEN_HOEHE[] = {2160, 1440, 1080, 720, 480, 360, 240, 180};

template <std::size_t N>
const Reihe* zeile(const Reihe (&tabelle)[N], std::string_view codec) {
  for (const auto& r : tabelle) {
    if (codec == r.codec) return &r;
  }
  return nullptr;
}

std::int64_t ganz(double x) { return static_cast<std::int64_t>(std::trunc(x)); }

bool da(const std::optional<double>& x) { return x && *x != 0; }
bool da(const std::optional<int>& x) { return x && *x != 0; }

double ton_min_bps(std::string_view codec) {
  if (codec == "libmp3lame") return 32000;
  if (codec == "aac") return 24000;
  return 16000;
}

using texte::satz;

const std::vector<Def>& defs() {
  using enum Typ;
  static const std::vector<Def> tabelle = {
      {"mp4", "MP4 (H.264)", ".mp4", VIDEO, true, true},
      {"webm", "WebM", ".webm", VIDEO, true, true},
      {"av1", "MP4 (AV1, besonders klein)", ".mp4", VIDEO, true, true},
      {"mp3", "MP3", ".mp3", AUDIO, true, true},
      {"m4a", "M4A (AAC)", ".m4a", AUDIO, true, true},
      {"ogg", "OGG (Opus)", ".ogg", AUDIO, true, true},
      {"wav", "WAV (verlustfrei, groß)", ".wav", AUDIO, false, false},
      {"flac", "FLAC (verlustfrei)", ".flac", AUDIO, false, false},
      {"gif", "GIF", ".gif", BILD, true, false},
      {"jpg", "JPG", ".jpg", BILD, true, true},
      {"png", "PNG", ".png", BILD, true, true},
      {"webp", "WebP", ".webp", BILD, true, true},
      {"avif", "AVIF", ".avif", BILD, true, true},
      {"ico", "Symbol (ICO)", ".ico", BILD, false, false},
      {"pdf", "PDF", ".pdf", DOKUMENT, false, false},
      {"txt", "Text (TXT)", ".txt", DOKUMENT, false, false},
      {"md", "Markdown (MD)", ".md", DOKUMENT, false, false},
      {"html", "Webseite (HTML)", ".html", DOKUMENT, false, false},
      {"docx", "Word (DOCX)", ".docx", DOKUMENT, false, false},
      {"xlsx", "Excel (XLSX)", ".xlsx", TABELLE, false, false},
      {"csv", "CSV", ".csv", TABELLE, false, false},
  };
  return tabelle;
}

const std::vector<std::string> VIDEO_OHNE_VERSTEHEN = {"v_uebersetzt", "v_word", "v_md"};

std::atomic<std::shared_ptr<const Faehigkeiten>>& faehig() {
  static std::atomic<std::shared_ptr<const Faehigkeiten>> slot;
  return slot;
}

bool frage(const std::function<bool()>& f) {
  try {
    return f && f();
  } catch (...) {
    return false;
  }
}

bool frage(const std::function<bool(const std::string&)>& f, const std::string& name) {
  try {
    return f && f(name);
  } catch (...) {
    return false;
  }
}

bool encoder_mit(const FaehigkeitenSonde& s, const std::string& name) {
  if (!frage(s.encoder_da, name)) return false;
  if (!name.ends_with("_mf")) return true;
  return frage(s.mf_oeffnet, name);
}

T name_von(const std::string& id) {
  const Def* d = def(id);
  return T("konv.ziel." + id, d ? d->name : id);
}

std::string gross(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

T fehlt_codec(const char* name) {
  return T("konv.m.fehltCodec", "{name} ist in dieser Fassung noch nicht eingebaut.", {{"name", std::string(name)}});
}

Ziel klein_ziel(const Erkannt& e, const Faehigkeiten& f) {
  const KleinerZiel k = kleiner_ziel(e, f);
  Ziel z;
  z.id = "klein";
  z.name = T("konv.ziel.klein", "Kleiner machen");
  z.endung = k.endung;
  z.ausgabe_typ = e.typ;
  if (e.typ == Typ::VIDEO && f.h264.empty() && !f.mpeg4 && !f.vp9) {
    z.verfuegbar = false;
    z.grund = T("konv.m.kleinVideoNicht", "Kleiner machen geht in dieser Fassung für Video noch nicht.");
  }
  z.qualitaet_moeglich = true;
  z.zielgroesse_moeglich = e.typ != Typ::DOKUMENT;
  return z;
}

std::vector<Ziel> format_ziele(const Erkannt& e, const Faehigkeiten& f) {
  std::vector<Ziel> liste;
  for (const auto& id : reihe(e.typ, e.format)) {
    if (id == "klein") {
      liste.push_back(klein_ziel(e, f));
      continue;
    }
    if (id == e.format) continue;
    const Def* d = def(id);
    if (!d) continue;
    Ziel z;
    z.id = id;
    z.endung = d->endung;
    z.ausgabe_typ = d->typ;
    z.qualitaet_moeglich = d->qualitaet;
    z.zielgroesse_moeglich = d->zielgroesse;
    z.verlustfrei = id == "wav" || id == "flac" || id == "png";
    if (e.typ == Typ::VIDEO && d->typ == Typ::AUDIO) {
      if (!e.hat_ton) continue;
      z.name = T("konv.ziel." + id + "Ton", "{name} (nur Ton)", {{"name", satz(name_von(id))}});
      z.nur_ton = true;
    } else if (e.typ == Typ::VIDEO && id == "gif") {
      z.name = T("konv.ziel.gifKurz", "GIF (Kurzfilm)");
      z.ausgabe_typ = Typ::BILD;
    } else {
      z.name = name_von(id);
    }
    auto v = verfuegbarkeit(id, e, f);
    z.verfuegbar = v.verfuegbar;
    z.grund = v.grund;
    z.hinweis = v.hinweis;
    liste.push_back(std::move(z));
  }
  return liste;
}

void nach_verfuegbarkeit(const std::vector<Ziel>& von, bool verfuegbar, std::vector<Ziel>& nach) {
  for (const auto& z : von) {
    if (z.verfuegbar == verfuegbar) nach.push_back(z);
  }
}

// One decimal, correctly rounded from the stored value, with a comma.
std::string eine_stelle(double x) {
  char puffer[64];
  const auto [ende, fehler] = std::to_chars(puffer, puffer + sizeof puffer, x, std::chars_format::fixed, 1);
  std::string text(puffer, fehler == std::errc() ? ende : puffer);
  std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

double bild_bpp(std::string_view fmt, Qualitaet q) {
  struct Zeile {
    const char* fmt;
    double w[3];
  };
  static constexpr Zeile T_[] = {{"jpg", {0.5, 0.25, 0.14}},  {"webp", {0.28, 0.14, 0.08}},
                                 {"avif", {0.14, 0.07, 0.045}}, {"gif", {0.7, 0.55, 0.4}},
                                 {"png", {2.2, 2.0, 1.2}}};
  for (const auto& z : T_) {
    if (fmt == z.fmt) return z.w[stufe(q)];
  }
  return T_[0].w[stufe(q)];
}


Schaetzung bild(const Erkannt& e, const Ziel& ziel, const Optionen& opt, const Faehigkeiten& f, Qualitaet q) {
  double b = e.breite.value_or(0);
  double h = e.hoehe.value_or(0);
  const std::string fmt = ziel.id == "klein" ? kleiner_ziel(e, f).format : ziel.id;
  std::optional<double> grenze;
  if (q == Qualitaet::KLEINSTE) grenze = 2560;
  if (opt.max_breite) grenze = grenze ? std::min<double>(*grenze, *opt.max_breite) : *opt.max_breite;
  const double laenger = std::max(b, h);
  if (grenze && laenger > *grenze) {
    const double faktor = *grenze / laenger;
    b = static_cast<double>(ganz(b * faktor));
    h = static_cast<double>(ganz(h * faktor));
  }
  const double px = b * h;
  if (fmt == "ico") {
    double summe = 0;
    for (int s : {16, 32, 48, 64, 128, 256}) summe += s * s * 4;
    return schaetzung(summe + 400, true);
  }
  if (fmt == "pdf") return schaetzung(px * bild_bpp("jpg", q) + 2000, false, 1.5);
  if (fmt == "png" && e.format == "png") {
    return schaetzung(static_cast<double>(e.groesse) * (q == Qualitaet::KLEINSTE ? 0.7 : 1.0), false, 1.4);
  }
  return schaetzung(px * bild_bpp(fmt, q), false, 1.5);
}

}  // namespace

bool zielgroesse_gesetzt(const Optionen& opt) { return opt.zielgroesse_mb && *opt.zielgroesse_mb != 0; }

std::string_view wert(Qualitaet q) {
  switch (q) {
    case Qualitaet::BESTE: return "beste";
    case Qualitaet::AUSGEWOGEN: return "ausgewogen";
    case Qualitaet::KLEINSTE: break;
  }
  return "kleinste";
}

std::string_view QUALITAET_NAMEN(Qualitaet q) {
  switch (q) {
    case Qualitaet::BESTE: return "Beste Qualität";
    case Qualitaet::AUSGEWOGEN: return "Ausgewogen";
    case Qualitaet::KLEINSTE: break;
  }
  return "Kleinste Datei";
}

const std::vector<Def>& DEFS() { return defs(); }

const Def* def(std::string_view id) {
  for (const auto& d : defs()) {
    if (d.id == id) return &d;
  }
  return nullptr;
}

bool ist_format_ziel(std::string_view id) { return id == "klein" || def(id) != nullptr; }

std::vector<std::string> reihe(Typ typ, std::string_view format) {
  switch (typ) {
    case Typ::VIDEO: return {"mp4", "klein", "mp3", "gif", "webm", "av1", "m4a", "wav"};
    case Typ::AUDIO: return {"mp3", "m4a", "klein", "ogg", "flac", "wav"};
    case Typ::BILD: return {"jpg", "png", "webp", "klein", "avif", "ico", "pdf"};
    case Typ::DOKUMENT:
      if (format == "txt") return {"docx", "html", "md", "pdf"};
      if (format == "md") return {"html", "docx", "txt", "pdf"};
      if (format == "html") return {"txt", "md", "docx", "pdf"};
      if (format == "docx") return {"txt", "html", "md", "pdf"};
      if (format == "pdf") return {"txt", "md", "html", "docx"};
      if (format == "pptx") return {"pdf"};
      return {};
    case Typ::TABELLE:
      if (format == "csv") return {"xlsx", "html", "pdf"};
      if (format == "xlsx") return {"csv", "html", "pdf"};
      return {};
    case Typ::UNBEKANNT: break;
  }
  return {};
}

bool noch_nicht(std::string_view format, std::string_view ziel_id) {
  if (ziel_id != "pdf") return false;
  for (std::string_view q : {"txt", "md", "html", "docx", "pptx", "csv", "xlsx"}) {
    if (q == format) return true;
  }
  return false;
}

bool mf_oeffnet(const std::string& name) {
  try {
    const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
    if (!codec) return false;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx) return false;
    if (codec->type == AVMEDIA_TYPE_VIDEO) {
      ctx->width = 640;
      ctx->height = 360;
      ctx->pix_fmt = AV_PIX_FMT_YUV420P;
      ctx->time_base = AVRational{1, 30};
      ctx->framerate = AVRational{30, 1};
      ctx->bit_rate = 200000;
    } else {
      ctx->sample_rate = 48000;
      av_channel_layout_default(&ctx->ch_layout, 2);
      ctx->sample_fmt = AV_SAMPLE_FMT_S16;
      ctx->bit_rate = 128000;
    }
    const bool ok = avcodec_open2(ctx, codec, nullptr) == 0;
    avcodec_free_context(&ctx);
    return ok;
  } catch (...) {
    return false;
  }
}

bool hat_encoder(const std::string& name) { return encoder_mit(echte_sonde(), name); }

FaehigkeitenSonde echte_sonde() {
  FaehigkeitenSonde s;
  s.av_laedt = [] { return avcodec_version() > 0; };
  s.encoder_da = [](const std::string& name) { return avcodec_find_encoder_by_name(name.c_str()) != nullptr; };
  s.mf_oeffnet = [](const std::string& name) { return mf_oeffnet(name); };
  s.webp = [] { return bild::kann_webp(); };
  s.avif = [] { return bild::kann_avif(); };
  return s;
}

Faehigkeiten messen(const FaehigkeitenSonde& s) {
  Faehigkeiten f;
  f.av_da = frage(s.av_laedt);
  if (f.av_da) {
    for (const char* h : {"libx264", "libopenh264", "h264_mf"}) {
      if (encoder_mit(s, h)) {
        f.h264 = h;
        break;
      }
    }
    if (encoder_mit(s, "libsvtav1")) f.av1 = "libsvtav1";
  }
  // A failing question stops both; a failure on AVIF keeps the WebP answer.
  try {
    f.webp = s.webp && s.webp();
    f.avif = s.avif && s.avif();
  } catch (...) {
  }
  if (f.av_da) {
    f.mpeg4 = encoder_mit(s, "mpeg4");
    f.vp9 = encoder_mit(s, "libvpx-vp9");
    f.aac = encoder_mit(s, "aac");
    f.opus = encoder_mit(s, "libopus");
    f.mp3 = encoder_mit(s, "libmp3lame");
    f.flac = encoder_mit(s, "flac");
    f.pcm = encoder_mit(s, "pcm_s16le");
  }
  return f;
}

namespace {

struct Messort {
  std::mutex lock;
  Messung messung;
};

Messort& messort() {
  static Messort m;
  return m;
}

// The fields of `Faehigkeiten` by name, for the text form.
template <class F>
void felder(F&& feld, auto& f) {
  feld("h264", f.h264);
  feld("mpeg4", f.mpeg4);
  feld("vp9", f.vp9);
  feld("av1", f.av1);
  feld("aac", f.aac);
  feld("opus", f.opus);
  feld("mp3", f.mp3);
  feld("flac", f.flac);
  feld("pcm", f.pcm);
  feld("webp", f.webp);
  feld("avif", f.avif);
  feld("av_da", f.av_da);
}

}  // namespace

std::string faehigkeiten_text(const Faehigkeiten& f) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  felder([&](const char* name, const auto& wert) { j[name] = wert; }, f);
  return j.dump();
}

std::optional<Faehigkeiten> faehigkeiten_aus_text(std::string_view text) {
  const auto j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  Faehigkeiten f;
  bool ok = true;
  felder(
      [&](const char* name, auto& wert) {
        const auto it = j.find(name);
        if (it == j.end()) {
          ok = false;
        } else if constexpr (std::is_same_v<std::decay_t<decltype(wert)>, bool>) {
          if (it->is_boolean()) wert = it->template get<bool>(); else ok = false;
        } else {
          if (it->is_string()) wert = it->template get<std::string>(); else ok = false;
        }
      },
      f);
  if (!ok) return std::nullopt;
  return f;
}

void messung_setzen(Messung messung) {
  std::lock_guard l(messort().lock);
  messort().messung = std::move(messung);
}

std::shared_ptr<const Faehigkeiten> faehigkeiten_ptr(bool neu) {
  if (!neu) {
    if (auto da = faehig().load()) return da;
  }
  Messung messung;
  {
    std::lock_guard l(messort().lock);
    messung = messort().messung;
  }
  std::optional<Faehigkeiten> f;
  if (messung) {
    try {
      f = messung();
    } catch (...) {
      f.reset();
    }
  }
  faehig().store(std::make_shared<const Faehigkeiten>(f ? std::move(*f) : messen(echte_sonde())));
  return faehig().load();
}

Faehigkeiten faehigkeiten(bool neu) { return *faehigkeiten_ptr(neu); }

void faehigkeiten_setzen(std::optional<Faehigkeiten> f) {
  faehig().store(f ? std::make_shared<const Faehigkeiten>(std::move(*f)) : nullptr);
}

Verfuegbarkeit verfuegbarkeit(std::string_view zid, const Erkannt& e, const Faehigkeiten& f) {
  if (noch_nicht(e.format, zid)) {
    const auto* von = erkennung::format(e.format);
    const Def* nach = def(zid);
    return {false,
            T("konv.m.nochNichtVon", "{von} nach {nach} ist noch nicht eingebaut.",
              {{"von", von ? von->name : e.format}, {"nach", nach ? nach->name : std::string(zid)}}),
            {}};
  }
  if ((e.typ == Typ::VIDEO || e.typ == Typ::AUDIO) && !f.av_da) {
    return {false, T("konv.m.medienFehlen", "Die Medien-Bausteine fehlen in dieser Installation."), {}};
  }
  const auto wenn = [](bool ok, const char* name) {
    return ok ? Verfuegbarkeit{} : Verfuegbarkeit{false, fehlt_codec(name), {}};
  };
  if (zid == "mp4") {
    if (!f.h264.empty()) return {};
    // The MPEG-4 plan carries its sound as AAC: without that encoder it
    // would fail only once the conversion runs.
    if (f.mpeg4 && f.aac) {
      return {true, {},
              T("konv.m.mpeg4Hinweis",
                "Läuft auf Windows und im VLC, aber nicht überall (Browser, Handy). Besser wäre H.264.")};
    }
    return wenn(false, "MP4");
  }
  if (zid == "webm") return wenn(f.vp9 && f.opus, "WebM");
  if (zid == "av1") return wenn(!f.av1.empty() && f.aac, "AV1");
  if (zid == "mp3") return wenn(f.mp3, "MP3");
  if (zid == "m4a") return wenn(f.aac, "M4A");
  if (zid == "ogg") return wenn(f.opus, "OGG/Opus");
  if (zid == "flac") return wenn(f.flac, "FLAC");
  if (zid == "wav") return wenn(f.pcm, "WAV");
  if (zid == "webp") return wenn(f.webp, "WebP");
  if (zid == "avif") return wenn(f.avif, "AVIF");
  return {};
}

KleinerZiel kleiner_ziel(const Erkannt& e, const Faehigkeiten& f) {
  if (e.typ == Typ::VIDEO) return !f.h264.empty() || f.mpeg4 ? KleinerZiel{".mp4", {}, "mp4"} : KleinerZiel{".webm", {}, "webm"};
  if (e.typ == Typ::AUDIO) {
    if (f.aac) return {".m4a", {}, "m4a"};
    if (f.mp3) return {".mp3", {}, "mp3"};
    return {".flac", {}, "flac"};
  }
  if (e.format == "jpg" || e.format == "png" || e.format == "gif" || e.format == "webp") {
    return {"." + e.format, {}, e.format};
  }
  if (e.format == "avif" && f.avif) return {".avif", {}, "avif"};
  return {".webp", {}, "webp"};
}

std::vector<Ziel> ziele_fuer(const Erkannt& e, const std::optional<Faehigkeiten>& f_opt, ZieleOptionen opt) {
  const Faehigkeiten f = f_opt ? *f_opt : faehigkeiten();
  if (!e.lesbar || e.typ == Typ::UNBEKANNT) return {};
  std::vector<Ziel> formate = format_ziele(e, f);
  std::vector<Ziel> aus;
  if (opt.nur_formate) {
    nach_verfuegbarkeit(formate, true, aus);
    nach_verfuegbarkeit(formate, false, aus);
    return aus;
  }
  const auto werk = ziele_tonwerk::ziele_fuer(e, f);
  formate.insert(formate.end(), werk.begin(), werk.end());
  std::vector<Ziel> verstehen = ziele_verstehen::ziele_fuer_erkannt(e);
  if (e.typ == Typ::VIDEO && opt.sichtbar) {
    std::erase_if(verstehen, [](const Ziel& z) {
      return std::find(VIDEO_OHNE_VERSTEHEN.begin(), VIDEO_OHNE_VERSTEHEN.end(), z.id) != VIDEO_OHNE_VERSTEHEN.end();
    });
    nach_verfuegbarkeit(formate, true, aus);
    nach_verfuegbarkeit(verstehen, true, aus);
  } else {
    nach_verfuegbarkeit(verstehen, true, aus);
    nach_verfuegbarkeit(formate, true, aus);
  }
  nach_verfuegbarkeit(formate, false, aus);
  nach_verfuegbarkeit(verstehen, false, aus);
  return aus;
}

std::optional<Ziel> ziel_finden(const Erkannt& e, std::string_view ziel_id, const std::optional<Faehigkeiten>& f_opt) {
  for (const auto& z : ziele_fuer(e, f_opt, {.nur_formate = false, .sichtbar = false})) {
    if (z.id == ziel_id) return z;
  }
  const Faehigkeiten f = f_opt ? *f_opt : faehigkeiten();
  for (const auto& z : ziele_tonwerk::alle_ziele_fuer(e, f)) {
    if (z.id == ziel_id) return z;
  }
  return ziele_tonwerk::ziel_versteckt(e, ziel_id, f);
}

Passung pruefe_passung(const Erkannt& e, std::string_view ziel_id, const std::optional<Faehigkeiten>& f_opt,
                       bool kleiner) {
  const Faehigkeiten f = f_opt ? *f_opt : faehigkeiten();
  const std::vector<Ziel> liste = ziele_fuer(e, f);
  std::vector<Ziel> alternativen;
  nach_verfuegbarkeit(liste, true, alternativen);
  Passung p;
  p.ziel_id = std::string(ziel_id);
  if (!e.lesbar) {
    p.grund = e.grund.empty() ? T("konv.m.nichtLesbar", "Diese Datei lässt sich nicht lesen.") : e.grund;
    return p;
  }
  if (e.typ == Typ::UNBEKANNT) {
    p.grund = T("konv.m.artUnbekannt", "Diese Dateiart kennt Quorvel nicht.");
    return p;
  }
  p.alternativen = alternativen;
  const std::string name = gross(e.format);
  if (ziel_id == e.format) {
    const bool klein_da =
        std::any_of(liste.begin(), liste.end(), [](const Ziel& z) { return z.id == "klein" && z.verfuegbar; });
    if (kleiner && klein_da) {
      p.passt = true;
      p.ziel_id = "klein";
      return p;
    }
    p.schon_im_format = true;
    p.grund = T("konv.m.schonImFormat", "Die Datei ist schon im Format {name}. Du kannst sie aber kleiner machen.",
                {{"name", name}});
    return p;
  }
  const auto it = std::find_if(liste.begin(), liste.end(), [&](const Ziel& z) { return z.id == ziel_id; });
  if (it == liste.end()) {
    const Def* d = def(ziel_id);
    p.grund = T("konv.m.passtNichtZu", "{ziel} passt nicht zu dieser Datei ({name}). Das geht stattdessen:",
                {{"ziel", d ? satz(name_von(d->id)) : texte::Wert(std::string(ziel_id))}, {"name", name}});
    return p;
  }
  if (!it->verfuegbar) {
    p.grund = it->grund;
    return p;
  }
  p.passt = true;
  return p;
}

double BPP(std::string_view codec, Qualitaet q) {
  const Reihe* r = zeile(BPP_T, codec);
  return (r ? r : zeile(BPP_T, "mpeg4"))->werte[stufe(q)];
}

std::optional<std::int64_t> AUDIO_BPS(std::string_view codec, Qualitaet q) {
  const Reihe* r = zeile(AUDIO, codec);
  return r ? std::optional<std::int64_t>(static_cast<std::int64_t>(r->werte[stufe(q)])) : std::nullopt;
}

double MIN_BPP(std::string_view codec) {
  if (codec == "mpeg4") return 0.12;
  if (codec == "libopenh264" || codec == "h264_mf") return 0.06;
  if (codec == "libx264") return 0.035;
  if (codec == "libsvtav1") return 0.025;
  if (codec == "libvpx-vp9") return 0.03;
  return 0.04;
}

Qualitaet wirksame_qualitaet(const Ziel& ziel, const Optionen& opt) {
  return ziel.id == "klein" && opt.qualitaet == Qualitaet::BESTE ? Qualitaet::AUSGEWOGEN : opt.qualitaet;
}

int gerade(double n) {
  auto r = static_cast<long long>(std::nearbyint(n));
  if (r % 2 != 0) r -= 1;
  return static_cast<int>(std::max(2LL, r));
}

std::int64_t audio_bitrate_fuer(std::string_view codec, Qualitaet q, std::optional<int> kanaele,
                                std::optional<std::int64_t> zielbytes, std::optional<double> dauer) {
  const auto basis_opt = AUDIO_BPS(codec, q);
  if (!basis_opt) throw std::invalid_argument("no sound bit rate for this encoder");
  double basis = static_cast<double>(*basis_opt);
  if (kanaele && *kanaele == 1) basis = static_cast<double>(ganz(basis * 0.6));
  if (zielbytes && dauer) {
    const double frei = static_cast<double>(*zielbytes) * 8 / *dauer * 0.25;
    basis = static_cast<double>(ganz(std::max(32000.0, std::min(basis, frei))));
  }
  return ganz(std::max(32000.0, basis));
}

VideoPlan video_plan(const Erkannt& e, const Ziel& ziel, const Optionen& opt, const Faehigkeiten& f) {
  const Qualitaet q = wirksame_qualitaet(ziel, opt);
  VideoPlan p;
  p.format = ziel.id == "klein" ? (!f.h264.empty() || f.mpeg4 ? "mp4" : "webm") : ziel.id;
  if (p.format == "mp4") {
    p.codec = f.h264.empty() ? "mpeg4" : f.h264;
    p.container = "mp4";
    p.audio_codec = "aac";
  } else if (p.format == "av1") {
    p.codec = f.av1;
    p.container = "mp4";
    p.audio_codec = "aac";
  } else {
    p.codec = "libvpx-vp9";
    p.container = "webm";
    p.audio_codec = "libopus";
  }
  const double sb = da(e.breite) ? *e.breite : 1280;
  const double sh = da(e.hoehe) ? *e.hoehe : 720;
  double fps = da(e.fps) ? *e.fps : 30.0;
  if (fps > 60 || fps < 1) fps = 30.0;
  if (zielgroesse_gesetzt(opt)) p.zielbytes = ganz(*opt.zielgroesse_mb * 1000000);
  const std::optional<double> dauer = da(e.dauer) ? e.dauer : std::nullopt;
  p.mit_ton = e.hat_ton;
  p.audio_bps = p.mit_ton ? audio_bitrate_fuer(p.audio_codec, q, e.kanaele, p.zielbytes, dauer) : 0;
  std::optional<std::int64_t> bit_rate;
  if (p.zielbytes && dauer) {
    const double gesamt = static_cast<double>(*p.zielbytes) / CONTAINER_AUFSCHLAG * 8 / *dauer;
    bit_rate = ganz(std::max(50000.0, gesamt - static_cast<double>(p.audio_bps)));
  }
  double h = sh;
  if (q == Qualitaet::KLEINSTE) h = std::min(h, 720.0);
  if (opt.max_breite && *opt.max_breite != 0 && sb > *opt.max_breite) {
    h = std::min(h, static_cast<double>(ganz(sh * *opt.max_breite / sb)));
  }
  if (bit_rate) {
    std::vector<double> kandidaten{h};
    for (int s : STUFEN_HOEHE) {
      if (s <= h && s != h) kandidaten.push_back(s);
    }
    std::sort(kandidaten.rbegin(), kandidaten.rend());
    for (double s : kandidaten) {
      const double pixel = sb * s / sh * s;
      const double bits = static_cast<double>(*bit_rate) / (pixel * fps);
      if (bits >= MIN_BPP(p.codec) || s <= 180) {
        h = s;
        break;
      }
    }
  }
  p.breite = gerade(sb * h / sh);
  p.hoehe = gerade(h);
  if (p.zielbytes && bit_rate) {
    bit_rate = std::max(*bit_rate, ganz(MIN_BPP(p.codec) * p.breite * p.hoehe * fps));
  }
  const Reihe* crf = zeile(CRF_T, p.codec);
  if (crf && crf->werte[0] != 0 && !bit_rate) {
    p.crf = static_cast<int>(crf->werte[stufe(q)]);
  } else if (!bit_rate) {
    bit_rate = ganz(BPP(p.codec, q) * p.breite * p.hoehe * fps);
  }
  p.bit_rate = bit_rate;
  if (p.codec == "libx264") p.preset = q == Qualitaet::AUSGEWOGEN ? "medium" : "slow";
  if (p.codec == "libsvtav1") p.preset = "6";
  p.fps = fps;
  return p;
}

TonPlan ton_plan(const Erkannt& e, const Ziel& ziel, const Optionen& opt, const Faehigkeiten& f) {
  const Qualitaet q = wirksame_qualitaet(ziel, opt);
  TonPlan p;
  p.format = ziel.id == "klein" ? (f.aac ? "m4a" : f.mp3 ? "mp3" : "flac") : ziel.id;
  if (p.format == "mp3") {
    p.container = "mp3", p.codec = "libmp3lame";
  } else if (p.format == "m4a") {
    p.container = "ipod", p.codec = "aac";
  } else if (p.format == "ogg") {
    p.container = "ogg", p.codec = "libopus";
  } else if (p.format == "flac") {
    p.container = "flac", p.codec = "flac";
  } else if (p.format == "wav") {
    p.container = "wav", p.codec = "pcm_s16le";
  } else {
    throw std::invalid_argument("no sound target");
  }
  p.kanaele = std::min(da(e.kanaele) ? *e.kanaele : 2, 2);
  int rate = da(e.abtastrate) ? *e.abtastrate : 44100;
  if (p.codec == "libopus") {
    rate = 48000;
  } else if (p.codec == "libmp3lame") {
    if (rate != 32000 && rate != 44100 && rate != 48000) rate = 44100;
  } else if (p.codec == "aac") {
    if (rate > 48000) rate = 48000;
  } else if (rate > 96000) {
    rate = 96000;
  }
  p.abtastrate = rate;
  if (AUDIO_BPS(p.codec, q)) {
    p.bit_rate = audio_bitrate_fuer(p.codec, q, p.kanaele);
    if (zielgroesse_gesetzt(opt) && da(e.dauer)) {
      const double zielbytes = static_cast<double>(ganz(*opt.zielgroesse_mb * 1000000));
      p.bit_rate = std::min<std::int64_t>(
          ganz(std::max(ton_min_bps(p.codec), zielbytes / CONTAINER_AUFSCHLAG * 8 / *e.dauer)), 320000);
    }
  }
  return p;
}

GifMasse gif_masse(const Erkannt& e, Qualitaet q) {
  const int grenze = q == Qualitaet::BESTE ? 560 : q == Qualitaet::AUSGEWOGEN ? 420 : 320;
  const double fps = q == Qualitaet::BESTE ? 12.0 : q == Qualitaet::AUSGEWOGEN ? 10.0 : 8.0;
  long long b = da(e.breite) ? *e.breite : 640;
  long long h = da(e.hoehe) ? *e.hoehe : 360;
  if (b > grenze) {
    h = ganz(static_cast<double>(h) * grenze / static_cast<double>(b));
    b = grenze;
  }
  return {static_cast<int>(b - b % 2), static_cast<int>(h - h % 2), fps};
}

std::string mb_text(double b) {
  if (b >= 1000000) return eine_stelle(b / 1000000) + " MB";
  if (b >= 10000) return std::to_string(ganz(b / 1000)) + " KB";
  if (b >= 1000) return eine_stelle(b / 1000) + " KB";
  return std::to_string(std::max<std::int64_t>(1, ganz(b))) + " B";
}

Schaetzung schaetzung(double b, bool genau, double spanne) {
  Schaetzung s;
  s.bytes = std::max<std::int64_t>(1, ganz(b));
  const double x = static_cast<double>(s.bytes);
  s.genau = genau;
  s.niedrig = genau ? ganz(x * 0.95) : ganz(x / spanne);
  s.hoch = genau ? ganz(x * 1.05) : ganz(x * spanne);
  s.text = (genau ? "etwa " : "ca. ") + mb_text(x);
  return s;
}

T zielgroesse_hinweis(const Erkannt& e, const Ziel& ziel, const Optionen& opt, const std::optional<Faehigkeiten>& f) {
  if (!zielgroesse_gesetzt(opt) || !ziel.zielgroesse_moeglich || ziel.ausgabe_typ != Typ::AUDIO || !e.dauer || *e.dauer == 0) {
    return {};
  }
  const TonPlan plan = ton_plan(e, ziel, opt, f ? *f : faehigkeiten());
  if (!plan.bit_rate) return {};
  const double groesse = static_cast<double>(*plan.bit_rate) * *e.dauer / 8 * CONTAINER_AUFSCHLAG;
  if (groesse <= *opt.zielgroesse_mb * 1000000 * 1.05) return {};
  return T("konv.h.tonUntergrenze",
           "So klein geht dieses Format bei dieser Länge nicht. Die Datei wird etwa {groesse} groß.",
           {{"groesse", mb_text(groesse)}});
}

Schaetzung schaetze(const Erkannt& e, const Ziel& ziel, const Optionen& opt, const std::optional<Faehigkeiten>& f_opt) {
  const Faehigkeiten f = f_opt ? *f_opt : faehigkeiten();
  const Qualitaet q = wirksame_qualitaet(ziel, opt);
  const double dauer = e.dauer && *e.dauer != 0 ? *e.dauer : 0.0;
  if (zielgroesse_gesetzt(opt) && ziel.zielgroesse_moeglich) {
    const T hinweis = zielgroesse_hinweis(e, ziel, opt, f);
    if (!hinweis.empty()) {
      const TonPlan plan = ton_plan(e, ziel, opt, f);
      Schaetzung s = schaetzung(static_cast<double>(*plan.bit_rate) * dauer / 8 * CONTAINER_AUFSCHLAG, true);
      s.hinweis = hinweis;
      return s;
    }
    return schaetzung(*opt.zielgroesse_mb * 1000000 * 0.97, true);
  }
  if ((e.typ == Typ::VIDEO || e.typ == Typ::AUDIO) && ziel.ausgabe_typ == Typ::VIDEO) {
    const VideoPlan p = video_plan(e, ziel, opt, f);
    const double bps = p.bit_rate ? static_cast<double>(*p.bit_rate) : BPP(p.codec, q) * p.breite * p.hoehe * p.fps;
    return schaetzung((bps + static_cast<double>(p.audio_bps)) * dauer / 8 * CONTAINER_AUFSCHLAG,
                      p.bit_rate && !p.crf, 1.5);
  }
  if (ziel.ausgabe_typ == Typ::AUDIO) {
    const TonPlan p = ton_plan(e, ziel, opt, f);
    if (p.bit_rate) return schaetzung(static_cast<double>(*p.bit_rate) * dauer / 8 * CONTAINER_AUFSCHLAG, true);
    const double roh = static_cast<double>(p.abtastrate) * p.kanaele * 2 * dauer;
    if (p.codec == "pcm_s16le") return schaetzung(roh, true);
    return schaetzung(roh * 0.55, false, 1.5);
  }
  if (e.typ == Typ::VIDEO && ziel.id == "gif") {
    const GifMasse g = gif_masse(e, q);
    return schaetzung(std::min<double>(dauer, GIF_MAX_SEKUNDEN) * g.fps * g.breite * g.hoehe * 0.35, false, 2.5);
  }
  if (e.typ == Typ::BILD) return bild(e, ziel, opt, f, q);
  return schaetzung(static_cast<double>(e.groesse) * (ziel.id == "docx" ? 0.6 : 1.0) + 1500, false, 2.0);
}

std::vector<std::pair<std::string, Schaetzung>> schaetze_stufen(const Erkannt& e, const Ziel& ziel, const Optionen& opt,
                                                                const std::optional<Faehigkeiten>& f_opt) {
  if (!ziel.qualitaet_moeglich || ziel.gruppe != "umwandeln" || zielgroesse_gesetzt(opt)) return {};
  const Faehigkeiten f = f_opt ? *f_opt : faehigkeiten();
  std::vector<std::pair<std::string, Schaetzung>> aus;
  for (const auto& [wort, q] : {std::pair{"beste", Qualitaet::BESTE}, std::pair{"ausgewogen", Qualitaet::AUSGEWOGEN},
                                std::pair{"klein", Qualitaet::KLEINSTE}}) {
    Optionen o = opt;
    o.qualitaet = q;
    aus.emplace_back(wort, schaetze(e, ziel, o, f));
  }
  return aus;
}

}  // namespace quorvel::konverter::ziele
