#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "core/cancel_event.h"
#include "core/file_ops.h"
#include "files/eingaenge/pc_ton/pc_ton.h"

// The PC sound transcription's state, for its own source files only. Each
// run has its own record, so threads of a finished or cancelled run never
// touch the next one; whatever a thread may outlive it holds itself.
namespace quorvel::eingaenge::pc_ton {

// A thread whose end can be awaited with a bound.
class Faden {
 public:
  void starten(const char* name, std::function<void()> tun);
  bool ist_dieser() const;
  // Joins when it ended within `s` (none: no limit); false when it still
  // runs. Any thread may ask, the thread itself included.
  bool beenden(std::optional<double> s);
  // Joined if it has ended, else let go: it holds its state itself.
  void loslassen();

 private:
  struct Ende {
    std::mutex m;
    std::condition_variable cv;
    bool fertig = false;
  };
  mutable std::mutex m_;
  std::shared_ptr<Ende> ende_;
  std::jthread t_;
  std::thread::id id_;
};

// The raw recording: a 16-bit mono PCM WAV whose lengths are set on closing.
class WavSchreiber {
 public:
  // Creates the file exclusively, never through a link.
  std::error_code oeffnen(const std::filesystem::path& pfad);
  std::error_code schreiben(const std::vector<float>& ton);
  void schliessen() noexcept;

 private:
  std::filesystem::path pfad_;
  file_ops::Writer w_;
  std::uint64_t bytes_ = 0;
  bool offen_ = false;
};

struct Lauf {
  // Guards the fields up to `ton_ende`; never held across disk I/O.
  std::recursive_mutex sperre;
  std::vector<float> puffer;
  std::int64_t puffer_start_n = 0;
  std::int64_t gesamt_n = 0;
  std::vector<float> roh;
  std::deque<std::pair<double, std::vector<float>>> schlange;
  double rueckstand = 0.0;
  bool ton_ende = false;
  std::int64_t platz_pruefen_ab = 0;
  bool stopp_verlangt = false;

  core::CancelEvent halt;
  core::CancelEvent fertig;
  std::atomic<bool> abgebrochen{false};  // cancel or discard: never "fertig"

  // The disk side, on the thread "pcton-schreiben": batches of raw sound and
  // the due free-space checks, so the capture thread never waits for a disk.
  std::mutex schreib_m;
  std::condition_variable schreib_cv;
  std::deque<std::vector<float>> schreib_auftraege;
  bool platz_faellig = false;
  bool schreib_ende = false;
  std::mutex wav_m;  // the raw file is written and closed under it, once
  WavSchreiber wav;
  bool wav_zu = false;

  Faden schreiber, arbeiter, abschluss, grenze;
};

struct PcTonMitschrift::Zustand : std::enable_shared_from_this<PcTonMitschrift::Zustand> {
  Erkenne erkenne;
  Optionen opt;
  std::filesystem::path zordner;

  mutable std::mutex z_m;  // state, code, raw path, save result, the run, the source
  std::string zustand{BEREIT};
  std::optional<std::string> fehler;
  std::optional<std::filesystem::path> wav_pfad;
  std::optional<Gespeichert> gespeichert;
  // Claimed by speichern_vormerken, filled by speichern_abschliessen.
  struct Vorgemerkt {
    std::filesystem::path ordner;
    std::filesystem::path roh;
    std::filesystem::path wav;
    std::filesystem::path txt;
    std::string text;
  };
  std::optional<Vorgemerkt> vorgemerkt;

  mutable std::mutex satz_m;
  std::vector<Satz> saetze;

  std::mutex start_m;  // one start, stop or cancel at a time
  std::shared_ptr<Lauf> lauf = std::make_shared<Lauf>();
  std::unique_ptr<Tonquelle> quelle;  // under z_m
  std::atomic<bool> abgemeldet{false};

  std::string zustand_jetzt() const {
    std::lock_guard l(z_m);
    return zustand;
  }
  void setze(std::string_view neu, const std::optional<std::string>& code = std::nullopt);
  // "platte_voll" replaces any code; "erkennung" only fills an empty one.
  void code_setzen(const std::string& code, bool ueberschreiben);

  void auf_ton(const std::shared_ptr<Lauf>& l, const float* block, std::size_t n);
  void abschnitt_pruefen(Lauf& l);
  void abschnitt_ablegen(Lauf& l, std::vector<float> ton);
  void abschnitt_schneiden(Lauf& l);
  void roh_abgeben(Lauf& l);
  void schreiben_lauf(const std::shared_ptr<Lauf>& l);
  void stopp_anfordern(const std::shared_ptr<Lauf>& l);
  void wav_schliessen(Lauf& l);
  void aufraeumen_datei();

  void erkennen(const std::shared_ptr<Lauf>& l);
  void satz_hinzu(double start_s, const std::string& text, bool luecke);
  std::string text_locked() const;

  void quelle_stoppen();
  void stop();
  void abschliessen(const std::shared_ptr<Lauf>& l);
};

}  // namespace quorvel::eingaenge::pc_ton
