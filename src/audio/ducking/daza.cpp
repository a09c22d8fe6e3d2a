#include "audio/ducking/daza.h"

#include <cmath>

#include "audio/winaudio/geraete.h"
#include "core/logging.h"

namespace quorvel::daempfung {
namespace {

inline constexpr platform::com::HRESULT AUDCLNT_E_SERVICE_NOT_RUNNING = platform::com::hr(0x88890010u);

Lesung lesung(float pegel, int mute) {
  if (!std::isfinite(pegel) || pegel < 0.0F) throw Unlesbar("level not readable");
  return {static_cast<double>(pegel), mute == 1};
}

}  // namespace

void Daza::oeffnen(bool mit_medien) {
  co_uninit_noetig_ = ton_daza::verpflichtet_zu_uninit(ton_daza::co_init());
  try {
    en_ = ton_daza::enumerator();
  } catch (...) {
    // Nothing is held yet: the thread leaves COM as it found it.
    if (std::exchange(co_uninit_noetig_, false)) ton_daza::co_uninit();
    throw;
  }
  if (!mit_medien) return;
  try {
    ro_uninit_noetig_ = ton_daza::verpflichtet_zu_uninit(ton_daza::ro_init());
    mgr_ = ton_daza::medien_manager();
  } catch (const std::exception& e) {
    logging::get("ton").info("Mediensteuerung nicht verfuegbar: {}", e.what());
  }
}

void Daza::schliessen() {
  for (auto& [h, s] : sitzungen_) s.frei();
  sitzungen_.clear();
  medien_.clear();
  regler_.clear();
  ton_daza::release(mgr_);
  ton_daza::release(en_);
  if (std::exchange(ro_uninit_noetig_, false)) ton_daza::ro_uninit();
  if (std::exchange(co_uninit_noetig_, false)) ton_daza::co_uninit();
}

ton_daza::Sitzung& Daza::sitzung(Griff h) {
  const auto it = sitzungen_.find(h);
  if (it == sitzungen_.end()) throw std::invalid_argument("session already given back");
  return it->second;
}

platform::com::IAudioEndpointVolume* Daza::ev(Griff h) {
  const auto it = regler_.find(h);
  if (it == regler_.end()) throw std::invalid_argument("volume control already given back");
  return it->second.ev.get();
}

std::vector<Sitzung> Daza::sitzungen() {
  std::vector<Sitzung> liste;
  for (ton_daza::Sitzung& s : ton_daza::sammle_sitzungen(en_.get())) {
    const Griff h = naechster_++;
    liste.push_back({h, s.pid, s.exe, s.zustand});
    sitzungen_.emplace(h, std::move(s));
  }
  return liste;
}

void Daza::frei(const std::vector<Sitzung>& liste) {
  for (const Sitzung& s : liste) {
    const auto it = sitzungen_.find(s.h);
    if (it == sitzungen_.end()) continue;
    it->second.frei();
    sitzungen_.erase(it);
  }
}

Lesung Daza::lies(const Sitzung& s) {
  auto* vol = sitzung(s.h).vol.get();
  const float pegel = ton_daza::v_get(vol);
  return lesung(pegel, ton_daza::v_get_mute(vol));
}

void Daza::setze(const Sitzung& s, double wert) { ton_daza::v_set(sitzung(s.h).vol.get(), static_cast<float>(wert)); }

void Daza::setze_mute(const Sitzung& s, bool an) { ton_daza::v_set_mute(sitzung(s.h).vol.get(), an); }

std::vector<Medium> Daza::medien() {
  std::vector<Medium> liste;
  if (!mgr_) return liste;
  for (auto& sess : ton_daza::medien_sitzungen(mgr_.get())) {
    const auto info = ton_daza::medien_info(sess.get());
    if (!info) continue;  // given back as it goes out of scope
    const Griff h = naechster_++;
    liste.push_back({h, ton_daza::medien_quelle(sess.get()), info->status_nr, info->pause});
    medien_.emplace(h, std::move(sess));
  }
  return liste;
}

void Daza::medien_frei(const std::vector<Medium>& liste) {
  for (const Medium& m : liste) medien_.erase(m.h);
}

bool Daza::pausiere(const Medium& m) {
  const auto it = medien_.find(m.h);
  return it != medien_.end() && ton_daza::medien_pause(it->second.get());
}

bool Daza::spiele(const Medium& m) {
  const auto it = medien_.find(m.h);
  return it != medien_.end() && ton_daza::medien_play(it->second.get());
}

std::vector<ton_regeln::EndpunktZeile> Daza::endpunkte() { return ton_daza::endpunkt_uebersicht(en_.get()); }

std::string Daza::standard_id() {
  auto dev = ton_daza::standard_geraet(en_.get());
  return dev ? ton_daza::geraet_id(dev.get()) : std::string();
}

bool Daza::dienst_antwortet() {
  platform::com::Ref<platform::com::IMMDeviceCollection> sammlung;
  return en_ && en_->EnumAudioEndpoints(platform::com::eRender, platform::com::DEVICE_STATE_ACTIVE, sammlung.put()) !=
                    AUDCLNT_E_SERVICE_NOT_RUNNING;
}

std::optional<Regler> Daza::regler(const std::string& dev_id) {
  auto dev = ton_daza::geraet_von_id(en_.get(), dev_id);
  if (!dev) return std::nullopt;
  auto ev = ton_daza::endpunkt_regler(dev.get());
  if (!ev) return std::nullopt;
  const Griff h = naechster_++;
  regler_.emplace(h, Geraeteregler{std::move(dev), std::move(ev)});
  // The volume control goes before its device.
  return Regler{h, [this, h] {
                  if (auto it = regler_.find(h); it != regler_.end()) {
                    ton_daza::release(it->second.ev);
                    ton_daza::release(it->second.dev);
                    regler_.erase(it);
                  }
                }};
}

Lesung Daza::ep_lies(Griff h) {
  auto* regler = ev(h);
  const float pegel = ton_daza::ep_get(regler);
  return lesung(pegel, ton_daza::ep_get_mute(regler));
}

void Daza::ep_setze(Griff h, double wert) { ton_daza::ep_set(ev(h), static_cast<float>(wert)); }

void Daza::ep_setze_mute(Griff h, bool an) { ton_daza::ep_set_mute(ev(h), an); }

}  // namespace quorvel::daempfung
