// The chat window's own microphone: its source reads this controller live
// and runs recognition and the text stages on a shadow of it, so a chat
// dictation never writes the key dictation's state.
#include "app/controller/controller.h"
#include "app/diktat/erkennung.h"
#include "app/fenster/hauptfenster.h"
#include "core/json_wert.h"
#include "platform/backend.h"

namespace quorvel::controller {
namespace {

namespace zq = ziziru_diktat_quelle;

// The shadow as the recognition call's owner: its retries stay in the
// shadow, its passes are timed on the program's clock.
class SchattenStand final : public diktat::Erkennungsstand {
 public:
  explicit SchattenStand(zq::Schatten& s) : s_(s) {}
  std::shared_ptr<recogniser::Recogniser> engine() const override { return s_.engine(); }
  void neuversuche_dazu(int anzahl) override { s_.neuversuche_dazu(anzahl); }
  platform::Clock& uhr() const override { return *uhr_; }

 private:
  zq::Schatten& s_;
  std::shared_ptr<platform::Clock> uhr_ = platform::clock();
};

}  // namespace

Controller::ZiziruDiktatHalt::~ZiziruDiktatHalt() {
  if (auto q = quelle.lock()) q->beenden();
}

void Controller::ziziru_diktat_anschliessen() {
  // The state flags are atomics or interface-thread fields; the source reads
  // the latter only from the interface thread.
  class Sicht final : public zq::Steuerung {
   public:
    explicit Sicht(Controller& c) : c_(c) {}
    bool recorder_da() const override { return c_.recorder_.load() != nullptr; }
    bool busy() const override { return c_.lage_.busy.load(); }
    bool asr_starting() const override { return c_.asr_starting_.load(); }
    bool diktat_schliesst() const override { return c_.lage_.diktat_schliesst.load(); }
    bool discord_pending() const override { return c_.lage_.discord_pending.load(); }
    bool ui_ready() const override { return c_.ui_ready_; }
    bool paused() const override { return c_.lage_.paused.load(); }
    bool asr_transition() const override { return c_.asr_transition_.load(); }
    bool account_transition_in_progress() const override {
      const fenster::Hauptbruecke* b = bruecke();
      return b && b->account_transition_in_progress();
    }
    bool logout_in_progress() const override {
      const fenster::Hauptbruecke* b = bruecke();
      return b && b->logout_in_progress();
    }
    std::optional<std::string> update_phase() const override {
      if (!c_.app_update_) return std::nullopt;
      return json_wert::text_oder_leer(c_.app_update_->info().value("phase", Json("")));
    }
    bool discord_armed() const override { return c_.discord_armed_; }
    bool discord_setup_busy() const override { return c_.discord_setup_busy(); }
    bool _modell_bereit() const override { return c_._modell_bereit(); }
    const config::Quelle& config() const override { return *c_.config_; }
    const dictionary::Record& dict_data() const override { return c_.dict_data_; }
    std::shared_ptr<recogniser::Recogniser> engine() const override { return c_.engine(); }
    std::shared_ptr<void> nachrang() override { return c_.erkennung_nebenbei(0.0); }
    void _ziziru_diktat_zugestellt(long long woerter) override { c_._ziziru_diktat_zugestellt(woerter); }

   private:
    const fenster::Hauptbruecke* bruecke() const { return c_.window_ ? c_.window_->backend() : nullptr; }
    Controller& c_;
  };

  QObject* chat = window_ ? window_->ziziru_app() : nullptr;
  ziziru_diktat_.quelle = zq::anschliessen(
      chat, std::make_shared<Sicht>(*this),
      [](zq::Schatten& s, std::span<const float> ton, const std::string& sprache,
         const std::optional<std::string>& prompt, bool vad) {
        SchattenStand stand(s);
        diktat::Erkannt r = diktat::erkenne(stand, ton, sprache,
                            {.initial_prompt = prompt, .vad = vad, .beam_size = 5, .marke = "[ziziru_diktat]"});
        return zq::Erkannt{
            .text = std::move(r.text), .sprache = r.language, .segmente = diktat::fuer_den_filter(r.segmente)};
      },
      [](const std::string& text) { return diktat::entschleifen(text, "[ziziru_diktat]"); },
      [this](zq::Schatten& s, const std::string& text, const std::string& sprache) {
        return _pipeline(s, text, sprache);
      });
}

}  // namespace quorvel::controller
