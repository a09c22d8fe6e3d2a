#include "files/konverter/ziele.h"

#include "files/konverter/bild/bild.h"
#include "files/konverter/ziele_tonwerk.h"
#include "files/konverter/ziele_verstehen.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <atomic>
#include <cctype>

namespace quorvel::konverter::ziele {
namespace {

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

}  // namespace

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

std::shared_ptr<const Faehigkeiten> faehigkeiten_ptr(bool neu) {
  if (!neu) {
    if (auto da = faehig().load()) return da;
  }
  faehig().store(std::make_shared<const Faehigkeiten>(messen(echte_sonde())));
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
  return ziele_tonwerk::ziel_versteckt(e, ziel_id);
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

}  // namespace quorvel::konverter::ziele
