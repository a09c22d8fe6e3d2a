#include "files/eingaenge/pc_ton/pc_ton.h"
#include "platform/desktop_audio.h"

namespace quorvel::eingaenge::pc_ton {

namespace {

// The desktop capture, made when the run asks for it, with the program's
// own sound left out where the system can; it gives a playback output that
// is slow to come up longer than the capture's own default.
class GeduldigeQuelle : public Tonquelle {
 public:
  explicit GeduldigeQuelle(Block auf_ton)
      : d_([auf_ton = std::move(auf_ton)](std::span<const float> b) { auf_ton(b.data(), b.size()); }, true) {}
  void start() override { d_.start(START_WARTE_S); }
  void stop() override { d_.stop(); }

 private:
  platform::DesktopAudio d_;
};

}  // namespace

std::unique_ptr<Tonquelle> standard_tonquelle(Block auf_ton) {
  return std::make_unique<GeduldigeQuelle>(std::move(auf_ton));
}

}  // namespace quorvel::eingaenge::pc_ton
