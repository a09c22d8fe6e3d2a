#include "audio/lauscher.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <typeinfo>

#include "audio/mikro_mass.h"
#include "audio/winaudio/com.h"
#include "core/logging.h"
#include "dictation/audio/audio_system.h"
#include "dictation/audio/eingabegeraet.h"
#include "platform/backend.h"
#include "platform/uhr_ereignis.h"

namespace quorvel::lauscher {

namespace {

// A stable name of the failure's kind, never its text.
std::string art_von(std::exception_ptr p) {
  try {
    std::rethrow_exception(p);
  } catch (const ::quorvel::audio::FalschesGeraet&) {
    return "FalschesGeraet";
  } catch (const std::bad_alloc&) {
    return "bad_alloc";
  } catch (const std::system_error&) {
    return "system_error";
  } catch (const std::invalid_argument&) {
    return "invalid_argument";
  } catch (const std::runtime_error&) {
    return "runtime_error";
  } catch (const std::logic_error&) {
    return "logic_error";
  } catch (const std::exception&) {
    return "exception";
  } catch (...) {
    return "unbekannt";
  }
}

class MithoererStrom final : public Strom {
 public:
  MithoererStrom(std::optional<int> device, std::optional<std::string> name)
      : m_(std::make_unique<Mithoerer>(device, name)) {}
  void start() override { m_->start(); }
  int samplerate() const override { return m_->samplerate(); }
  std::vector<std::vector<float>> hole_bloecke() override { return m_->hole_bloecke(); }
  std::string geraet_ist() const override { return m_->geraet_ist; }
  std::string hostapi_ist() const override { return m_->hostapi_ist; }
  int aussetzer() const override { return m_->aussetzer.load(); }
  void schliessen() override { m_->schliessen(); }

 private:
  std::unique_ptr<Mithoerer> m_;
};

}  // namespace

// -- the listening stream

Mithoerer::Mithoerer(std::optional<int> device, const std::optional<std::string>& name, audio::RecorderUmgebung u)
    : AudioRecorder(device, name, std::move(u)), _slots(SCHLANGE + 1) {
  for (Slot& s : _slots) s.daten.resize(SLOT_SAMPLES);
}

int Mithoerer::samplerate() const {
  const int sr = orig_sr();
  return sr > 0 ? sr : 48000;
}

void Mithoerer::_callback(const float* indata, std::size_t frames, int kanaele,
                          platform::audio::StatusFlags status) noexcept {
  if (status.any()) aussetzer.fetch_add(1);
  if (indata == nullptr || kanaele <= 0) return;
  const std::uint64_t pos = _schreiben.load(std::memory_order_relaxed);
  Slot& s = _slots[pos % _slots.size()];
  const std::size_t n = std::min(frames, SLOT_SAMPLES);
  for (std::size_t i = 0; i < n; ++i) s.daten[i] = indata[i * static_cast<std::size_t>(kanaele)];
  s.n = n;
  _schreiben.store(pos + 1, std::memory_order_release);
}

std::vector<std::vector<float>> Mithoerer::hole_bloecke() {
  std::vector<std::vector<float>> aus;
  const std::uint64_t ende = _schreiben.load(std::memory_order_acquire);
  std::uint64_t pos = _lesen.load(std::memory_order_relaxed);
  // Blocks the producer overtook are lost: the newest 400 stay. One slot
  // more than that is kept, so the one the producer fills next is never
  // among those copied.
  if (ende - pos > SCHLANGE) pos = ende - SCHLANGE;
  for (; pos < ende; ++pos) {
    const Slot& s = _slots[pos % _slots.size()];
    aus.emplace_back(s.daten.begin(), s.daten.begin() + static_cast<std::ptrdiff_t>(s.n));
  }
  _lesen.store(pos, std::memory_order_relaxed);
  return aus;
}

std::unique_ptr<Strom> mithoerer(std::optional<int> device, std::optional<std::string> name) {
  return std::make_unique<MithoererStrom>(device, std::move(name));
}

std::optional<long> com_an() noexcept {
  try {
    return static_cast<long>(ton_daza::co_init());
  } catch (...) {
    return std::nullopt;
  }
}

void com_aus(std::optional<long> hr) noexcept {
  if (!hr || (*hr != 0 && *hr != 1)) return;
  try {
    ton_daza::co_uninit();
  } catch (...) {
  }
}

// -- the worker

struct Lauscher::Lauf {
  explicit Lauf(platform::Clock& uhr) : halt(uhr) {}
  platform::UhrEreignis halt;
  audio::WartbarerFaden faden;
  audio::WartbarerFaden lader;
  std::optional<int> device;
  std::string name;
  std::string endpunkt;
  std::mutex geladen_sperre;
  std::optional<std::shared_ptr<erkenner::Erkenner>> geladen;
};

Lauscher::Lauscher(StromFabrik strom_fabrik, WindowsLeser windows_leser, ZugriffLeser zugriff_leser,
                   ErkennerFabrik erkenner_fabrik, std::optional<Com> com)
    : _fabrik(strom_fabrik ? std::move(strom_fabrik) : StromFabrik(mithoerer)),
      _windows(windows_leser ? std::move(windows_leser) : WindowsLeser([](const std::string& id) {
        return mikro_windows::lies(id);
      })),
      _zugriff(zugriff_leser ? std::move(zugriff_leser) : ZugriffLeser([] { return mikro_windows::zugriff(); })),
      _erkenner_fabrik(std::move(erkenner_fabrik)),
      _com(com ? std::move(*com) : Com{com_an, com_aus}) {
  if (!_com.an || !_com.aus) throw std::invalid_argument("COM braucht beide Aufrufe");
}

Lauscher::~Lauscher() { schliessen(); }

bool Lauscher::laeuft() const {
  std::lock_guard<std::mutex> l(_lock);
  return _lauf && _lauf->faden.gestartet() && !_lauf->faden.warten(0.0);
}

void Lauscher::start(std::optional<int> device, const std::string& name, const std::string& endpunkt_id) {
  stop();
  auto lauf = std::make_shared<Lauf>(*platform::clock());
  lauf->device = device;
  lauf->name = name;
  lauf->endpunkt = endpunkt_id;
  {
    std::lock_guard<std::mutex> l(_lock);
    _bild = Bild::leer();
    _lauf = lauf;
  }
  // The run's state stays with this object until its threads are joined;
  // the threads only borrow it.
  Lauf* eigen = lauf.get();
  lauf->faden.starten([this, eigen] { this->lauf(*eigen); }, "Mikrofonseite");
}

void Lauscher::stop(double warte_s) {
  std::shared_ptr<Lauf> lauf;
  {
    std::lock_guard<std::mutex> l(_lock);
    lauf = std::move(_lauf);
    _lauf.reset();
    // Runs that have ended are joined (at once) and let go.
    std::erase_if(_alte, [](const std::shared_ptr<Lauf>& a) {
      if (!a->faden.warten(0.0) || !a->lader.warten(0.0)) return false;
      a->faden.beenden();
      a->lader.beenden();
      return true;
    });
    if (lauf) _alte.push_back(lauf);
  }
  if (!lauf) return;
  lauf->halt.setzen();
  if (std::this_thread::get_id() == lauf->faden.id()) return;
  lauf->faden.warten(std::max(0.0, warte_s));
}

void Lauscher::schliessen() {
  stop();
  std::vector<std::shared_ptr<Lauf>> alte;
  {
    std::lock_guard<std::mutex> l(_lock);
    alte.swap(_alte);
  }
  for (const auto& a : alte) {
    a->faden.beenden();
    a->lader.beenden();
  }
}

void Lauscher::setze_lautstaerke(double db) {
  if (!std::isfinite(db)) return;
  _lautstaerke_db.store(static_cast<int>(std::trunc(db)));
}

Bild Lauscher::bild() const {
  std::lock_guard<std::mutex> l(_lock);
  return _bild;
}

bool Lauscher::probe_starten() {
  const Bild b = bild();
  if (!b.offen || b.sr == 0) return false;
  _probe.store(std::make_shared<mikro_probe::Probe>(b.sr, _lautstaerke_db.load(), _fluestern.load()));
  return true;
}

void Lauscher::probe_abbrechen() {
  const std::shared_ptr<mikro_probe::Probe> p = _probe.exchange(nullptr);
  if (p) p->abbrechen();
}

bool Lauscher::probe_los() {
  const std::shared_ptr<mikro_probe::Probe> p = _probe.load();
  return p && p->start();
}

Lauscher::Windows Lauscher::lies_windows(const std::string& endpunkt) const {
  try {
    const mikro_windows::Bild b = _windows(endpunkt);
    Windows w;
    w.endpunkte = b.endpunkte;
    w.stumm = b.zustand.stumm;
    w.pegel = b.zustand.pegel;
    w.zugriff = _zugriff();
    w.lesbar = b.lesbar;
    return w;
  } catch (...) {
    return {};
  }
}

void Lauscher::bild_setzen(const Lauf& l, Strom* strom, const mikro_messung::Messung* m, const std::string& fehler,
                           const Windows& w) {
  Bild b = Bild::leer();
  b.endpunkte = w.endpunkte;
  b.windows_stumm = w.stumm;
  b.windows_pegel = w.pegel;
  b.zugriff = w.zugriff;
  b.lesbar = w.lesbar;
  b.fehler = fehler;
  if (strom && m) {
    const mikro_messung::Anzeige a = m->anzeige();
    b.offen = true;
    b.geraet = strom->geraet_ist();
    b.weg = strom->hostapi_ist();
    b.sr = m->samplerate;
    b.pegel_db = a.pegel_db;
    b.spitze_db = a.spitze_db;
    b.rauschen_db = a.rauschen_db;
    b.stimme = a.stimme;
    b.aussetzer = strom->aussetzer();
    b.fakten = m->fakten();
  }
  std::lock_guard<std::mutex> sperre(_lock);
  // A run that was told to stop publishes nothing more, so a late tick
  // never covers the next run's empty picture.
  if (l.halt.gesetzt()) return;
  _bild = std::move(b);
}

void Lauscher::lauf(Lauf& l) {
  platform::Clock& uhr = *platform::clock();
  std::unique_ptr<Strom> strom;
  std::unique_ptr<mikro_messung::Messung> messung;
  std::shared_ptr<erkenner::Erkenner> erk;
  bool erk_genommen = false;
  std::string fehler;
  const std::optional<long> com = _com.an();
  try {
    strom = _fabrik(l.device, l.name.empty() ? std::nullopt : std::optional<std::string>(l.name));
    strom->start();
    const int sr0 = strom->samplerate();
    const int sr = sr0 > 0 ? sr0 : 48000;
    messung = std::make_unique<mikro_messung::Messung>(sr, _lautstaerke_db.load(), _fluestern.load());
    if (_erkenner_fabrik) {
      Lauf* eigen = &l;
      l.lader.starten(
          [this, eigen, sr] {
            std::shared_ptr<erkenner::Erkenner> e;
            try {
              e = _erkenner_fabrik(sr);
              if (e && !e->verfuegbar()) e.reset();
            } catch (...) {
              e.reset();
            }
            std::lock_guard<std::mutex> g(eigen->geladen_sperre);
            eigen->geladen = e;
          },
          "MikrofonseiteErkenner");
    }
  } catch (...) {
    fehler = art_von(std::current_exception());
    if (strom) {
      try {
        strom->schliessen();
      } catch (...) {
      }
    }
    strom.reset();
    messung.reset();
  }
  Windows w;
  double windows_zeit = 0.0;
  bool erst = true;
  try {
    while (!l.halt.gesetzt()) {
      const double jetzt = uhr.seconds();
      if (erst || jetzt - windows_zeit >= WINDOWS_S) {
        erst = false;
        windows_zeit = jetzt;
        w = lies_windows(l.endpunkt);
      }
      if (strom && messung) {
        const int db = _lautstaerke_db.load();
        if (messung->lautstaerke_db != db) messung->setze_lautstaerke(db);
        messung->fluestern = _fluestern.load();
        const double faktor = messung->_faktor;
        const std::shared_ptr<mikro_probe::Probe> probe = _probe.load();
        if (!erk_genommen) {
          std::lock_guard<std::mutex> g(l.geladen_sperre);
          if (l.geladen) {
            erk = *l.geladen;
            erk_genommen = true;
          }
        }
        for (std::vector<float>& block : strom->hole_bloecke()) {
          std::optional<bool> urteil;
          if (erk) {
            try {
              urteil = erk->block(block, messung->zeit).second;
            } catch (...) {
              erk.reset();
              urteil.reset();
            }
          }
          messung->block(block, urteil);
          if (probe && !probe->fertig()) {
            if (faktor != 1.0) {
              const float f = static_cast<float>(faktor);
              for (float& x : block) x *= f;
            }
            probe->block(block);
          }
        }
      }
      bild_setzen(l, strom.get(), messung.get(), fehler, w);
      l.halt.warten(std::chrono::microseconds(static_cast<long long>(TAKT_S * 1e6)), uhr);
    }
  } catch (...) {
    logging::get("mikro").warning("Mikrofonseite endet nach Fehler: {}", art_von(std::current_exception()));
  }
  if (strom) {
    try {
      strom->schliessen();
    } catch (...) {
    }
  }
  _com.aus(com);
}

// -- device functions

std::pair<std::vector<mikro_geraete::PaGeraet>, std::vector<std::string>> portaudio_liste() {
  try {
    const auto system = audio::audio_system();
    if (!system) return {};
    std::vector<std::string> wege;
    for (const platform::audio::HostApiInfo& h : system->host_apis()) wege.push_back(platform::audio::wasapi_ersatz(h.name));
    std::vector<mikro_geraete::PaGeraet> geraete;
    const int n = system->device_count();
    for (int i = 0; i < n; ++i) {
      auto d = system->device(i);
      if (!d.ok()) continue;
      geraete.push_back({d.value.name, i, d.value.hostapi, d.value.max_input_channels});
    }
    return {std::move(geraete), std::move(wege)};
  } catch (...) {
    return {};
  }
}

std::vector<mikro_geraete::Eingang> eingaenge(const std::vector<mikro_geraete::Endpunkt>& endpunkte,
                                              const std::vector<mikro_geraete::PaGeraet>& pa_geraete,
                                              const std::vector<std::string>& hostapis) {
  if (!endpunkte.empty()) return mikro_geraete::zusammenfuehren(endpunkte, pa_geraete, hostapis);
  return mikro_geraete::aus_portaudio(pa_geraete, hostapis);
}

std::pair<std::string, const mikro_geraete::Eingang*> gewaehlter(const std::vector<mikro_geraete::Eingang>& zeilen,
                                                                 std::optional<int> nummer,
                                                                 const std::string& endpunkt_id,
                                                                 const nlohmann::ordered_json* kennung) {
  if (!nummer) return {mikro_geraete::STANDARD, nullptr};
  if (!endpunkt_id.empty())
    for (const mikro_geraete::Eingang& z : zeilen)
      if (z.endpunkt_id == endpunkt_id) return {z.schluessel, &z};
  for (const mikro_geraete::Eingang& z : zeilen)
    if (z.pa_wasapi == nummer || z.pa_mme == nummer || z.pa_directsound == nummer) return {z.schluessel, &z};
  if (kennung && kennung->is_object()) {
    const auto it = kennung->find("name");
    if (it != kennung->end() && it->is_string() && !it->get<std::string>().empty())
      if (const mikro_geraete::Eingang* z = mikro_geraete::finde_nach_namen(zeilen, it->get<std::string>()))
        return {z->schluessel, z};
  }
  return {"", nullptr};
}

}  // namespace quorvel::lauscher
