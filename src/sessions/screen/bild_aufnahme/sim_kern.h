#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <mutex>

#include "sessions/screen/bild_aufnahme/kern.h"

// A scripted capture core on a virtual clock: its screens, the pictures
// that appear on the opened screen at given times, losses with their codes
// and the pointer. Waits only move the clock, so a recording of minutes
// runs in moments and always the same way.
namespace quorvel::bild_aufnahme {

struct SimBild {
  std::int64_t ab = 0;                   // from this clock reading on
  std::array<std::uint8_t, 4> farbe{};   // BGRA over the whole picture
  std::int64_t praesentiert = 0;         // the reported present time; 0: `ab`
};

// While ab <= now < bis, polls and reopenings fail with `code`.
struct SimStoerung {
  std::int64_t ab = 0;
  std::int64_t bis = 0;
  std::uint32_t code = 0x887A0026;  // access lost
  bool endgueltig = false;
};

class SimKern final : public Kern {
 public:
  bild_aufnahme_daza::Marke beginne() override { return {}; }
  void beende(const bild_aufnahme_daza::Marke&) override {}
  std::vector<Bildschirm> bildschirme() override;
  std::unique_ptr<Quelle> oeffne_quelle(const std::string& name) override;
  std::int64_t jetzt_100ns() override;
  void warte(double sekunden, const Signal& halt) override;

  void setze_schirme(std::vector<Bildschirm> neu);

  std::vector<SimBild> bilder;
  std::vector<SimStoerung> stoerungen;
  bild_aufnahme_daza::Zeiger zeiger;
  // Called on the capture thread after every wait, with the clock.
  std::function<void(std::int64_t)> nach_warten;
  std::atomic<std::int64_t> jetzt{0};
  // On the machine's clock with real waits instead (a child's replica).
  bool echte_zeit = false;
  std::atomic<int> offene_quellen{0};

 private:
  std::mutex m_;
  std::vector<Bildschirm> schirme_;
};

}  // namespace quorvel::bild_aufnahme
