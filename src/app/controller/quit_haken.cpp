// The hooks the Qt application runs as it leaves its event loop, and the
// phone-notes service whose stop is one of them.
#include <QApplication>

#include "app/controller/controller.h"
#include "app/fenster/hauptbruecke.h"
#include "core/http_client.h"
#include "core/config_appdata.h"
#include "phone/abschrift/abschrift.h"
#include "phone/bruecke/bruecke.h"
#include "phone/handy/anbindung.h"
#include "watch/fehlermelder.h"

namespace quorvel::controller {

void Controller::quit_haken_verbinden() {
  connect(&app_, &QCoreApplication::aboutToQuit, this, [this] { laufmarke_beim_verlassen(); });
  connect(&app_, &QCoreApplication::aboutToQuit, this, [this] { discord_beim_beenden(); });
  // No worker may hold the quit up on the network.
  connect(&app_, &QCoreApplication::aboutToQuit, this, [] { http::beim_beenden_abbrechen(); });
  // The error queue is written and its writer and sender threads end; a
  // request under way was stopped just before.
  connect(&app_, &QCoreApplication::aboutToQuit, this, [] { fehlermelder::beenden(); });
}

void Controller::laufmarke_beim_verlassen() noexcept {
  // Once the quit sequence ran, the marker is its business: it removed it,
  // or kept it on purpose for a Discord key it could not let go of.
  if (beenden_laeuft_) return;
  try {
    laufmarke_beenden();
  } catch (...) {
  }
}

namespace {

// The secondary door of the recognition lock, as the phone notes take it.
class NachrangTuer final : public handy::abschrift::Sperre {
 public:
  explicit NachrangTuer(diktat::VorrangSperre& s) : s_(s) {}
  bool acquire_nachrang() override { return s_.acquire_nachrang(); }
  void release() override { s_.release(); }

 private:
  diktat::VorrangSperre& s_;
};

}  // namespace

void Controller::handy_anbinden() {
  handy::anbindung::Steuerung s;
  s.basis = config::appdata_dir();
  s.config = &config();
  // Someone else's speech for the word ledger and the statistics: nothing of
  // a phone note is booked there.
  const auto erkennung = nebenerkennung("handy ");
  s.erkenne = [erkennung](const std::vector<float>& ton, const std::string& sprache) {
    return erkennung(ton, sprache);
  };
  s.pipeline = [this](const std::string& text, const std::string& sprache) {
    return _pipeline(text, true, sprache, true, "", true);
  };
  s.diktat_aktiv = [this] { return _diktat_aktiv(); };
  s.sperre = std::make_shared<NachrangTuer>(infer_lock_);
  handy_ = handy::anbindung::starte_fuer(s);
  fenster::Hauptbruecke* b = bruecke();
  handy::anbindung::verbinde_oberflaeche(handy_, b ? handy::bruecke::bruecke_anhaengen(*b, &config()) : nullptr);
  connect(&app_, &QCoreApplication::aboutToQuit, this, [this] { handy::anbindung::stoppe(handy_); });
}

}  // namespace quorvel::controller
