#include <QMetaObject>

#include <exception>

#include "account/gast_aufbewahrung.h"
#include "app/fenster/hauptbruecke.h"
#include "core/logging.h"
#include "watch/qt/dictation_review.h"

namespace quorvel::fenster {

std::shared_ptr<Briefkasten<Hauptbruecke>> Hauptbruecke::briefkasten_oeffnen() {
  auto kasten = std::make_shared<Briefkasten<Hauptbruecke>>();
  // Posted with the bridge as context: Qt drops what is still queued when
  // the bridge goes, and the closed mailbox takes nothing after that.
  kasten->oeffnen([this](Ergebnis ergebnis) {
    QMetaObject::invokeMethod(this, [this, ergebnis = std::move(ergebnis)] { ergebnis(*this); },
                              Qt::QueuedConnection);
  });
  return kasten;
}

bool Hauptbruecke::im_hintergrund(const std::string& art,
                                  std::function<void(std::stop_token, const Zurueck&)> arbeit) {
  if (!arbeit) return false;
  Zurueck zurueck = [kasten = briefkasten_, art](Ergebnis ergebnis) {
    return kasten->zustellen([art, ergebnis = std::move(ergebnis)](Hauptbruecke& b) {
      try {
        ergebnis(b);
      } catch (...) {
        logging::get("ui_qml.backend").warning("Ergebnis {}: Ausfall", art);
      }
    });
  };
  return pool_.starten(art, [arbeit = std::move(arbeit), zurueck = std::move(zurueck)](std::stop_token stopp) {
    arbeit(std::move(stopp), zurueck);
  });
}

bool Hauptbruecke::arbeit_beenden(std::chrono::milliseconds frist) {
  briefkasten_->schliessen();
  return pool_.beenden(frist);
}

Hauptbruecke::~Hauptbruecke() {
  account::gast_aufbewahrung::wechsel_abmelden(gast_wechsel_token_);
  _mikrofonliste_abmelden();
  // The review's late workers ask this bridge's flags: they are cut off first.
  delete dictation_review_;
  dictation_review_ = nullptr;
  arbeit_beenden(ARBEIT_FRIST);
}

}  // namespace quorvel::fenster
