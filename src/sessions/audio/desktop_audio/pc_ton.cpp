#include "sessions/audio/desktop_audio/pc_ton.h"

#include "sessions/audio/desktop_audio/desktop_audio.h"

namespace quorvel::desktop_audio {
namespace {

class Laufend final : public platform::PcTonMitschnitt {
 public:
  explicit Laufend(std::unique_ptr<DesktopAudio> da) : da_(std::move(da)) {}
  void stop() override { da_->stop(); }

 private:
  std::unique_ptr<DesktopAudio> da_;
};

class EchterPcTon final : public platform::PcTon {
 public:
  explicit EchterPcTon(std::function<std::shared_ptr<Quelle>(bool)> quelle_fuer) : quelle_fuer_(std::move(quelle_fuer)) {}
  std::unique_ptr<platform::PcTonMitschnitt> oeffnen(platform::DesktopBlock auf_ton, bool ohne_eigenen_ton,
                                                    double warte_s) override {
    Optionen o;
    o.rate = platform::DESKTOP_RATE;
    o.ohne_eigenen_ton = ohne_eigenen_ton;
    if (quelle_fuer_) o.quelle = quelle_fuer_(ohne_eigenen_ton);
    auto da = std::make_unique<DesktopAudio>([auf_ton](std::span<const float> b) { auf_ton(b); }, std::move(o));
    da->start(warte_s);
    return std::make_unique<Laufend>(std::move(da));
  }

 private:
  std::function<std::shared_ptr<Quelle>(bool)> quelle_fuer_;
};

}  // namespace

std::shared_ptr<platform::PcTon> pc_ton(std::function<std::shared_ptr<Quelle>(bool)> quelle_fuer) {
  return std::make_shared<EchterPcTon>(std::move(quelle_fuer));
}

void pc_ton_einrichten() { platform::setze_pc_ton(pc_ton()); }

}  // namespace quorvel::desktop_audio
