#include "sessions/sitzung/echte_quellen.h"

#include "sessions/audio/desktop_audio/desktop_audio.h"
#include "sessions/audio/sitzung_mikrofon/mikrofon_ton.h"
#include "sessions/audio/sitzung_mikrofon/oeffner.h"
#include "sessions/sitzung/spur.h"

namespace quorvel::sitzung {
namespace {

class MikroQuelle : public Quelle {
 public:
  MikroQuelle(std::function<void(std::span<const float>)> auf_ton, std::int64_t anfang, std::optional<int> device,
              std::string name)
      : ton_(std::move(auf_ton), optionen(anfang, device, std::move(name))) {}
  void start() override { ton_.start(); }
  void stop() override { ton_.stop(); }
  std::optional<bool> laeuft() const override { return ton_.laeuft(); }
  std::string geraet_name() const override { return ton_.geraet_name(); }

 private:
  static sitzung_mikrofon::Optionen optionen(std::int64_t anfang, std::optional<int> device, std::string name) {
    sitzung_mikrofon::Optionen o;
    o.anfang = anfang;
    o.oeffner = sitzung_mikrofon::echter_oeffner(device, std::move(name));
    o.jetzt = sitzung_mikrofon::jetzt_echt;
    o.ziel_rate = RATE;
    return o;
  }
  sitzung_mikrofon::MikrofonTon ton_;
};

class DesktopQuelle : public Quelle {
 public:
  DesktopQuelle(std::function<void(std::span<const float>)> auf_ton, std::int64_t anfang, std::string geraet_id)
      : ton_(std::move(auf_ton), optionen(anfang, std::move(geraet_id))) {}
  void start() override { ton_.start(); }
  void stop() override { ton_.stop(); }
  std::optional<bool> laeuft() const override { return ton_.laeuft(); }
  std::string geraet_name() const override { return ton_.geraet_name(); }

 private:
  static desktop_audio::Optionen optionen(std::int64_t anfang, std::string geraet_id) {
    desktop_audio::Optionen o;
    o.geraet_id = std::move(geraet_id);
    o.anfang = anfang;
    o.rate = RATE;
    o.stereo = true;
    return o;
  }
  desktop_audio::DesktopAudio ton_;
};

}  // namespace

QuellenFabrik mikro_echt(std::optional<int> device, std::string erwarteter_name) {
  return [device, erwarteter_name](std::function<void(std::span<const float>)> auf_ton, std::int64_t anfang) {
    return std::unique_ptr<Quelle>(std::make_unique<MikroQuelle>(std::move(auf_ton), anfang, device, erwarteter_name));
  };
}

QuellenFabrik desktop_echt(std::string geraet_id) {
  return [geraet_id](std::function<void(std::span<const float>)> auf_ton, std::int64_t anfang) {
    return std::unique_ptr<Quelle>(std::make_unique<DesktopQuelle>(std::move(auf_ton), anfang, geraet_id));
  };
}

}  // namespace quorvel::sitzung
