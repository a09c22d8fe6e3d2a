#include "overlays/pill/zeit.h"

#include <QTimer>

#include <chrono>

namespace quorvel::ui::pill {
namespace {

class ProgrammZeit final : public Zeit {
 public:
  double jetzt() override {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  }
  void einmal(int ms, QObject* ziel, std::function<void()> schritt) override {
    QTimer::singleShot(ms, ziel, std::move(schritt));
  }
};

}  // namespace

std::shared_ptr<Zeit> programm_zeit() {
  static const auto zeit = std::make_shared<ProgrammZeit>();
  return zeit;
}

}  // namespace quorvel::ui::pill
