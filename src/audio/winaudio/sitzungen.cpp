#include "audio/winaudio/sitzungen.h"

#include "audio/winaudio/geraete.h"

namespace quorvel::ton_daza {

Sitzung::Sitzung(std::uint32_t pid, std::string exe, int zustand, Ref<ISimpleAudioVolume> vol,
                 Ref<IAudioSessionControl> ctl, Ref<IAudioSessionManager2> mgr, Ref<IMMDevice> dev)
    : pid(pid),
      exe(std::move(exe)),
      zustand(zustand),
      vol(std::move(vol)),
      ctl(std::move(ctl)),
      mgr_(std::move(mgr)),
      dev_(std::move(dev)) {}

ton_regeln::SitzungsDaten Sitzung::als_dict() const { return {pid, exe, zustand}; }

void Sitzung::frei() {
  release(vol);
  release(ctl);
  release(mgr_);
  release(dev_);
}

std::vector<Sitzung> sammle_sitzungen(IMMDeviceEnumerator* en) {
  std::vector<Sitzung> ergebnis;
  for (Ref<IMMDevice>& dev : alle_geraete(en)) {
    Ref<IAudioSessionManager2> mgr = _sitzungs_manager(dev.get());
    if (!mgr) {
      release(dev);
      continue;
    }
    for (Ref<IAudioSessionControl>& ctl : _sitzungen(mgr.get())) {
      std::uint32_t pid = 0;
      if (auto ctl2 = query<IAudioSessionControl2>(ctl.get(), IID_IAudioSessionControl2)) pid = _pid(ctl2.get());
      auto vol = query<ISimpleAudioVolume>(ctl.get(), IID_ISimpleAudioVolume);
      if (!vol) continue;
      std::string exe = prozessname(pid);
      const int zustand = _zustand(ctl.get());
      ergebnis.emplace_back(pid, std::move(exe), zustand, std::move(vol), std::move(ctl), addref(mgr.get()),
                            addref(dev.get()));
    }
    // The collector's own references; each record holds its own.
    release(mgr);
    release(dev);
  }
  return ergebnis;
}

void frei_alle(std::vector<Sitzung>& sitzungen) {
  for (Sitzung& s : sitzungen) {
    try {
      s.frei();
    } catch (...) {
      // One record that cannot be given back keeps none of the others.
    }
  }
}

std::vector<ton_regeln::EndpunktZeile> endpunkt_uebersicht(IMMDeviceEnumerator* en) {
  std::vector<ton_regeln::EndpunktZeile> zeilen;
  for (Ref<IMMDevice>& dev : alle_geraete(en)) {
    std::vector<std::string> exes;
    if (Ref<IAudioSessionManager2> mgr = _sitzungs_manager(dev.get())) {
      for (Ref<IAudioSessionControl>& ctl : _sitzungen(mgr.get())) {
        if (_zustand(ctl.get()) != platform::com::AudioSessionStateActive) continue;
        if (auto ctl2 = query<IAudioSessionControl2>(ctl.get(), IID_IAudioSessionControl2)) {
          std::string pfad = prozessname(_pid(ctl2.get()));
          if (!pfad.empty()) exes.push_back(std::move(pfad));
        }
      }
    }
    zeilen.push_back({geraet_id(dev.get()), geraet_name(dev.get()), geraet_enumerator(dev.get()), std::move(exes)});
  }
  return zeilen;
}

}  // namespace quorvel::ton_daza
