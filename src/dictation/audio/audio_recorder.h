#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dictation/audio/block_puffer.h"
#include "dictation/audio/ereignis.h"
#include "dictation/audio/resample.h"
#include "dictation/audio/ton_speicher.h"
#include "dictation/audio/umtaster.h"
#include "dictation/audio/wartbarer_faden.h"
#include "platform/audio_device.h"

// The microphone recorder: one object per use of a microphone. It opens the
// chosen device (on its WASAPI twin where one exists), refuses a wrong
// device, records blocks in the audio callback, measures levels, prepares
// 16 kHz audio incrementally and, for a long take, keeps the audio safe on
// disk while it runs.
namespace quorvel::audio {

inline constexpr double ANLAUF_LANGSAM_S = 0.5;
inline constexpr double ANLAUF_MAX_S = 4.0;
inline constexpr int ARCHIV_AB_S = 600;
inline constexpr int KLAR_ERKENNUNG_S = 1200;

// The raw-block backup of a take without archive.
class Sicherung {
 public:
  virtual ~Sicherung() = default;
  // Never waits: a full queue drops the block and marks the backup failed.
  virtual void block(const BlockRef& block) noexcept = 0;
  virtual void anhalten() = 0;
  virtual void abgeschlossen() = 0;
  // Ties the backup to the dictation's journal entry, so a restore after a
  // crash knows which dictation it belongs to.
  virtual void journal_setzen(const std::string& kennung) = 0;
  // Waits up to `sekunden` on `uhr` for the writer to have written all it
  // took; true once it has. A backup without a writer of its own has
  // nothing to wait for.
  virtual bool fertig_abwarten(double /*sekunden*/, platform::Clock& /*uhr*/) { return true; }
};
using SicherungFabrik = std::function<std::unique_ptr<Sicherung>(int sample_rate)>;

struct RecorderUmgebung {
  std::function<double()> uhr;  // monotonic seconds; the steady clock when empty
  SicherungFabrik sicherung;
  TonSpeicherFabrik speicher = datei_ton_speicher;
  double puffer_s = 10.0;        // audio the callback ring holds before blocks are lost
  double abhol_takt_s = 0.05;    // how often blocks move out of the ring
  double archiv_takt_s = 0.5;    // pause between archive passes
  double archiv_faden_frist_s = 3.0;
};

// The audio of a finished take: the samples, or for an archived take the
// read-only recognition store that holds them.
struct TakeTon {
  std::vector<float> ton;
  std::shared_ptr<TonSpeicher> archiv;
};

class AudioRecorder {
 public:
  explicit AudioRecorder(std::optional<int> device = std::nullopt,
                         const std::optional<std::string>& erwarteter_name = std::nullopt,
                         RecorderUmgebung umgebung = {});
  AudioRecorder(const AudioRecorder&) = delete;
  AudioRecorder& operator=(const AudioRecorder&) = delete;
  virtual ~AudioRecorder();

  // Opening and the take's start.
  void start();
  int _pick_samplerate() const;
  int _pick_samplerate(std::optional<int> device) const;
  std::optional<int> _wasapi_kandidat() const;
  void sicherung_starten();
  void sicherung_abschliessen();
  // Hands the journal id to the running backup; nothing without one.
  void sicherung_journal_setzen(const std::string& kennung);
  // Waits up to `sekunden` for the running backup's writer to finish; true
  // when it did or there is none.
  bool sicherung_abwarten(double sekunden, platform::Clock& uhr);
  bool hat_ton() const;
  std::optional<double> anlauf_s() const;

  // Closing, fetching and the quality line.
  bool schliessen();
  // `on_closed` runs as soon as the microphone is closed, before collecting;
  // if it fails, the take's audio is still returned.
  TakeTon stop(const std::function<void()>& on_closed = {});
  TakeTon hole_alles(bool final = false);
  // One preparation pass; returns the prepared sample count.
  std::int64_t aufbereiten(bool final = false);
  // The prepared samples from `marke` (the consumption mark when none) on;
  // moves the mark to their end.
  std::vector<float> hole_ab(std::optional<std::int64_t> marke = std::nullopt, bool final = false);
  std::vector<float> snapshot(std::optional<double> last_seconds);
  double elapsed() const;
  std::string aufnahme_bericht() const;
  double pegel_fuer_anzeige(double schwelle) const;
  // False once the open stream stopped (its device went away); true while
  // none is open. On the thread that starts and closes the recorder.
  bool stream_aktiv() const { return !_stream || _stream->active(); }
  std::string last_status() const;
  std::vector<float> letzter_roh_block();
  // The quietest block peak since the last call, then forgotten.
  std::optional<double> spitze_min_seit_takt_nehmen();
  int orig_sr() const { return _orig_sr.load(); }

  // Collecting as 16 kHz audio: the newest `last_seconds`, or everything.
  std::vector<float> _collect(std::optional<double> last_seconds);
  // The incremental 16 kHz preparation; returns the prepared sample count.
  std::int64_t _mahlen(bool final = false);

  // The long-take archive.
  void langaufnahme_sichern(const std::filesystem::path& ordner, const std::string& konto_key);
  bool archiv_nachlauf_abwarten(std::optional<double> timeout = std::nullopt);
  std::optional<std::vector<float>> kurzaufnahme_original();
  std::optional<std::filesystem::path> archiv_prefix_freigeben();
  // After a failed archive, once the stream is closed: the whole take at
  // 16 kHz, its archived beginning read back and the rest from memory, so a
  // full disk costs no word. None without a failed archive, while the
  // archive thread still runs, or when the stream is still open.
  std::optional<std::vector<float>> ton_nach_archivfehler();
  // The archive's first error, as text.
  std::optional<std::string> archiv_fehler() const;
  std::string archiv_konto() const { return _archiv_konto; }
  // The take goes to a long-take archive (its folder is set).
  bool hat_archiv() const { return archiv_aktiv_.load(std::memory_order_acquire); }

  const std::optional<int> device;
  std::string erwarteter_name;
  std::string geraet_ist;
  std::string hostapi_ist;
  std::atomic<bool> geraet_weg_wahrend_aufnahme{false};
  std::atomic<bool> recording{false};
  std::atomic<double> anzeige_pegel{0.0};
  std::atomic<double> sample_spitze{0.0};
  std::atomic<double> sample_spitze_block{0.0};
  std::atomic<int> aussetzer{0};
  std::atomic<int> overflows{0};
  // False while the controller still waits for the first block before it
  // tells the user to speak.
  std::atomic<bool> bereit_gemeldet{true};
  // This take keeps a long-recording archive.
  bool archiv_aktiv() const { return archiv_aktiv_.load(std::memory_order_acquire); }

 protected:
  // Runs on the audio thread for every block: allocates nothing, takes no
  // lock, never waits. A specialisation may replace it.
  virtual void _callback(const float* indata, std::size_t frames, int kanaele,
                         platform::audio::StatusFlags status) noexcept;
  // Keeps a block for the take; false when the hand-over ring is full.
  bool _block_behalten(const float* indata, std::size_t frames, int kanaele) noexcept;
  double jetzt() const;

 private:
  friend struct RecorderTestzugang;
  using Stueck = std::shared_ptr<const std::vector<float>>;
  static constexpr double KEIN = std::numeric_limits<double>::quiet_NaN();

  void take_zuruecksetzen();
  void _mahl_zuruecksetzen();
  std::int64_t mahlen_gesperrt(bool final);
  std::vector<float> _zusammensetzen(std::int64_t ab, std::optional<std::int64_t> bis);
  void _abholen();
  void abholer_starten();
  void abholer_beenden();
  void stream_schliessen() noexcept;

  void _archiv_lauf();
  void _archiv_sichern();
  void _archiv_einmal(bool final = false, bool sync = true);
  void _archiv_abschliessen();
  static void _archiv_nachlauf_lauf(WartbarerFaden* faden,
                                    std::vector<std::shared_ptr<TonSpeicher>> schreiber);
  void archiv_fehler_setzen(const std::string& text);
  std::shared_ptr<TonSpeicher> archiv_roh() const;
  std::shared_ptr<TonSpeicher> archiv_fertig() const;

  RecorderUmgebung umgebung_;
  std::unique_ptr<platform::audio::InputStream> _stream;
  std::atomic<int> _orig_sr;
  std::atomic<double> _start_monotonic{KEIN};
  std::atomic<double> _erster_block_mono{KEIN};
  std::atomic<double> spitze_min_seit_takt{KEIN};
  // The last status flags of the device, or BLOCK_VERLOREN when the ring was
  // full and a block could not be kept.
  static constexpr std::uint8_t BLOCK_VERLOREN = 0x80;
  std::atomic<std::uint8_t> letzte_flags_{0};

  // The callback's ring, emptied by the collector thread and every reader.
  BlockPuffer puffer_;
  std::mutex _abhol_lock;
  std::jthread abholer_;
  std::mutex letzter_lock_;
  std::vector<float> letzter_roh_;

  std::mutex _lock;  // _frames, _mahl_block's view of them
  std::deque<BlockRef> _frames;

  std::mutex sicherung_lock_;
  std::unique_ptr<Sicherung> _sicherung;

  std::mutex _mahl_lock;
  std::int64_t verbraucht = 0;
  std::size_t _mahl_block = 0;
  // The take's 16 kHz stream; made with the rate of its first samples.
  std::optional<Umtaster> _umtaster;
  std::deque<Stueck> _fertig;
  std::deque<std::int64_t> _fertig_ab;
  std::int64_t _fertig_n = 0;

  std::mutex _archiv_schreib_lock;
  mutable std::mutex archiv_zeiger_lock_;  // leaf: the two store pointers only
  std::shared_ptr<TonSpeicher> _archiv_roh;
  std::shared_ptr<TonSpeicher> _archiv_fertig;
  mutable std::mutex fehler_lock_;
  std::optional<std::string> _archiv_fehler;
  std::atomic<bool> archiv_fehler_gesetzt_{false};
  std::atomic<bool> rueckstand_{false};
  std::atomic<bool> archiv_aktiv_{false};  // _archiv_pfad is set
  std::atomic<std::int64_t> _archiv_pending{0};
  std::optional<std::filesystem::path> _archiv_pfad;
  std::string _archiv_konto;
  std::optional<KlarKopie> _roh_klar;
  // The short take's batch resampling, run along as the raw store fills.
  std::mutex vor_lock_;  // leaf
  std::unique_ptr<Vorresampler> vorresampler_;
  Ereignis _archiv_stopp;
  WartbarerFaden _archiv_thread;
  WartbarerFaden _archiv_nachlauf;
};

}  // namespace quorvel::audio
