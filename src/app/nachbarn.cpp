#include "app/nachbarn.h"

#include "app/extern_client.h"
#include "app/installer_haken.h"
#include "app/textbausteine.h"

#include <QMessageBox>
#include <QPushButton>

#include <nlohmann/json.hpp>

#include <stdexcept>

#include "core/logging.h"
#include "dictation/triggers/hotkeys/protokoll.h"
#include "records/diktat_journal/journal.h"
#include "watch/qt/fadenwache.h"

namespace quorvel::start::nachbarn {
namespace {

// The English base of the keys the start shows, until the translation
// catalogues exist.
const Texte& basis() {
  static const Texte texte{
      {"main.already_running", "{app} is already running."},
      {"main.no_tray", "Your desktop offers no tray area; the program runs without a tray icon."},
      {"main.running.title", "{app} is running"},
      {"main.running.body", "Hold {ptt} to dictate, or press {toggle} to switch hands-free mode."},
      {"update.done.title", "{app} was updated"},
      {"update.done.body", "{app} now runs version {version}."},
      {"main.err.model_fehlt", "The speech model is missing."},
      {"main.err.model_offline", "The speech model could not be downloaded: this computer has no internet connection. (Error {id})"},
      {"main.err.model_platte", "The speech model could not be downloaded: the disk is full. Free about {mb} MB and try again. (Error {id})"},
      {"main.err.model_load", "The speech engine could not be started: {err}"},
      {"main.err.model_load_grund", "The speech model could not be downloaded. (Error {id})"},
      {"main.err.model_abriss", "The download of the speech model broke off. Please try again. (Error {id})"},
      {"main.err.model_unvollstaendig", "The speech model arrived incomplete. Please try again. (Error {id})"},
      {"main.err.model_beschaedigt", "The downloaded speech model is damaged and was discarded. (Error {id})"},
      {"main.err.model_gesperrt", "The speech model could not be saved: the folder is locked or not writable. (Error {id})"},
      {"main.err.model_server", "The download server is not answering properly right now. Please try again later. (Error {id})"},
      {"main.err.model_nicht_da", "The speech model is not available on the download server. (Error {id})"},
      {"main.err.model_abgelehnt", "The download server refused the speech model. (Error {id})"},
      {"main.err.model_blockiert", "The download of the speech model was blocked, for example by a firewall or proxy. (Error {id})"},
      {"inject.weg.bild",
       "Your clipboard held more than text (a picture, files or formatting), so Quorvel typed this dictation "
       "instead of pasting it and left your clipboard as it was."},
      {"inject.weg.ablage", "The clipboard was busy, so Quorvel typed this dictation instead of pasting it."},
      {"inject.weg.taste",
       "A key such as Ctrl, Alt, Shift or Windows was still held down, so Quorvel typed this dictation instead."},
      {"inject.weg.fenster", "The window did not take the paste, so Quorvel typed this dictation instead."},
      {"inject.weg.emoji", "This dictation contains emoji, so Quorvel pasted it instead of sending it in blocks."},
      {"inject.weg.block", "The output in blocks stopped, so Quorvel typed the rest of this dictation."},
      {"inject.weg.rettung", "Quorvel pasted the rest of this dictation from the clipboard itself."},
      {"inject.weg.strom", "Live insertion types as you speak, so this dictation did not use your chosen output."},
      {"inject.weg.streng",
       "Your chosen output could not deliver all of this dictation, and strict mode allows no other way. "
       "The rest is not in the window."},
      {"inject.salat.strom_zeichen",
       "Quorvel stopped inserting: the recognition put one character {lauf} times in a row, which is not text. "
       "The {zeichen} characters this dictation put into the window are correct - do not delete them. Your whole "
       "dictation is in Quorvel under “Last dictation”."},
      {"inject.salat.strom_zeichen_rest",
       "Quorvel stopped inserting: the recognition put one character {lauf} times in a row, which is not text. "
       "Of the {zeichen} characters this dictation put into the window, the last {falsch} belong to that run and "
       "can be deleted; everything before them is correct. Your whole dictation is in Quorvel under “Last "
       "dictation”."},
      {"inject.salat.strom_wort",
       "Quorvel stopped inserting: the recognition got stuck and repeated “{wortlaut}” {mal} times in a row. "
       "The {zeichen} characters this dictation put into the window are correct - do not delete them. Your whole "
       "dictation is in Quorvel under “Last dictation”."},
      {"inject.salat.strom_wort_rest",
       "Quorvel stopped inserting: the recognition got stuck and repeated “{wortlaut}” {mal} times in a row. "
       "Of the {zeichen} characters this dictation put into the window, the last {falsch} belong to that "
       "repetition and can be deleted; everything before them is correct. Your whole dictation is in Quorvel "
       "under “Last dictation”."},
  };
  return texte;
}

QDialog* schlichter_kasten(const std::string& titel, const std::string& text, const std::string&,
                           const std::string&, std::function<bool()> senden) {
  auto* box = new QMessageBox(QMessageBox::Warning, QString::fromStdString(titel), QString::fromStdString(text));
  box->setTextInteractionFlags(Qt::TextSelectableByMouse);
  if (senden) {
    auto* knopf = box->addButton(QStringLiteral("Senden"), QMessageBox::ActionRole);
    QObject::connect(knopf, &QPushButton::clicked, box, [knopf, senden] {
      knopf->setEnabled(false);
      knopf->setText(senden() ? QStringLiteral("Gesendet") : QStringLiteral("Nicht gesendet"));
    });
  }
  box->setDefaultButton(box->addButton(QMessageBox::Close));
  return box;
}

Rollen rollen_vorgabe() {
  Rollen r;
  r.rollen["--extern"] = extern_ausloeser::client_main;
  r.probe_validate = [](const std::vector<std::string>&) {
    throw std::runtime_error("the packaging self-test is not part of this build");
  };
  r.probe_main = [](const std::vector<std::string>&) -> int {
    throw std::runtime_error("the packaging self-test is not part of this build");
  };
  r.framework_haken = [](const std::string&) {};
  r.deinstallation_aufraeumen = [] { installer::deinstallation_aufraeumen(installer::deinstallation_vorgabe()); };
  r.kasten_still = [] { installer::kasten_still(installer::kasten_abstellen_vorgabe); };
  r.rechtsklick_nach_installation = [](const std::string& schalter) {
    installer::rechtsklick_nach_installation(installer::rechtsklick_vorgabe(schalter));
  };
  return r;
}

Update update_vorgabe() {
  Update u;
  u.evaluate = [](const std::string&, config::Einstellungen&) -> std::pair<std::string, Json> {
    throw std::runtime_error("the signed-notice service is not part of this build");
  };
  u.fetch_and_cache = [](config::Einstellungen&) { return Json(); };
  u.sperrfenster = [](const std::string&, const std::string&, config::Einstellungen*,
                      const std::function<void()>&) -> bool {
    throw std::runtime_error("the lock window is not part of this build");
  };
  u.startup_hook = [] {};
  return u;
}

Oberflaeche oberflaeche_vorgabe() {
  Oberflaeche o;
  o.t = [](const std::string& key, const Texte& werte) {
    auto it = basis().find(key);
    return it == basis().end() ? key : platzhalter_fuellen(it->second, werte);
  };
  o.hat = [](const std::string& key) { return basis().count(key) > 0; };
  o.init = [](const std::optional<std::string>& bevorzugt) {
    return bevorzugt && !bevorzugt->empty() ? *bevorzugt : std::string("en");
  };
  o.load_fonts = [] { return std::vector<std::string>{}; };
  o.theme_apply = [](QApplication&, const std::string&, const std::string&) {};
  o.fehlerkasten = schlichter_kasten;
  return o;
}

Dienste dienste_vorgabe() {
  Dienste d;
  d.whispercpp_cleanup_orphans = [] {};
  d.modell_waisen_aufraeumen = [] {};
  d.ton_nachstart_heilen = [] { return std::string(); };
  d.fehlermodus_still = [] {};
  d.zeichnen_umgebung_setzen = [](const Json&, const std::vector<std::string>&, const std::filesystem::path&) {};
  d.sammelwache = [](QApplication&) {};
  d.sammelwache_ruhig = [](std::function<bool()>) {};
  d.szenengraph_wache = [](QApplication&) {};
  d.haengerwache = [](QApplication&, const std::filesystem::path&) {};
  d.fadenwache = [](const std::filesystem::path& log) { fadenwache::einrichten(log); };
  d.sitzungsende_einhaengen = [](QApplication&) {};
  auto kein_sink = [](std::function<void(const std::string&, const std::string&)>) {};
  d.hotkeys_protokoll = [](std::function<std::string(std::string_view, std::exception_ptr)> sink) {
    hotkeys::setze_protokoll([sink = std::move(sink)](std::string_view kontext, std::exception_ptr fehler) {
      sink(kontext, std::move(fehler));
    });
  };
  // The journal lives below the start, so its hook is set right here.
  d.journal_protokoll = [](std::function<void(const std::string&, const std::string&)> zeile) {
    diktat_journal::JOURNAL().setze_protokoll(std::move(zeile));
  };
  d.buch_protokoll = kein_sink;
  return d;
}

Absturz absturz_vorgabe() {
  Absturz a;
  a.faulthandler_einschalten = [](const std::filesystem::path&) {};
  a.localdumps_registrieren = [](const std::string&) {};
  a.neustart_erlaubt = [](const std::filesystem::path&) { return true; };
  a.neustart_vermerken = [](const std::filesystem::path&) {};
  a.neustart_registrieren = [] { return false; };
  a.lauf_beenden = [](const std::filesystem::path&) {};
  return a;
}

Eingaenge eingaenge_vorgabe() {
  Eingaenge e;
  e.von_aussen = [](const std::vector<std::string>& dateien, const std::string&) {
    logging::get("eingaenge").warning("[eingaenge] {} Datei(en) warten auf den Umwandler, der noch fehlt", dateien.size());
  };
  return e;
}

Parakeet parakeet_vorgabe() {
  auto fehlt = []() -> std::string { throw std::runtime_error("the Parakeet provisioning is not part of this build"); };
  Parakeet p;
  p.modell_dir = fehlt;
  p.laufzeit_dir = fehlt;
  p.ist_bereit = []() -> bool { throw std::runtime_error("the Parakeet provisioning is not part of this build"); };
  p.platzbedarf_mb = []() -> double { throw std::runtime_error("the Parakeet provisioning is not part of this build"); };
  return p;
}

Alle vorgabe() {
  return Alle{rollen_vorgabe(),   update_vorgabe(),    oberflaeche_vorgabe(), dienste_vorgabe(),
              absturz_vorgabe(), eingaenge_vorgabe(), parakeet_vorgabe()};
}

}  // namespace

Alle& alle() {
  static Alle instanz = vorgabe();
  return instanz;
}

void zuruecksetzen() { alle() = vorgabe(); }

}  // namespace quorvel::start::nachbarn
