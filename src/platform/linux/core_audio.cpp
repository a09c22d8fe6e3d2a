#include "platform/linux/core_audio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/linux/com_objekt.h"
#include "platform/linux/mpris.h"
#include "platform/linux/pulse.h"
#include "platform/linux/pulse_aufnahme.h"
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
  com::Guid ton_klient = kennung(com::ids::IAudioClient);
  com::Guid fang_klient = kennung(com::ids::IAudioCaptureClient);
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

// Blocks handed out for CoTaskMemFree are all char16_t arrays, so one
// delete[] frees each; a binary block is copied into one.
std::uint8_t* binaerblock(const std::vector<std::uint8_t>& bytes) {
  auto* block = new char16_t[(bytes.size() + 1) / 2];
  std::memcpy(block, bytes.data(), bytes.size());
  return reinterpret_cast<std::uint8_t*>(block);
}

// The channel mask Windows gives a layout of this many speakers.
std::uint32_t kanal_maske(std::uint8_t kanaele) {
  switch (kanaele) {
    case 1: return 0x4;
    case 2: return 0x3;
    case 6: return 0x3F;
    case 8: return 0x63F;
    default: return 0;
  }
}

// The sink's mix as Windows describes a shared-mode mix: a
// WAVEFORMATEXTENSIBLE of 32-bit float in the sink's rate and channels.
std::vector<std::uint8_t> mix_format(std::uint32_t rate, std::uint8_t kanaele) {
  std::vector<std::uint8_t> b(40, 0);
  auto setze = [&](std::size_t at, std::uint32_t wert, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(wert >> (8 * i));
  };
  const std::uint32_t block = 4U * kanaele;
  setze(0, 0xFFFE, 2);  // WAVE_FORMAT_EXTENSIBLE
  setze(2, kanaele, 2);
  setze(4, rate, 4);
  setze(8, rate * block, 4);
  setze(12, block, 2);
  setze(14, 32, 2);
  setze(16, 22, 2);  // the extension's size
  setze(18, 32, 2);  // valid bits
  setze(20, kanal_maske(kanaele), 4);
  // KSDATAFORMAT_SUBTYPE_IEEE_FLOAT {00000003-0000-0010-8000-00AA00389B71}
  static constexpr std::uint8_t SUBTYP[16] = {0x03, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
  std::memcpy(b.data() + 24, SUBTYP, 16);
  return b;
}

// The monitor's record stream as a loopback's capture side: one packet per
// piece the server delivered, stamped on the monotonic clock (100 ns) at its
// first frame, one piece before its arrival.
class FangKlient final : public Objekt<com::IAudioCaptureClient> {
 public:
  FangKlient(std::shared_ptr<pulse::Aufnahme> a, std::uint32_t rate, std::uint8_t kanaele)
      : a_(std::move(a)), rate_(rate), kanaele_(kanaele) {}
  HRESULT GetNextPacketSize(std::uint32_t* frames) override {
    if (frames == nullptr) return com::COM_E_POINTER;
    if (warte_.empty()) {
      bool weg = false;
      for (auto& s : a_->hole(&weg)) warte_.push_back(std::move(s));
      // What came before the end is handed out; the loss comes after it.
      if (weg && warte_.empty()) return AUDCLNT_E_DEVICE_INVALIDATED;
    }
    *frames = warte_.empty() ? 0 : rahmen(warte_.front());
    return com::COM_S_OK;
  }
  HRESULT GetBuffer(const std::uint8_t** data, std::uint32_t* frames, std::uint32_t* flags,
                    std::uint64_t* device_position, std::uint64_t* qpc) override {
    if (data == nullptr || frames == nullptr || flags == nullptr) return com::COM_E_POINTER;
    if (warte_.empty()) {
      *data = nullptr;
      *frames = 0;
      return com::AUDCLNT_S_BUFFER_EMPTY;
    }
    const auto& s = warte_.front();
    *data = reinterpret_cast<const std::uint8_t*>(s.werte.data());
    *frames = rahmen(s);
    *flags = 0;
    if (device_position) *device_position = position_;
    if (qpc) {
      const std::int64_t ankunft = s.angekommen_us * 10;
      *qpc = static_cast<std::uint64_t>(std::max<std::int64_t>(0, ankunft - std::int64_t{*frames} * 10'000'000 / rate_));
    }
    return com::COM_S_OK;
  }
  HRESULT ReleaseBuffer(std::uint32_t frames) override {
    if (warte_.empty()) return frames == 0 ? com::COM_S_OK : com::COM_E_INVALIDARG;
    position_ += rahmen(warte_.front());
    warte_.pop_front();
    return com::COM_S_OK;
  }

 private:
  std::uint32_t rahmen(const pulse::AufnahmeStueck& s) const {
    return static_cast<std::uint32_t>(s.werte.size() / kanaele_);
  }
  void* als(const com::Guid& iid) override {
    return iid == ids().fang_klient || iid == ids().unknown ? static_cast<com::IAudioCaptureClient*>(this) : nullptr;
  }
  std::shared_ptr<pulse::Aufnahme> a_;
  std::uint32_t rate_;
  std::uint8_t kanaele_;
  std::uint64_t position_ = 0;
  std::deque<pulse::AufnahmeStueck> warte_;
};

// A render endpoint's stream: only the loopback of what it plays, taken
// from the sink's monitor in the sink's own format.
class TonKlient final : public Objekt<com::IAudioClient> {
 public:
  TonKlient(Leitung v, Geraet g, int fluss) : v_(std::move(v)), g_(std::move(g)), fluss_(fluss) {}
  HRESULT Initialize(std::uint32_t modus, std::uint32_t flags, std::int64_t, std::int64_t, const std::uint8_t* format,
                     const com::Guid*) override {
    if (format == nullptr) return com::COM_E_POINTER;
    if (a_) return com::AUDCLNT_E_ALREADY_INITIALIZED;
    if (modus != com::AUDCLNT_SHAREMODE_SHARED) return com::COM_E_INVALIDARG;
    if ((flags & com::AUDCLNT_STREAMFLAGS_LOOPBACK) == 0 || fluss_ != com::eRender || g_.monitor.empty()) {
      return com::AUDCLNT_E_WRONG_ENDPOINT_TYPE;
    }
    // Only the mix format itself: the server converts nothing for a monitor here.
    const auto soll = mix_format(g_.rate, g_.kanaele);
    if (std::memcmp(format, soll.data(), 24) != 0) return com::hr(0x88890008u);  // AUDCLNT_E_UNSUPPORTED_FORMAT
    std::string grund;
    a_ = pulse::Aufnahme::oeffnen(v_, {g_.monitor, std::nullopt, g_.rate, g_.kanaele}, &grund);
    if (!a_) return v_->lebt() ? AUDCLNT_E_DEVICE_INVALIDATED : AUDCLNT_E_SERVICE_NOT_RUNNING;
    return com::COM_S_OK;
  }
  HRESULT GetBufferSize(std::uint32_t* frames) override {
    if (frames == nullptr) return com::COM_E_POINTER;
    if (!a_) return com::AUDCLNT_E_NOT_INITIALIZED;
    *frames = g_.rate;  // the server keeps up to a second for a monitor
    return com::COM_S_OK;
  }
  HRESULT GetMixFormat(std::uint8_t** format) override {
    if (format == nullptr) return com::COM_E_POINTER;
    *format = nullptr;
    if (g_.rate == 0 || g_.kanaele == 0) return AUDCLNT_E_DEVICE_INVALIDATED;
    *format = binaerblock(mix_format(g_.rate, g_.kanaele));
    return com::COM_S_OK;
  }
  HRESULT Start() override { return a_ ? com::COM_S_OK : com::AUDCLNT_E_NOT_INITIALIZED; }
  HRESULT Stop() override { return a_ ? com::COM_S_OK : com::AUDCLNT_E_NOT_INITIALIZED; }
  HRESULT GetService(const com::Guid& iid, void** out) override {
    if (out == nullptr) return com::COM_E_POINTER;
    *out = nullptr;
    if (!a_) return com::AUDCLNT_E_NOT_INITIALIZED;
    if (iid != ids().fang_klient) return com::COM_E_NOINTERFACE;
    *out = static_cast<com::IAudioCaptureClient*>(new FangKlient(a_, g_.rate, g_.kanaele));
    return com::COM_S_OK;
  }

 private:
  void* als(const com::Guid& iid) override {
    return iid == ids().ton_klient || iid == ids().unknown ? static_cast<com::IAudioClient*>(this) : nullptr;
  }
  Leitung v_;
  Geraet g_;
  int fluss_;
  std::shared_ptr<pulse::Aufnahme> a_;
};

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
    if (iid == ids().ton_klient) {
      *out = static_cast<com::IAudioClient*>(new TonKlient(v_, g_, fluss_));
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
  ServerAudio() = default;
  // Bound to this connection, never one of its own.
  explicit ServerAudio(Leitung fest) : v_(std::move(fest)), fest_(true) {}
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
    if (fest_ || (v_ && v_->lebt())) return v_;
    v_ = pulse::Verbindung::oeffnen(nullptr);
    return v_;
  }

  std::mutex mutex_;
  Leitung v_;
  bool fest_ = false;
};

}  // namespace

std::shared_ptr<com::ComApi> core_audio() {
  static const auto einzig = std::make_shared<ServerAudio>();
  return einzig;
}

std::shared_ptr<com::ComApi> core_audio(std::shared_ptr<pulse::Verbindung> verbindung) {
  return std::make_shared<ServerAudio>(std::move(verbindung));
}

}  // namespace quorvel::platform::linux_audio
