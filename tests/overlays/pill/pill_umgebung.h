#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "overlays/pill/umgebung.h"
#include "platform/clock.h"

// A pill's surroundings in tests: wall-clock time and the one-shot steps on
// one virtual clock that starts well above 0 (0.0 means "not set" to the
// pill), a work area the test chooses, and a fixed seed.
namespace quorvel::ui::pill::testing {

class VirtuelleZeit final : public Zeit {
 public:
  static constexpr double START = 1'750'000'000.0;

  double jetzt() override { return START + uhr_.seconds(); }
  void einmal(int ms, QObject* ziel, std::function<void()> schritt) override {
    QPointer<QObject> empfaenger(ziel);
    uhr_.schedule_after(std::chrono::milliseconds(ms), [empfaenger, schritt = std::move(schritt)] {
      if (empfaenger) schritt();
    });
  }
  void vor(std::chrono::milliseconds dauer) { uhr_.advance(dauer); }
  std::size_t offen() const { return uhr_.pending(); }

 private:
  platform::VirtualClock uhr_;
};

struct TestUmgebung {
  std::shared_ptr<VirtuelleZeit> zeit = std::make_shared<VirtuelleZeit>();
  // The primary screen's work area, also the one around every point.
  std::optional<QRect> flaeche = QRect(0, 0, 1920, 1040);
  std::map<std::string, std::string, std::less<>> katalog;

  Umgebung umgebung() const {
    Umgebung u;
    u.zeit = zeit;
    u.arbeitsflaeche = [f = flaeche] { return f; };
    u.arbeitsflaeche_bei = [f = flaeche](QPoint) { return f; };
    u.zufall_saat = 42;
    u.uebersetzung = [k = katalog](std::string_view schluessel) -> std::optional<std::string> {
      auto it = k.find(schluessel);
      if (it == k.end()) return std::nullopt;
      return it->second;
    };
    return u;
  }
};

}  // namespace quorvel::ui::pill::testing
