#include "app/start/absturz_saetze.h"

#include "app/verdrahtung/nachbarn.h"
#include "app/start/textbausteine.h"
#include "core/branding.h"
#include "core/text/regex.h"
#include "core/text/utf.h"

namespace quorvel::start {
namespace {

bool trifft(const text::Regex& muster, const std::string& text) {
  return muster.search(text::from_utf8(text)).has_value();
}

const text::Regex& ROHTEXT() {
  static const text::Regex r(
      U"errno|winerror|traceback|no module named|object at 0x|<class |file \"|, line \\d+|qrc:/|\\.qml:\\d+",
      {.caseless = true});
  return r;
}

const text::Regex& KLASSENNAME() {
  static const text::Regex r(U"(?<![\\p{L}\\p{N}_])[A-Z][A-Za-z0-9]*(?:Error|Exception)(?![\\p{L}\\p{N}_])");
  return r;
}

const text::Regex& GRAFIK() {
  static const text::Regex r(
      U"opengl|direct3d|(?<![\\p{L}\\p{N}_])d3d\\d*(?![\\p{L}\\p{N}_])|(?<![\\p{L}\\p{N}_])rhi(?![\\p{L}\\p{N}_])|"
      U"vulkan|scene ?graph|swapchain|graphics device|(?<![\\p{L}\\p{N}_])gpu(?![\\p{L}\\p{N}_])",
      {.caseless = true});
  return r;
}

// What the QML engine says of a file or module it cannot find, the way a
// missing Main.qml or a QML module left out of the installation reaches us.
const text::Regex& DATEI_FEHLT() {
  static const text::Regex r(U"no such file or directory|file not found|module \"[^\"]*\" is not installed",
                             {.caseless = true});
  return r;
}

std::string qml_schluessel(const Fehler& f) {
  if (f.zugriff_verweigert) return "start.qml.gesperrt";
  if (f.modul_fehlt || f.datei_fehlt || trifft(DATEI_FEHLT(), f.text)) return "start.qml.fehlt";
  if (trifft(GRAFIK(), f.art + ": " + f.text)) return "start.qml.grafik";
  if (f.errno_wert != 0) return f.errno_wert == 13 ? "start.qml.gesperrt" : "start.qml.fehlt";
  return "start.qml.allgemein";
}

}  // namespace

const std::map<std::string, std::string>& SAETZE() {
  static const std::map<std::string, std::string> saetze{
      {"start.qml.fehlt",
       "{app} fehlen Dateien, die es zum Anzeigen braucht. Das passiert meistens, wenn eine Installation "
       "abgebrochen wurde oder ein Virenscanner etwas entfernt hat. Bitte installiere {app} neu."},
      {"start.qml.gesperrt",
       "Windows hat den Zugriff auf die Programmdateien verweigert. Das macht fast immer ein Virenscanner. Gib den "
       "{app}-Ordner dort frei und starte noch einmal."},
      {"start.qml.grafik",
       "Die Anzeige ließ sich nicht starten. Meistens hilft ein aktueller Grafiktreiber oder ein Neustart des PCs."},
      {"start.qml.allgemein", "Das Fenster von {app} ließ sich nicht aufbauen. Ein Neustart hilft meistens."},
      {"start.absturz.titel", "{app} hat einen Fehler"},
      {"start.absturz.text",
       "{app} ist auf einen Fehler gestoßen und arbeitet gerade vielleicht nicht richtig.\n\n"
       "Was du tun kannst: {app} schließen und neu starten.\n\n"
       "Passiert es wieder, schick uns bitte diese Datei an {support}. Darin steht, was schiefgelaufen ist:\n"
       "{protokoll}"},
      {"start.absturz.text_ohne",
       "{app} ist auf einen Fehler gestoßen und arbeitet gerade vielleicht nicht richtig.\n\n"
       "Was du tun kannst: {app} schließen und neu starten.\n\n"
       "Passiert es wieder, schreib uns bitte an {support}."},
  };
  return saetze;
}

std::string satz(const std::string& key, const Werte& werte) noexcept {
  try {
    auto& ui = verdrahtung::nachbarn::alle().oberflaeche;
    if (ui.hat(key)) {
      std::string uebersetzt = ui.t(key, verdrahtung::nachbarn::Texte(werte.begin(), werte.end()));
      if (!uebersetzt.empty() && uebersetzt != key) return uebersetzt;
    }
  } catch (...) {
  }
  try {
    auto it = SAETZE().find(key);
    return it == SAETZE().end() ? std::string() : platzhalter_fuellen(it->second, werte);
  } catch (...) {
    return {};
  }
}

std::string qml_satz(const Fehler& fehler) noexcept {
  try {
    std::string s = satz(qml_schluessel(fehler), {{"app", branding::APP_NAME}});
    if (!s.empty() && !trifft(ROHTEXT(), s) && !trifft(KLASSENNAME(), s)) return s;
    return platzhalter_fuellen(SAETZE().at("start.qml.allgemein"), {{"app", branding::APP_NAME}});
  } catch (...) {
    return {};
  }
}

std::string absturz_text(const std::string& protokoll) noexcept {
  return satz(protokoll.empty() ? "start.absturz.text_ohne" : "start.absturz.text",
              {{"app", branding::APP_NAME}, {"support", std::string(branding::SUPPORT_EMAIL)},
               {"protokoll", protokoll}});
}

}  // namespace quorvel::start
