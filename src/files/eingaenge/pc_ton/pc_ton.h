#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// Live transcription of what the PC plays: the desktop's sound is recorded
// raw, cut at pauses into speech sections, recognised one after the other
// behind dictation and collected as sentences with times, then saved as a
// WAV and a TXT. Free of Qt; the source, the recogniser, the priority test,
// the dictation test and the free-space query are handed in. Nothing is
// counted and nothing leaves the machine. May include core and platform.
namespace quorvel::eingaenge::pc_ton {

inline constexpr int RATE = 16000;
inline constexpr int RAHMEN = 480;
inline constexpr double STILLE_ABS = 0.0015;
inline constexpr double MIN_ABSCHNITT_S = 1.5;
inline constexpr double MAX_ABSCHNITT_S = 20.0;
inline constexpr double PAUSE_S = 0.7;
inline constexpr double SUCHFENSTER_S = 3.0;
inline constexpr double RUECKSTAND_MAX_S = 180.0;
inline constexpr double MAX_DAUER_S = 21600;
inline constexpr std::int64_t PLATZ_MIN_BYTES = 314572800;
inline constexpr std::string_view LUECKE = "[\u2026]";
inline constexpr int SCHREIB_ZAHL = RATE;
inline constexpr double START_WARTE_S = 5.0;
inline constexpr int START_VERSUCHE = 2;

inline constexpr std::string_view BEREIT = "bereit";
inline constexpr std::string_view STARTET = "startet";
inline constexpr std::string_view LAEUFT = "laeuft";
inline constexpr std::string_view STOPPT = "stoppt";
inline constexpr std::string_view FERTIG = "fertig";
inline constexpr std::string_view FEHLER = "fehler";

// "belegt", "nicht_bereit", "platte_voll" or "kein_ton"; the message is the code.
class MitschriftFehler : public std::runtime_error {
 public:
  explicit MitschriftFehler(std::string code_) : std::runtime_error(code_), code(std::move(code_)) {}
  std::string code;
};

// One piece of a recognition result: its text, else its word.
struct Stueck {
  std::string text;
  std::string wort;
};
using Ergebnis = std::variant<std::monostate, std::string, std::vector<Stueck>>;
using Erkenne = std::function<Ergebnis(const std::vector<float>& ton)>;

// One sentence of the transcript; `luecke` marks a dropped section "[…]".
struct Satz {
  double start = 0.0;
  std::string text;
  bool luecke = false;
  bool operator==(const Satz&) const = default;
};

// What a recogniser returned, as one clean line.
std::string text_aus(const Ergebnis& ergebnis);
// "HH:MM:SS", hours unbounded, negative as zero.
std::string zeit_text(double sekunden);
// The stem plus the extension, else with " (2)", " (3)"... : the first name
// under which nothing stands.
std::filesystem::path freier_name(const std::filesystem::path& ordner, const std::string& stamm,
                                  const std::string& endung);
double rms(const float* x, std::size_t n);
// Where a sound that ends in a pause of `pause_s` ends (samples), or none.
std::optional<std::size_t> pause_ende(const std::vector<float>& ton, double pause_s);
// The middle of the quietest frame of the last 3 s (the earlier on a tie).
std::size_t erzwungener_schnitt(const std::vector<float>& ton);

// A running sound source; `start` raises when the sound does not open.
class Tonquelle {
 public:
  virtual ~Tonquelle() = default;
  virtual void start() = 0;
  virtual void stop() = 0;
};
using Block = std::function<void(const float* block, std::size_t n)>;
using TonquelleFabrik = std::function<std::unique_ptr<Tonquelle>(Block auf_ton)>;
// The desktop's output through the platform's loopback, own sound left out.
std::unique_ptr<Tonquelle> standard_tonquelle(Block auf_ton);

struct Optionen {
  TonquelleFabrik tonquelle = standard_tonquelle;
  std::function<bool()> darf_weiter;  // empty: always
  std::function<bool()> belegt;       // empty: never
  std::function<void(const Satz& satz, const std::string& text)> bei_satz;
  std::function<void(const std::string& zustand, const std::optional<std::string>& code)> bei_zustand;
  std::function<void(double pegel)> bei_pegel;
  std::filesystem::path zwischen_ordner;  // empty: a 0700 folder of this user in the temporary one
  // Free bytes of the folder's volume; raises std::system_error on failure.
  std::function<std::int64_t(const std::filesystem::path&)> freier_platz;
  double min_abschnitt_s = MIN_ABSCHNITT_S;
  double max_abschnitt_s = MAX_ABSCHNITT_S;
  double pause_s = PAUSE_S;
  double rueckstand_max_s = RUECKSTAND_MAX_S;
  double max_dauer_s = MAX_DAUER_S;
  std::int64_t platz_min_bytes = PLATZ_MIN_BYTES;
  double takt_s = 0.05;
};

struct Gespeichert {
  std::string wav;
  std::string txt;
  bool operator==(const Gespeichert&) const = default;
};

class PcTonMitschrift {
 public:
  // Opens nothing, starts no thread. An empty `erkenne` makes every start
  // fail with "nicht_bereit".
  explicit PcTonMitschrift(Erkenne erkenne, Optionen opt = {});
  // Cancels a running run and joins what it started, bounded.
  ~PcTonMitschrift();
  PcTonMitschrift(const PcTonMitschrift&) = delete;
  PcTonMitschrift& operator=(const PcTonMitschrift&) = delete;

  // Blocks until the source is open; raises MitschriftFehler.
  void start();
  // Ends the capture at once; the queued sections are recognised after.
  void stop();
  // Until the run has finished; none: no limit.
  bool warte(std::optional<double> timeout = std::nullopt);
  void abbrechen();
  bool soll_halten() const;

  std::string zustand() const;
  std::optional<std::string> fehler() const;
  double dauer_s() const;
  double rueckstand_s() const;
  std::optional<std::filesystem::path> wav_pfad() const;

  std::vector<Satz> saetze() const;
  std::string text() const;
  std::string text_mit_zeiten() const;
  // Only in "fertig"; the first result is kept and returned again. Never
  // overwrites a file.
  Gespeichert speichern(const std::filesystem::path& ordner, std::function<double()> jetzt = {});
  // The save in two steps, so the slow one can run off the interface: the
  // first claims the names (empty files of their own, the first free ones)
  // and gives the result at once; `neu` false when this run was saved or
  // claimed before. The second moves the recording onto its name (copied
  // through a part file where the folder is on another disk) and writes the
  // text through a part file; on failure it gives back what it claimed and
  // raises, and the raw recording stays for another try.
  Gespeichert speichern_vormerken(const std::filesystem::path& ordner, bool& neu,
                                  std::function<double()> jetzt = {});
  void speichern_abschliessen();
  void verwerfen();

  struct Zustand;

 private:
  std::shared_ptr<Zustand> z_;
};

}  // namespace quorvel::eingaenge::pc_ton
