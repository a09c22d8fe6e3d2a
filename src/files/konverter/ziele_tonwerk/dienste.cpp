#include "files/konverter/ziele_tonwerk/dienste.h"

#include "files/konverter/ziele_tonwerk/ziele_tonwerk.h"
#include "files/tonwerk/aufraeumen_lauf.h"
#include "files/tonwerk/ocr_erkenner.h"
#include "files/tonwerk/pipeline.h"
#include "files/tonwerk/plan.h"
#include "files/tonwerk/stille.h"
#include "files/tonwerk/untertitel.h"
#include "files/tonwerk/untertitel_maler.h"
#include "files/tonwerk/vorlesen.h"
#include "dictation/audio/stimmerkenner.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <sstream>
#include <system_error>

namespace quorvel::konverter::ziele_tonwerk {
namespace {

std::atomic<std::shared_ptr<const TonwerkDienste>>& slot() {
  static std::atomic<std::shared_ptr<const TonwerkDienste>> s{std::make_shared<const TonwerkDienste>(standard_dienste())};
  return s;
}

// The workshop's own plan, in the seam's terms.
std::optional<Plan> plan_aus_werkstatt(const erkennung::Erkannt& e, const ziele::Faehigkeiten& f,
                                       const ziele::Optionen& opt, bool bild_behalten) {
  const auto w = tonwerk::plan::plan_fuer(e, f, opt, bild_behalten);
  if (!w) return std::nullopt;
  Plan p;
  p.endung = w->endung;
  p.container = w->container;
  p.video = w->video;
  p.kopie = w->kopie;
  if (w->ton) {
    ziele::TonPlan t;
    t.format = w->endung.substr(1);
    t.container = w->container;
    t.codec = w->ton->codec;
    t.bit_rate = w->ton->bps;
    t.abtastrate = w->ton->rate;
    t.kanaele = w->ton->kanaele;
    p.ton = t;
  }
  return p;
}

}  // namespace

const std::vector<std::string>& STIMMEN() {
  static const std::vector<std::string> s = {"leo", "atlas", "rigel", "castor", "orion", "nova", "brimo", "vela", "mira"};
  return s;
}

const std::vector<std::string>& SPRACHEN() {
  static const std::vector<std::string> s = {"en", "ko", "ja", "ar", "bg", "cs", "da", "de", "el", "es", "et",
                                             "fi", "fr", "hi", "hr", "hu", "id", "it", "lt", "lv", "nl", "pl",
                                             "pt", "ro", "ru", "sk", "sl", "sv", "tr", "uk", "vi"};
  return s;
}

bool stimme_vorhanden(const std::function<std::shared_ptr<Sprecher>()>& baue) noexcept {
  try {
    if (!baue) return false;
    const auto s = baue();
    return s && s->vorhanden();
  } catch (...) {
    return false;
  }
}

TonwerkDienste standard_dienste() {
  TonwerkDienste d;
  d.ocr_ordner = [] { return tonwerk::ocr::ocr_ordner(); };
  d.ocr_da = [] { return tonwerk::ocr::ocr_da(); };
  d.vad_da = [] { return stimmerkenner::_modellpfad().has_value(); };
  d.uebersetzer_da = [](const std::string& von, const std::string& nach) {
    return tonwerk::vorlesen::uebersetzer_da(von, nach);
  };
  d.plan_fuer = plan_aus_werkstatt;
  d.texterkenner = [](const fs::path& ordner, int faeden) -> std::shared_ptr<Texterkenner> {
    return std::make_shared<tonwerk::ocr::Texterkenner>(ordner, faeden);
  };
  d.dokument_teile = [](const fs::path& pfad, const std::string& format, const fehler::Abbruch& abbruch) {
    return tonwerk::vorlesen::dokument_teile(pfad, format, &abbruch);
  };
  d.baue_sprecher = []() -> std::shared_ptr<Sprecher> { throw StimmeNichtBereit("modell_fehlt"); };
  // The voice is asked through the same builder the reading aloud uses, so
  // the check and the work never disagree about it.
  d.stimme_da = [baue = d.baue_sprecher] { return stimme_vorhanden(baue); };
  d.baue_uebersetzer = []() -> std::shared_ptr<Uebersetzer> {
    struct Ohne : Uebersetzer {
      bool vorhanden(const std::string&, const std::string&) override { return false; }
      std::string uebersetze(const std::string&, const std::string&, const std::string&) override {
        throw UebersetzerNichtBereit("modell_fehlt");
      }
    };
    return std::make_shared<Ohne>();
  };
  d.analysiere = [](const fs::path& pfad, double dauer, const fehler::Abbruch& abbruch,
                    const std::function<void(double)>& fortschritt) {
    const tonwerk::stille::Analyse a = tonwerk::stille::analysiere(pfad, dauer, &abbruch, fortschritt);
    return Analyse{a.dauer, a.sprache};
  };
  d.lese_srt = [](const fs::path& p) { return ziele_tonwerk::lese_srt(p); };
  d.untertitel_maler = [](const std::vector<Cue>& cues, int breite, int hoehe, const Stil& stil) -> BildHaken {
    std::vector<tonwerk::untertitel::Cue> eigene;
    eigene.reserve(cues.size());
    for (const Cue& c : cues) eigene.push_back({c.start, c.ende, c.text});
    tonwerk::untertitel::Stil s;
    s.groesse = stil.groesse;
    s.position = stil.position;
    s.format = stil.format;
    auto maler = std::make_shared<const tonwerk::untertitel::UntertitelMaler>(eigene, breite, hoehe, s);
    return [maler](std::uint8_t* rgb, int b, int h, int stride, double t) { maler->male_in(rgb, b, h, stride, t); };
  };
  d.transkodiere = [](const Transkodiere& t) {
    tonwerk::pipeline::Auftrag a;
    a.e = t.e;
    a.tmp = t.tmp;
    a.container = t.container;
    a.video = t.video ? &*t.video : nullptr;
    if (t.ton) a.ton = tonwerk::pipeline::TonZiel{t.ton->codec, t.ton->abtastrate, t.ton->kanaele, t.ton->bit_rate};
    a.video_kopieren = t.video_kopieren;
    a.entfernen = t.entfernen;
    a.uebergang_ms = t.uebergang_ms;
    a.bild_hook = t.bild;
    a.mit_tags = t.mit_tags;
    a.fortschritt = t.fortschritt;
    a.abbruch = t.abbruch;
    a.von = t.von;
    a.bis = t.bis;
    tonwerk::pipeline::transkodiere(a);
  };
  d.aufraeumen_rechnen = [](const Aufraeumen& a) {
    tonwerk::aufraeumen_lauf::Auftrag w;
    w.e = a.e;
    w.tmp = a.tmp;
    w.container = a.plan.container;
    w.video = a.plan.video ? &*a.plan.video : nullptr;
    if (a.plan.ton) w.ton = {a.plan.ton->codec, a.plan.ton->abtastrate, a.plan.ton->kanaele, a.plan.ton->bit_rate};
    w.kopie = a.plan.kopie;
    w.rauschen = a.rauschen.value_or(0.0);
    w.ziel_lufs = a.lautheit_lufs;
    w.spitzen_dbtp = a.spitzen_dbtp;
    w.mit_tags = a.mit_tags;
    w.fortschritt = a.fortschritt;
    w.abbruch = a.abbruch;
    w.t = [](const std::string& k, texte::Werte v) { return t(k, std::move(v)); };
    return tonwerk::aufraeumen_lauf::rechnen(w);
  };
  return d;
}

std::shared_ptr<const TonwerkDienste> dienste() { return slot().load(); }

void dienste_setzen(std::optional<TonwerkDienste> d) {
  slot().store(std::make_shared<const TonwerkDienste>(d ? std::move(*d) : standard_dienste()));
}

std::optional<Plan> plan(const erkennung::Erkannt& e, const ziele::Faehigkeiten& f, const ziele::Optionen& opt,
                         bool bild_behalten) {
  return dienste()->plan_fuer(e, f, opt, bild_behalten);
}

namespace {
std::vector<Cue> seam_cues(std::vector<tonwerk::untertitel::Cue> c) {
  std::vector<Cue> aus;
  aus.reserve(c.size());
  for (auto& x : c) aus.push_back({x.start, x.ende, std::move(x.text)});
  return aus;
}
}  // namespace

std::optional<fs::path> finde_srt_neben(const fs::path& video) { return tonwerk::untertitel::finde_srt_neben(video); }

std::vector<Cue> srt_cues(const std::string& bytes) {
  return seam_cues(tonwerk::untertitel::lese_srt_text(tonwerk::untertitel::text_dekodieren(bytes)));
}

std::vector<Cue> lese_srt(const fs::path& pfad) { return seam_cues(tonwerk::untertitel::lese_srt(pfad)); }

std::vector<Cue> cues_aus_liste(const nlohmann::ordered_json& liste) {
  return seam_cues(tonwerk::untertitel::cues_aus_liste(liste));
}

std::optional<double> wert(const nlohmann::ordered_json& x, const std::string& schluessel, double standard, double von,
                           double bis) {
  if (x.is_object() && x.contains(schluessel)) {
    const auto& v = x[schluessel];
    if (v.is_null() || (v.is_string() && v.get<std::string>().empty())) return std::nullopt;
  }
  return zahl(x, schluessel, standard, von, bis);
}

namespace aufraeumen_lauf {

std::vector<texte::T> ausfuehren(const erkennung::Erkannt& e, const ziele::Ziel&, const ziele::Optionen& opt,
                                 const ziele::Faehigkeiten& f, const fs::path& tmp,
                                 const std::function<void(double)>& fortschritt, const fehler::Abbruch& abbruch,
                                 const nlohmann::ordered_json& x, const PlanFn& plan, const SatzFn& t) {
  Aufraeumen a;
  a.rauschen = wert(x, "rauschen", 0.6, 0.0, 1.0);
  a.lautheit_lufs = wert(x, "lautheit_lufs", -16.0, -30.0, -8.0);
  a.spitzen_dbtp = wert(x, "spitzen_dbtp", -1.5, -6.0, 0.0);
  // With every step off there is nothing to do; the sentence is the one the
  // workshop has for an empty cut.
  if ((!a.rauschen || *a.rauschen == 0.0) && !a.lautheit_lufs && !a.spitzen_dbtp)
    throw fehler::KonverterFehler(t("tonwerk.m.nichtsZuSchneiden", {}), "", "K-NICHTS");
  const auto p = plan(e, f, opt, true);
  if (!p) throw fehler::KonverterFehler(t("tonwerk.m.encoderFehlt", {}), "", "K-NOCH-NICHT");
  if (!p->ton) throw fehler::KonverterFehler(t("tonwerk.m.keinTon", {}), "", "K-KEIN-TON");
  a.e = &e;
  a.tmp = tmp;
  a.plan = *p;
  a.mit_tags = opt.metadaten_behalten;
  a.fortschritt = fortschritt;
  a.abbruch = &abbruch;
  return dienste()->aufraeumen_rechnen(a);
}

}  // namespace aufraeumen_lauf

}  // namespace quorvel::konverter::ziele_tonwerk
