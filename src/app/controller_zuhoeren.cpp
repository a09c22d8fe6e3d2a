// The controller as the listening mode's host: what PC audio is recognised
// with, where its sentences go, and what it may show.
#include <QApplication>

#include "app/controller.h"
#include "dictation/injection/injector/text_injector.h"
#include "dictation/triggers/zuhoeren/anschluss/anschluss.h"
#include "overlays/pill/pill.h"

namespace quorvel::start {
namespace {

// Someone else's speech: its retries are no retries of the user's dictation.
class Nebenstand final : public Erkennungsstand {
 public:
  explicit Nebenstand(const Controller& c) : c_(c) {}
  std::shared_ptr<recogniser::Recogniser> engine() const override { return c_.engine(); }
  void neuversuche_dazu(int) override {}

 private:
  const Controller& c_;
};

}  // namespace

void Controller::zuhoeren_anschliessen() {
  // The listening mode takes the secondary door itself for each section.
  zuhoeren::anschliessen(
      *this,
      [this](const std::vector<float>& ton, const std::string& sprache) {
        Nebenstand stand(*this);
        return erkenne(stand, ton, sprache, Erkennungswunsch{.initial_prompt = std::nullopt,
                                                             .vad = true,
                                                             .beam_size = 5,
                                                             .marke = "[zuhoeren]"})
            .text;
      },
      [](const std::string& text) { return entschleifen(text, "[zuhoeren]"); });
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

}  // namespace quorvel::start
