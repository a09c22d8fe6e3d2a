#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "audio/mikro_geraete.h"
#include "audio/mikro_lage.h"
#include "audio/mikro_messung.h"
#include "audio/mikro_probe.h"
#include "audio/mikro_windows.h"
#include "dictation/audio/audio_recorder.h"
#include "dictation/audio/erkenner.h"
#include "dictation/audio/wartbarer_faden.h"
#include "nlohmann/json.hpp"

// The listening worker behind the microphone page: a thread without any
// interface toolkit that opens the chosen microphone as a dictation does,
// measures every block, reads Windows' view of the inputs about once a
// second, feeds a running microphone test and publishes one picture per
// tick. It keeps no sound.
namespace quorvel::lauscher {

inline constexpr double TAKT_S = 0.03;
inline constexpr double WINDOWS_S = 1.0;
inline constexpr const char* K_ENDPUNKT = "input_device_endpunkt";
inline constexpr std::size_t SCHLANGE = 400;

struct Bild {
  bool offen = false;
  std::string fehler;
  std::string geraet;
  std::string weg;
  int sr = 0;
  double pegel_db = -70.0;
  double spitze_db = -70.0;
  double rauschen_db = -70.0;
  bool stimme = false;
  std::optional<mikro_lage::Fakten> fakten;
  std::vector<mikro_geraete::Endpunkt> endpunkte;
  std::optional<bool> windows_stumm;
  std::optional<double> windows_pegel;
  std::string zugriff = mikro_windows::UNBEKANNT;
  bool lesbar = false;
  int aussetzer = 0;

  static Bild leer() { return {}; }
  bool operator==(const Bild&) const = default;
};

// What the worker needs of a listening stream.
class Strom {
 public:
  virtual ~Strom() = default;
  virtual void start() = 0;
  // 0: unknown (48000 is assumed).
  virtual int samplerate() const = 0;
  virtual std::vector<std::vector<float>> hole_bloecke() = 0;
  virtual std::string geraet_ist() const { return {}; }
  virtual std::string hostapi_ist() const { return {}; }
  virtual int aussetzer() const { return 0; }
  virtual void schliessen() = 0;
};

// The listening stream: the dictation recorder whose block callback keeps
// the newest 400 blocks in slots made at construction instead of a take
// (a block longer than a slot keeps its first SLOT_SAMPLES samples).
class Mithoerer final : public audio::AudioRecorder {
 public:
  static constexpr std::size_t SLOT_SAMPLES = 4096;
  explicit Mithoerer(std::optional<int> device = std::nullopt,
                     const std::optional<std::string>& erwarteter_name = std::nullopt,
                     audio::RecorderUmgebung umgebung = {});
  int samplerate() const;
  std::vector<std::vector<float>> hole_bloecke();

  // On the audio thread: allocates nothing, takes no lock.
  void _callback(const float* indata, std::size_t frames, int kanaele,
                 platform::audio::StatusFlags status) noexcept override;

 private:
  struct Slot {
    std::vector<float> daten;
    std::size_t n = 0;
  };
  std::vector<Slot> _slots;
  // Positions only ever grow; the consumer moves `_lesen` past blocks the
  // producer overtook.
  std::atomic<std::uint64_t> _schreiben{0};
  std::atomic<std::uint64_t> _lesen{0};
};

using StromFabrik = std::function<std::unique_ptr<Strom>(std::optional<int>, std::optional<std::string>)>;
using WindowsLeser = std::function<mikro_windows::Bild(const std::string&)>;
using ZugriffLeser = std::function<std::string()>;
using ErkennerFabrik = std::function<std::shared_ptr<erkenner::Erkenner>(int)>;
struct Com {
  std::function<std::optional<long>()> an;
  std::function<void(std::optional<long>)> aus;
};

// The application's stream: a Mithoerer for the device and name.
std::unique_ptr<Strom> mithoerer(std::optional<int> device, std::optional<std::string> name);
// COM's multithreaded apartment for the calling thread; the answer, or none.
std::optional<long> com_an() noexcept;
// Undoes only an S_OK or S_FALSE registration.
void com_aus(std::optional<long> hr) noexcept;

class Lauscher {
 public:
  explicit Lauscher(StromFabrik strom_fabrik = {}, WindowsLeser windows_leser = {}, ZugriffLeser zugriff_leser = {},
                    ErkennerFabrik erkenner_fabrik = {}, std::optional<Com> com = std::nullopt);
  virtual ~Lauscher();
  Lauscher(const Lauscher&) = delete;
  Lauscher& operator=(const Lauscher&) = delete;

  // The operations the page bridge calls are virtual, so the bridge can be
  // tried against a worker whose pictures a test sets.
  bool laeuft() const;
  virtual void start(std::optional<int> device, const std::string& name = {}, const std::string& endpunkt_id = {});
  // Waits for the worker at most `warte_s`; a worker still finishing then
  // ends by itself and publishes nothing more.
  virtual void stop(double warte_s = 1.5);
  // Joins every thread the worker started: for the program's end.
  void schliessen();
  // Cut toward zero.
  virtual void setze_lautstaerke(double db);
  virtual void setze_fluestern(bool an) { _fluestern.store(an); }
  virtual Bild bild() const;

  virtual bool probe_starten();
  virtual void probe_abbrechen();
  virtual bool probe_los();
  virtual std::shared_ptr<mikro_probe::Probe> probe() const { return _probe.load(); }
  // Detaches a finished test: the worker feeds it no more.
  virtual void probe_loesen() { _probe.store(nullptr); }
  // Windows' view through the worker's reader, on the calling thread (never
  // the interface thread).
  virtual mikro_windows::Bild windows_lesen(const std::string& endpunkt_id) const { return _windows(endpunkt_id); }

 private:
  struct Lauf;
  void lauf(Lauf& l);
  struct Windows {
    std::vector<mikro_geraete::Endpunkt> endpunkte;
    std::optional<bool> stumm;
    std::optional<double> pegel;
    std::string zugriff = mikro_windows::UNBEKANNT;
    bool lesbar = false;
  };
  Windows lies_windows(const std::string& endpunkt) const;
  void bild_setzen(const Lauf& l, Strom* strom, const mikro_messung::Messung* messung, const std::string& fehler,
                   const Windows& w);

  StromFabrik _fabrik;
  WindowsLeser _windows;
  ZugriffLeser _zugriff;
  ErkennerFabrik _erkenner_fabrik;
  Com _com;
  mutable std::mutex _lock;
  Bild _bild;
  std::shared_ptr<Lauf> _lauf;
  std::vector<std::shared_ptr<Lauf>> _alte;
  std::atomic<int> _lautstaerke_db{0};
  std::atomic<bool> _fluestern{false};
  std::atomic<std::shared_ptr<mikro_probe::Probe>> _probe;
};

// PortAudio's raw lists, the device number as `index`; empty without it.
std::pair<std::vector<mikro_geraete::PaGeraet>, std::vector<std::string>> portaudio_liste();
std::vector<mikro_geraete::Eingang> eingaenge(const std::vector<mikro_geraete::Endpunkt>& endpunkte,
                                              const std::vector<mikro_geraete::PaGeraet>& pa_geraete,
                                              const std::vector<std::string>& hostapis);
// The row of the stored choice: (key, row) or ("standard", none) for the
// default input, ("", none) when the choice is missing now.
std::pair<std::string, const mikro_geraete::Eingang*> gewaehlter(const std::vector<mikro_geraete::Eingang>& zeilen,
                                                                 std::optional<int> nummer,
                                                                 const std::string& endpunkt_id = {},
                                                                 const nlohmann::ordered_json* kennung = nullptr);

}  // namespace quorvel::lauscher
