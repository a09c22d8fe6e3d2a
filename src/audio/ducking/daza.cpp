#include "audio/ducking/daza.h"

#include <mutex>

#include "core/logging.h"

namespace quorvel::daempfung {
namespace {

Lesung lesung(float pegel, int mute) {
  if (pegel < 0.0F) throw Unlesbar("level not readable");
  return {static_cast<double>(pegel), mute == 1};
}

}  // namespace

Daza::Daza(std::shared_ptr<platform::PlaybackApi> api) : api_(std::move(api)) {}

void Daza::oeffnen(bool mit_medien) {
  api_->open_devices();
  if (const std::string grund = api_->absent_reason(); !grund.empty()) {
    static std::once_flag gesagt;
    std::call_once(gesagt, [&] { logging::get("ton").warning("[ton] {}: nothing is ducked", grund); });
  }
  medien_an_ = false;
  if (!mit_medien) return;
  try {
    api_->open_media();
    medien_an_ = true;
  } catch (const std::exception& e) {
    logging::get("ton").info("Mediensteuerung nicht verfuegbar: {}", e.what());
  }
}

void Daza::schliessen() {
  medien_an_ = false;
  api_->close();
}

std::vector<Sitzung> Daza::sitzungen() {
  std::vector<Sitzung> liste;
  for (const platform::PlaybackSession& s : api_->sessions()) liste.push_back({s.h, s.pid, s.exe, s.state});
  return liste;
}

void Daza::frei(const std::vector<Sitzung>& liste) {
  for (const Sitzung& s : liste) api_->release_session(s.h);
}

Lesung Daza::lies(const Sitzung& s) {
  const float pegel = api_->session_volume(s.h);
  return lesung(pegel, api_->session_mute(s.h));
}

void Daza::setze(const Sitzung& s, double wert) { api_->set_session_volume(s.h, static_cast<float>(wert)); }

void Daza::setze_mute(const Sitzung& s, bool an) { api_->set_session_mute(s.h, an); }

std::vector<Medium> Daza::medien() {
  std::vector<Medium> liste;
  if (!medien_an_) return liste;
  for (const platform::MediaSession& m : api_->media_sessions()) liste.push_back({m.h, m.source, m.status, m.can_pause});
  return liste;
}

void Daza::medien_frei(const std::vector<Medium>& liste) {
  for (const Medium& m : liste) {
    if (m.h) api_->release_media(m.h);
  }
}

bool Daza::pausiere(const Medium& m) { return api_->media_pause(m.h); }

bool Daza::spiele(const Medium& m) { return api_->media_play(m.h); }

std::vector<ton_regeln::EndpunktZeile> Daza::endpunkte() {
  std::vector<ton_regeln::EndpunktZeile> zeilen;
  for (platform::EndpointRow& r : api_->endpoints()) {
    zeilen.push_back({std::move(r.id), std::move(r.name), std::move(r.enumerator), std::move(r.exes)});
  }
  return zeilen;
}

std::string Daza::standard_id() { return api_->default_endpoint_id(); }

std::optional<Regler> Daza::regler(const std::string& dev_id) {
  const platform::AudioHandle h = api_->open_endpoint_volume(dev_id);
  if (!h) return std::nullopt;
  return Regler{h, [api = api_, h] { api->release_endpoint_volume(h); }};
}

Lesung Daza::ep_lies(platform::AudioHandle ev) {
  const float pegel = api_->endpoint_volume(ev);
  return lesung(pegel, api_->endpoint_mute(ev));
}

void Daza::ep_setze(platform::AudioHandle ev, double wert) { api_->set_endpoint_volume(ev, static_cast<float>(wert)); }

void Daza::ep_setze_mute(platform::AudioHandle ev, bool an) { api_->set_endpoint_mute(ev, an); }

}  // namespace quorvel::daempfung
