// Telling the user that the previous run ended in a crash: the error line at
// once, balloon and dialog only over a ready interface, never over the
// sign-in or the set-up.
#include "app/controller/controller.h"
#include "app/fenster/hauptbruecke.h"
#include "app/fenster/hauptfenster.h"
#include "app/verdrahtung/nachbarn.h"
#include "app/verdrahtung/zeitgeber.h"
#include "core/branding.h"
#include "core/fehlercodes.h"
#include "core/json_wert.h"
#include "core/meldungen.h"
#include "ui/widgets/absturzdialog.h"
#include "ui/widgets/diagnose_versand.h"
#include "ui/widgets/tray.h"
#include "watch/absturz_text.h"

namespace quorvel::controller {

namespace {

std::string satz(const std::string& art, const Json& ergebnis, verdrahtung::nachbarn::Texte werte) {
  auto [schluessel, platz] = absturz_text::satz_schluessel(art, ergebnis);
  werte.merge(platz);
  return verdrahtung::nachbarn::alle().oberflaeche.t(schluessel, werte);
}

}  // namespace

// A notice is a courtesy: whatever fails here leaves what was already shown.
void Controller::absturz_anzeigen(const Json& ergebnis) {
  try {
    if (!json_wert::wahr(ergebnis)) return;
    if (json_wert::wahr(ergebnis.value("kein_absturz", Json(false)))) return;
    std::string code = json_wert::text_oder_leer(ergebnis.value("code", Json("")));
    std::string modul = json_wert::text_oder_leer(ergebnis.value("modul", Json(nullptr)));
    std::string text = satz("banner", ergebnis, {{"was_tun", ui::absturzdialog::was_tun(code)}});
    banner(fehlercodes::mit_code(text, code),
           BannerArt{.dauerhaft = true, .quelle = "absturz", .stufe = std::string(meldungen::SCHLIMM)});
    absturz_hinweis_zeigen(ergebnis, modul, code);
  } catch (const std::exception&) {
  }
}

void Controller::absturz_hinweis_zeigen(const Json& ergebnis, const std::string& modul, const std::string& code) {
  if (!ui_ready_) {
    absturz_wartet_.emplace(ergebnis, modul, code);
    return;
  }
  // The tray alone may fail; the dialog still comes.
  try {
    std::string titel = verdrahtung::nachbarn::alle().oberflaeche.t("absturz.tray.titel", {{"app", branding::APP_NAME}});
    tray_->notify(titel, satz("tray", ergebnis, {{"code", code}}));
  } catch (const std::exception&) {
  }
  // The dialog decides by itself whether it may open, and is not modal.
  zeitgeber_->spaeter(1500, [this, ergebnis] {
    if (start_hinweise_offen_) {
      absturzdialog_wartet_ = ergebnis;
      return;
    }
    absturzdialog_zeigen(ergebnis);
  });
}

void Controller::start_hinweise_gezeigt() {
  start_hinweise_offen_ = false;
  if (!absturzdialog_wartet_) return;
  Json ergebnis = std::move(*absturzdialog_wartet_);
  absturzdialog_wartet_.reset();
  // Next turn: the notice just shown has been mapped by then.
  zeitgeber_->spaeter(0, [this, ergebnis] { absturzdialog_zeigen(ergebnis); });
}

void Controller::absturzdialog_zeigen(const Json& ergebnis) {
  fenster::Hauptbruecke* bruecke = window_ ? window_->backend() : nullptr;
  // The bridge's send state is a child of its own.
  ui::absturzdialog::zeige(ergebnis, bruecke ? bruecke->findChild<ui::DiagnoseVersandQuelle*>() : nullptr);
}

}  // namespace quorvel::controller
