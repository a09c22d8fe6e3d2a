#include "files/konverter/ziele_tonwerk/dienste.h"
#include "files/konverter/ziele_tonwerk/werke.h"
#include "files/konverter/ziele_tonwerk/ziele_tonwerk.h"

#include <system_error>

namespace quorvel::konverter::ziele_tonwerk {
namespace {

[[noreturn]] void ende(const char* schluessel, const char* code, std::string technisch = {},
                       std::exception_ptr ursache = nullptr) {
  throw fehler::KonverterFehler(t(schluessel), std::move(technisch), code, std::move(ursache));
}

std::string trimmen(std::string s) {
  const auto a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

}  // namespace

// The checks run in a fixed order: the picture first, given cues before any
// SRT file, an explicit path before the file beside the video, and every
// subtitle check before the encoder check.
std::vector<texte::T> untertitel(const erkennung::Erkannt& e, const ziele::Ziel&, const ziele::Optionen& opt,
                                 const ziele::Faehigkeiten& f, const fs::path& tmp,
                                 const ausfuehrung::Fortschritt& fortschritt, const fehler::Abbruch& abbruch) {
  if (!e.hat_bild) ende("tonwerk.m.nurBild", "K-KEIN-BILD");
  const auto x = extra(opt);
  const auto d = dienste();
  std::vector<Cue> cues = cues_aus_liste(x.contains("cues") ? x["cues"] : nlohmann::ordered_json::array());
  if (cues.empty()) {
    const std::string gegeben = x.contains("srt") && x["srt"].is_string() ? trimmen(x["srt"].get<std::string>()) : "";
    const std::optional<fs::path> pfad = gegeben.empty() ? finde_srt_neben(e.pfad) : fs::path(gegeben);
    std::error_code ec;
    if (!pfad || !fs::is_regular_file(*pfad, ec)) ende("tonwerk.m.srtFehlt", "K-SRT-FEHLT");
    try {
      cues = d->lese_srt(*pfad);
    } catch (const fs::filesystem_error& fe) {
      // The category and the code only: the error's own text names the path.
      ende("tonwerk.m.srtFehlt", "K-SRT-FEHLT",
           std::string(fe.code().category().name()) + " " + std::to_string(fe.code().value()),
           std::current_exception());
    }
  }
  if (cues.empty()) ende("tonwerk.m.srtLeer", "K-SRT-LEER");
  const auto p = plan(e, f, opt, false);
  if (!p || !p->video) ende("tonwerk.m.encoderFehlt", "K-NOCH-NICHT");
  Stil stil;
  stil.groesse = zahl(x, "groesse", 1.0, 0.6, 1.8);
  stil.position = x.contains("position") && x["position"] == "mitte" ? "mitte" : "unten";
  const std::string fmt = x.contains("format") && x["format"].is_string() ? x["format"].get<std::string>() : "";
  stil.format = fmt == "9:16" || fmt == "16:9" ? fmt : "auto";
  Transkodiere tk;
  tk.bild = d->untertitel_maler(cues, p->video->breite, p->video->hoehe, stil);
  tk.e = &e;
  tk.tmp = tmp;
  tk.container = p->container;
  tk.video = p->video;
  tk.ton = p->ton;
  tk.mit_tags = opt.metadaten_behalten;
  tk.fortschritt = fortschritt.wert;
  tk.abbruch = &abbruch;
  d->transkodiere(tk);
  return {};
}

std::vector<texte::T> aufraeumen(const erkennung::Erkannt& e, const ziele::Ziel& z, const ziele::Optionen& opt,
                                 const ziele::Faehigkeiten& f, const fs::path& tmp,
                                 const ausfuehrung::Fortschritt& fortschritt, const fehler::Abbruch& abbruch) {
  return aufraeumen_lauf::ausfuehren(
      e, z, opt, f, tmp, fortschritt.wert, abbruch, extra(opt),
      [](const erkennung::Erkannt& a, const ziele::Faehigkeiten& b, const ziele::Optionen& c, bool d) {
        return plan(a, b, c, d);
      },
      [](const std::string& k, texte::Werte w) { return t(k, std::move(w)); });
}

}  // namespace quorvel::konverter::ziele_tonwerk
