#include "platform/linux/core_audio.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/linux/com_objekt.h"
#include "platform/linux/mpris.h"
#include "platform/linux/pulse.h"
#include "platform/media_controls_api.h"
#include "platform/utf16.h"

namespace quorvel::platform::linux_audio {

com::Guid kennung(std::string_view text) {
  com::Guid g;
  com::CLSIDFromString(to_utf16(text), &g);
  return g;
}

namespace {

using com::HRESULT;
using pulse::Geraet;
using pulse::Strom;
using Leitung = std::shared_ptr<pulse::Verbindung>;

inline constexpr HRESULT AUDCLNT_E_DEVICE_INVALIDATED = com::hr(0x88890004u);
inline constexpr HRESULT AUDCLNT_E_SERVICE_NOT_RUNNING = com::hr(0x88890010u);
inline constexpr HRESULT COM_E_ACCESSDENIED = com::hr(0x80070005u);

struct Kennungen {
  com::Guid unknown = kennung(com::ids::IUnknown);
  com::Guid enumerator_klasse = kennung(com::ids::CLSID_MMDeviceEnumerator);
  com::Guid enumerator = kennung(com::ids::IMMDeviceEnumerator);
  com::Guid sammlung = kennung(com::ids::IMMDeviceCollection);
  com::Guid geraet = kennung(com::ids::IMMDevice);
  com::Guid speicher = kennung(com::ids::IPropertyStore);
  com::Guid endpunkt_regler = kennung(com::ids::IAudioEndpointVolume);
  com::Guid sitzungs_manager = kennung(com::ids::IAudioSessionManager2);
  com::Guid aufzaehlung = kennung(com::ids::IAudioSessionEnumerator);
  com::Guid sitzung = kennung(com::ids::IAudioSessionControl);
  com::Guid sitzung2 = kennung(com::ids::IAudioSessionControl2);
  com::Guid regler = kennung(com::ids::ISimpleAudioVolume);
  com::PropertyKey name{kennung(com::ids::FMTID_Device), 14};
  com::PropertyKey enumerator_name{kennung(com::ids::FMTID_Device), 24};
  com::PropertyKey bauform{kennung(com::ids::FMTID_AudioEndpoint), 0};
};

const Kennungen& ids() {
  static const Kennungen einmal;
  return einmal;
}

char16_t* textblock(const std::string& text) {
  const std::u16string breit = to_utf16(text);
  auto* block = new char16_t[breit.size() + 1];
  std::copy(breit.begin(), breit.end(), block);
  block[breit.size()] = u'\0';
  return block;
}

// A level the server can take: a number of 0 or more (it keeps levels above
// 100 %, so a program turned up that far is restored as it was).
bool brauchbar(float pegel) { return std::isfinite(pegel) && pegel >= 0.0F; }

// Windows' endpoint form factors for the server's names of them.
std::optional<std::uint32_t> bauform(const Geraet& g, int fluss) {
  static const std::pair<std::string_view, std::uint32_t> TAFEL[] = {
      {"speaker", 1},   {"hifi", 1},      {"computer", 1}, {"car", 1},     {"portable", 1},
      {"headphone", 3}, {"microphone", 4}, {"webcam", 4},  {"headset", 5}, {"hands-free", 5},
      {"handset", 6},   {"tv", 9}};
  if (g.bauform == "internal") return fluss == com::eRender ? 1U : 4U;
  for (const auto& [name, wert] : TAFEL) {
    if (g.bauform == name) return wert;
  }
  if (g.bauform.empty()) return std::nullopt;
  return static_cast<std::uint32_t>(com::BAUFORM_UNBEKANNT);
}

// The bus a device hangs on, named as Windows names its enumerators; a
// device without hardware (a null sink, a loopback) is a "ROOT" one.
std::string enumerator_name(const Geraet& g) {
  if (!g.hardware) return "ROOT";
  if (g.bus == "pci") return "HDAUDIO";
  if (g.bus == "usb") return "USB";
  if (g.bus == "bluetooth") return "BTHENUM";
  std::string gross = g.bus.empty() ? std::string("SWD") : g.bus;
  std::transform(gross.begin(), gross.end(), gross.begin(), [](unsigned char c) { return std::toupper(c); });
  return gross;
}

std::optional<std::vector<Geraet>> geraete(pulse::Verbindung& v, int fluss) {
  if (fluss == com::eRender) return v.senken();
  auto alle = v.quellen();
  if (alle) alle->erase(std::remove_if(alle->begin(), alle->end(), [](const Geraet& g) { return g.ist_monitor; }), alle->end());
  return alle;
}

class Speicher final : public Objekt<com::IPropertyStore> {
 public:
  Speicher(Geraet g, int fluss) : g_(std::move(g)), fluss_(fluss) {}
  HRESULT GetValue(const com::PropertyKey& key, com::PropVariant* wert) override {
    if (wert == nullptr) return com::COM_E_POINTER;
    *wert = com::PropVariant();
    if (key == ids().name) {
      wert->vt = com::VT_LPWSTR;
      wert->pwszVal = textblock(g_.beschreibung.empty() ? g_.name : g_.beschreibung);
    } else if (key == ids().enumerator_name) {
      wert->vt = com::VT_LPWSTR;
      wert->pwszVal = textblock(enumerator_name(g_));
    } else if (key == ids().bauform) {
      if (const auto b = bauform(g_, fluss_)) {
        wert->vt = com::VT_UI4;
        wert->ulVal = *b;
      }
    }
    return com::COM_S_OK;
  }

 private:
  void* als(const com::Guid& iid) override {
    return iid == ids().speicher || iid == ids().unknown ? static_cast<com::IPropertyStore*>(this) : nullptr;
  }
  Geraet g_;
  int fluss_;
};

class EndpunktRegler final : public Objekt<com::IAudioEndpointVolume> {
 public:
  EndpunktRegler(Leitung v, std::string name, int fluss) : v_(std::move(v)), name_(std::move(name)), fluss_(fluss) {}
  HRESULT SetMasterVolumeLevelScalar(float pegel, const com::Guid*) override {
    if (!brauchbar(pegel)) return com::COM_E_INVALIDARG;
    if (fluss_ != com::eRender) return COM_E_ACCESSDENIED;
    return v_->setze_senke_pegel(name_, pegel) ? com::COM_S_OK : fehlt();
  }
  HRESULT GetMasterVolumeLevelScalar(float* pegel) override {
    if (pegel == nullptr) return com::COM_E_POINTER;
    const auto g = jetzt();
    if (!g) return fehlt();
    *pegel = static_cast<float>(g->pegel);
    return com::COM_S_OK;
  }
  HRESULT SetMute(std::int32_t an, const com::Guid*) override {
    if (fluss_ != com::eRender) return COM_E_ACCESSDENIED;
    return v_->setze_senke_stumm(name_, an != 0) ? com::COM_S_OK : fehlt();
  }
  HRESULT GetMute(std::int32_t* an) override {
    if (an == nullptr) return com::COM_E_POINTER;
    const auto g = jetzt();
    if (!g) return fehlt();
    *an = g->stumm ? 1 : 0;
    return com::COM_S_OK;
  }

 private:
  std::optional<Geraet> jetzt() {
    const auto alle = geraete(*v_, fluss_);
    if (!alle) return std::nullopt;
    for (const Geraet& g : *alle) {
      if (g.name == name_) return g;
    }
    return std::nullopt;
  }
  HRESULT fehlt() const { return v_->lebt() ? AUDCLNT_E_DEVICE_INVALIDATED : AUDCLNT_E_SERVICE_NOT_RUNNING; }
  void* als(const com::Guid& iid) override {
    return iid == ids().endpunkt_regler || iid == ids().unknown ? static_cast<com::IAudioEndpointVolume*>(this)
                                                                : nullptr;
  }
  Leitung v_;
  std::string name_;
  int fluss_;
};

// One program's playback stream: its control and its own volume in one.
class Sitzung final : public Objekt<com::IAudioSessionControl2, com::ISimpleAudioVolume> {
 public:
  Sitzung(Leitung v, Strom s) : v_(std::move(v)), s_(std::move(s)) {}
  HRESULT GetState(std::int32_t* zustand) override {
    if (zustand == nullptr) return com::COM_E_POINTER;
    *zustand = s_.gekorkt ? com::AudioSessionStateInactive : com::AudioSessionStateActive;
    return com::COM_S_OK;
  }
  HRESULT GetProcessId(std::uint32_t* pid) override {
    if (pid == nullptr) return com::COM_E_POINTER;
    *pid = s_.pid;
    return com::COM_S_OK;
  }
  HRESULT SetMasterVolume(float pegel, const com::Guid*) override {
    if (!brauchbar(pegel)) return com::COM_E_INVALIDARG;
    bool weg = false;
    return v_->setze_strom_pegel(s_.index, pegel, &weg) ? com::COM_S_OK : fehlt(weg);
  }
  HRESULT GetMasterVolume(float* pegel) override {
    if (pegel == nullptr) return com::COM_E_POINTER;
    bool weg = false;
    const auto s = v_->strom(s_.index, &weg);
    if (!s) return fehlt(weg);
    *pegel = static_cast<float>(s->pegel);
    return com::COM_S_OK;
  }
  HRESULT SetMute(std::int32_t an, const com::Guid*) override {
    bool weg = false;
    return v_->setze_strom_stumm(s_.index, an != 0, &weg) ? com::COM_S_OK : fehlt(weg);
  }
  HRESULT GetMute(std::int32_t* an) override {
    if (an == nullptr) return com::COM_E_POINTER;
    bool weg = false;
    const auto s = v_->strom(s_.index, &weg);
    if (!s) return fehlt(weg);
    *an = s->stumm ? 1 : 0;
    return com::COM_S_OK;
  }

 private:
  HRESULT fehlt(bool weg) const {
    return weg || v_->lebt() ? AUDCLNT_E_DEVICE_INVALIDATED : AUDCLNT_E_SERVICE_NOT_RUNNING;
  }
  void* als(const com::Guid& iid) override {
    if (iid == ids().sitzung || iid == ids().sitzung2 || iid == ids().unknown) {
      return static_cast<com::IAudioSessionControl2*>(this);
    }
    if (iid == ids().regler) return static_cast<com::ISimpleAudioVolume*>(this);
    return nullptr;
  }
  Leitung v_;
  Strom s_;
};

class Aufzaehlung final : public Objekt<com::IAudioSessionEnumerator> {
 public:
  Aufzaehlung(Leitung v, std::vector<Strom> liste) : v_(std::move(v)), liste_(std::move(liste)) {}
  HRESULT GetCount(std::int32_t* zahl) override {
    if (zahl == nullptr) return com::COM_E_POINTER;
    *zahl = static_cast<std::int32_t>(liste_.size());
    return com::COM_S_OK;
  }
  HRESULT GetSession(std::int32_t i, com::IAudioSessionControl** out) override {
    if (out == nullptr) return com::COM_E_POINTER;
    *out = nullptr;
    if (i < 0 || static_cast<std::size_t>(i) >= liste_.size()) return com::COM_E_INVALIDARG;
    *out = new Sitzung(v_, liste_[static_cast<std::size_t>(i)]);
    return com::COM_S_OK;
  }

 private:
  void* als(const com::Guid& iid) override {
    return iid == ids().aufzaehlung || iid == ids().unknown ? static_cast<com::IAudioSessionEnumerator*>(this)
                                                            : nullptr;
  }
  Leitung v_;
  std::vector<Strom> liste_;
};

class SitzungsManager final : public Objekt<com::IAudioSessionManager2> {
 public:
  SitzungsManager(Leitung v, std::uint32_t senke) : v_(std::move(v)), senke_(senke) {}
  HRESULT GetSessionEnumerator(com::IAudioSessionEnumerator** out) override {
    if (out == nullptr) return com::COM_E_POINTER;
    *out = nullptr;
    auto alle = v_->stroeme();
    if (!alle) return AUDCLNT_E_SERVICE_NOT_RUNNING;
    alle->erase(std::remove_if(alle->begin(), alle->end(), [&](const Strom& s) { return s.senke != senke_; }),
                alle->end());
    *out = new Aufzaehlung(v_, std::move(*alle));
    return com::COM_S_OK;
  }

 private:
  void* als(const com::Guid& iid) override {
    return iid == ids().sitzungs_manager || iid == ids().unknown ? static_cast<com::IAudioSessionManager2*>(this)
                                                                 : nullptr;
  }
  Leitung v_;
  std::uint32_t senke_;
};

class Geraetobjekt final : public Objekt<com::IMMDevice> {
 public:
  Geraetobjekt(Leitung v, Geraet g, int fluss) : v_(std::move(v)), g_(std::move(g)), fluss_(fluss) {}
  HRESULT Activate(const com::Guid& iid, std::uint32_t, void*, void** out) override {
    if (out == nullptr) return com::COM_E_POINTER;
    *out = nullptr;
    if (iid == ids().endpunkt_regler) {
      *out = static_cast<com::IAudioEndpointVolume*>(new EndpunktRegler(v_, g_.name, fluss_));
      return com::COM_S_OK;
    }
    if (iid == ids().sitzungs_manager && fluss_ == com::eRender) {
      *out = static_cast<com::IAudioSessionManager2*>(new SitzungsManager(v_, g_.index));
      return com::COM_S_OK;
    }
    return com::COM_E_NOINTERFACE;
  }
  HRESULT OpenPropertyStore(std::uint32_t, com::IPropertyStore** out) override {
    if (out == nullptr) return com::COM_E_POINTER;
    *out = new Speicher(g_, fluss_);
    return com::COM_S_OK;
  }
  HRESULT GetId(char16_t** out) override {
    if (out == nullptr) return com::COM_E_POINTER;
    *out = textblock(g_.name);
    return com::COM_S_OK;
  }

 private:
  void* als(const com::Guid& iid) override {
    return iid == ids().geraet || iid == ids().unknown ? static_cast<com::IMMDevice*>(this) : nullptr;
  }
  Leitung v_;
  Geraet g_;
  int fluss_;
};

class Sammlung final : public Objekt<com::IMMDeviceCollection> {
 public:
  Sammlung(Leitung v, std::vector<Geraet> liste, int fluss) : v_(std::move(v)), liste_(std::move(liste)), fluss_(fluss) {}
  HRESULT GetCount(std::uint32_t* zahl) override {
    if (zahl == nullptr) return com::COM_E_POINTER;
    *zahl = static_cast<std::uint32_t>(liste_.size());
    return com::COM_S_OK;
  }
  HRESULT Item(std::uint32_t i, com::IMMDevice** out) override {
    if (out == nullptr) return com::COM_E_POINTER;
    *out = nullptr;
    if (i >= liste_.size()) return com::COM_E_INVALIDARG;
    *out = new Geraetobjekt(v_, liste_[i], fluss_);
    return com::COM_S_OK;
  }

 private:
  void* als(const com::Guid& iid) override {
    return iid == ids().sammlung || iid == ids().unknown ? static_cast<com::IMMDeviceCollection*>(this) : nullptr;
  }
  Leitung v_;
  std::vector<Geraet> liste_;
  int fluss_;
};

class Enumerator final : public Objekt<com::IMMDeviceEnumerator> {
 public:
  explicit Enumerator(Leitung v) : v_(std::move(v)) {}
  HRESULT EnumAudioEndpoints(int fluss, std::uint32_t maske, com::IMMDeviceCollection** out) override {
    if (out == nullptr) return com::COM_E_POINTER;
    *out = nullptr;
    if (fluss != com::eRender && fluss != com::eCapture) return com::COM_E_INVALIDARG;
    std::vector<Geraet> liste;
    // Every device the server lists is ready to play or record.
    if ((maske & com::DEVICE_STATE_ACTIVE) != 0) {
      auto alle = geraete(*v_, fluss);
      if (!alle) return AUDCLNT_E_SERVICE_NOT_RUNNING;
      liste = std::move(*alle);
    }
    *out = new Sammlung(v_, std::move(liste), fluss);
    return com::COM_S_OK;
  }
  HRESULT GetDefaultAudioEndpoint(int fluss, int, com::IMMDevice** out) override {
    if (out == nullptr) return com::COM_E_POINTER;
    *out = nullptr;
    const auto lage = v_->lage();
    if (!lage) return AUDCLNT_E_SERVICE_NOT_RUNNING;
    return finde(fluss == com::eRender ? lage->standard_senke : lage->standard_quelle, fluss, out);
  }
  HRESULT GetDevice(const char16_t* id, com::IMMDevice** out) override {
    if (out == nullptr || id == nullptr) return com::COM_E_POINTER;
    *out = nullptr;
    const std::string name = to_utf8(id);
    const HRESULT r = finde(name, com::eRender, out);
    return r == com::COM_E_NOTFOUND ? finde(name, com::eCapture, out) : r;
  }

 private:
  HRESULT finde(const std::string& name, int fluss, com::IMMDevice** out) {
    if (name.empty()) return com::COM_E_NOTFOUND;
    const auto alle = geraete(*v_, fluss);
    if (!alle) return AUDCLNT_E_SERVICE_NOT_RUNNING;
    for (const Geraet& g : *alle) {
      if (g.name != name) continue;
      *out = new Geraetobjekt(v_, g, fluss);
      return com::COM_S_OK;
    }
    return com::COM_E_NOTFOUND;
  }
  void* als(const com::Guid& iid) override {
    return iid == ids().enumerator || iid == ids().unknown ? static_cast<com::IMMDeviceEnumerator*>(this) : nullptr;
  }
  Leitung v_;
};

class ServerAudio final : public com::ComApi {
 public:
  HRESULT CoInitializeEx(void*, std::uint32_t) override { return com::COM_S_OK; }
  void CoUninitialize() override {}
  HRESULT CoCreateInstance(const com::Guid& klasse, com::IUnknown*, std::uint32_t, const com::Guid& iid,
                           void** out) override {
    if (out == nullptr) return com::COM_E_POINTER;
    *out = nullptr;
    if (klasse != ids().enumerator_klasse) return com::COM_REGDB_E_CLASSNOTREG;
    if (iid != ids().enumerator && iid != ids().unknown) return com::COM_E_NOINTERFACE;
    Leitung v = leitung();
    if (!v) return com::COM_REGDB_E_CLASSNOTREG;
    *out = static_cast<com::IMMDeviceEnumerator*>(new Enumerator(std::move(v)));
    return com::COM_S_OK;
  }
  void CoTaskMemFree(void* block) override { delete[] static_cast<char16_t*>(block); }
  HRESULT PropVariantClear(com::PropVariant* wert) override {
    if (wert == nullptr) return com::COM_E_POINTER;
    if (wert->vt == com::VT_LPWSTR) delete[] wert->pwszVal;
    *wert = com::PropVariant();
    return com::COM_S_OK;
  }
  HRESULT RoInitialize(std::int32_t) override { return com::COM_S_OK; }
  void RoUninitialize() override {}
  HRESULT RoGetActivationFactory(com::HSTRING klasse, const com::Guid& iid, void** fabrik) override {
    if (fabrik == nullptr) return com::COM_E_POINTER;
    *fabrik = nullptr;
    const std::u16string name(WindowsGetStringRawBuffer(klasse, nullptr));
    if (name != to_utf16(com::ids::RuntimeClass_MediaSessionManager)) return com::COM_REGDB_E_CLASSNOTREG;
    if (iid != kennung(com::ids::IMediaSessionManagerStatics)) return com::COM_E_NOINTERFACE;
    return mpris::statics(fabrik);
  }

 private:
  // The server's connection, made anew when the last one was lost; none
  // while no server answers. The caller reports that in its own log: the
  // enumerator class is then not registered.
  Leitung leitung() {
    std::lock_guard l(mutex_);
    if (v_ && v_->lebt()) return v_;
    v_ = pulse::Verbindung::oeffnen(nullptr);
    return v_;
  }

  std::mutex mutex_;
  Leitung v_;
};

}  // namespace

std::shared_ptr<com::ComApi> core_audio() {
  static const auto einzig = std::make_shared<ServerAudio>();
  return einzig;
}

}  // namespace quorvel::platform::linux_audio
