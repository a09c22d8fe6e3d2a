#include "app/fenster/hauptfenster.h"

#include "account/qt/legal_gate.h"
#include "ai/qt/correction_app.h"

namespace quorvel::fenster {
namespace {

ui_qml::Werkzeuge werkzeuge(const std::function<void(ui_qml::Werkzeuge&)>& dazu) {
  ui_qml::Werkzeuge w;
  w.backend = [](QObject* parent, std::function<std::string()> token) {
    auto* bruecke = new Hauptbruecke(parent);
    bruecke->set_token_provider(std::move(token));
    return bruecke;
  };
  w.ki_app = [](QObject* parent, const std::filesystem::path&) { return new ki_bruecke::CorrectionApp(parent); };
  w.legal_gate = [](QObject* parent) { return new account::LegalGate(parent); };
  if (dazu) dazu(w);
  return w;
}

}  // namespace

Hauptfenster::Hauptfenster(std::function<void(const std::exception&)> bei_ladefehler,
                           const std::function<void(ui_qml::Werkzeuge&)>& dazu)
    : ui_qml::QmlWindow(werkzeuge(dazu), nullptr,
                        {.hauptfenster_spaeter = true, .bei_ladefehler = std::move(bei_ladefehler)}) {
  // The window's AI correction object is also the correction bridge the
  // dictation plans with and the main bridge's review asks for its pilot.
  // Both live as long as the window; the bridge, made first, goes first.
  const auto* ki = dynamic_cast<const ki_bruecke::KorrekturBruecke*>(ki_app());
  set_ki_korrektur(ki);
  if (auto* b = qobject_cast<Hauptbruecke*>(ui_qml::QmlWindow::backend())) b->set_ki_app(ki);
}

}  // namespace quorvel::fenster
