// The controller as the listening mode's host: what PC audio is recognised
// with, where its sentences go, and what it may show.
#include <QApplication>

#include "app/controller/controller.h"
#include "dictation/injection/injector/text_injector.h"
#include "dictation/triggers/zuhoeren/anschluss/anschluss.h"
#include "overlays/pill/pill.h"

namespace quorvel::controller {

void Controller::zuhoeren_anschliessen() {
  // The listening mode takes the secondary door itself for each section.
  zuhoeren::anschliessen(*this, nebenerkennung("[zuhoeren]"),
                         [](const std::string& text) { return diktat::entschleifen(text, "[zuhoeren]"); });
}

zuhoeren::Injektor Controller::injector() {
  auto inj = injector_.load();
  if (!inj) return {};
  return zuhoeren::Injektor{
      .insert =
          [inj](std::string_view text, std::optional<platform::Hwnd> ziel, bool strikt, std::function<bool()> gilt) {
            inj->insert(text, ziel, strikt, std::move(gilt));
          },
      .ausgang = inj,
  };
}

nlohmann::ordered_json Controller::einstellung(const std::string& schluessel, const nlohmann::ordered_json& vorgabe) {
  return config_->get(schluessel, vorgabe);
}

void Controller::zeige_hinweis(const std::string& text) {
  if (pill_) pill_->zeige_hinweis(text);
}

QCoreApplication* Controller::app() { return &app_; }

}  // namespace quorvel::controller
