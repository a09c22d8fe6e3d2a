#pragma once

#include <QObject>

#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "chat/ziziru_diktat.h"
#include "core/einstellungen.h"
#include "dictation/audio/audio_recorder.h"
#include "dictation/audio/eingabegeraet.h"
#include "dictation/engines/recogniser.h"
#include "dictation/guards/speech_guard/zeitmarken.h"
#include "dictation/textrules/dictionary.h"
#include "dictation/audio/ereignis.h"

// The source behind the chat window's own microphone: it records with a
// recorder of its own on the chosen microphone, recognises with the
// program's engine behind the recognition lock's secondary door, runs the
// key dictation's text stages and hands the text to the chat window alone.
// It writes none of the key dictation's state and shows nothing outside the
// chat window: no tone, no ducking, no pill, no banner, no insertion, no
// history entry, no audio on disk, no settings change, no model stage.
namespace quorvel::ziziru_diktat_quelle {

using ui_qml::ziziru_diktat::DiktatFehler;
using ui_qml::ziziru_diktat::Rueckruf;

// The step in which a worker waits for the recognition lock.
inline constexpr double WARTE_S = 0.05;

// The dictation controller as the chat window's source sees it. Every read
// is live; a state the controller does not keep answers its default.
class Steuerung {
 public:
  virtual ~Steuerung() = default;
  // A key dictation records, recognises, starts its recogniser, closes, or
  // prepares its Discord mute.
  virtual bool recorder_da() const { return false; }
  virtual bool busy() const { return false; }
  virtual bool asr_starting() const { return false; }
  virtual bool diktat_schliesst() const { return false; }
  virtual bool discord_pending() const { return false; }
  // Why no dictation may start now.
  virtual bool ui_ready() const { return true; }
  virtual bool paused() const { return false; }
  virtual bool asr_transition() const { return false; }
  virtual bool live_restart_pending() const { return false; }
  virtual bool account_transition_in_progress() const { return false; }
  virtual bool logout_in_progress() const { return false; }
  // The application update's phase; none without an update job.
  virtual std::optional<std::string> update_phase() const { return std::nullopt; }
  virtual bool discord_armed() const { return false; }
  virtual bool discord_setup_busy() const { return false; }
  // No default: a controller that cannot tell is not ready.
  virtual bool _modell_bereit() const = 0;

  virtual const config::Quelle& config() const = 0;
  virtual const dictionary::Record& dict_data() const = 0;
  virtual std::shared_ptr<recogniser::Recogniser> engine() const = 0;
  // One try of the recognition lock's secondary door, which refuses while a
  // key dictation waits: held while the answer lives, null when refused.
  virtual std::shared_ptr<void> nachrang() = 0;
  // The same booking road as every dictation's words; raises when they
  // cannot be booked.
  virtual void _ziziru_diktat_zugestellt(long long woerter) = 0;
};

// The settings as a chat-window dictation sees them: only read, and with the
// model stage off.
class NurLesen final : public config::Einstellungen {
 public:
  explicit NurLesen(const config::Quelle& original) : original_(original) {}
  nlohmann::ordered_json get(const std::string& key, const nlohmann::ordered_json& vorgabe) const override;
  // Refused: nothing reaches the settings.
  void set(const std::string&, const nlohmann::ordered_json&) override {}
  // Refused, and says so: nothing was written.
  std::error_code save() override;

 private:
  const config::Quelle& original_;
};

// The owner the shared recognition and text stages run with for a
// chat-window dictation: it reads the controller and keeps what they write.
// It offers nothing that acts outside the chat window (pill, injector,
// sounds, ducking, window, history, tray) and no signals. One per
// recognition, on the thread that recognises.
class Schatten {
 public:
  explicit Schatten(const Steuerung& controller) : original_(controller), config_(controller.config()) {}
  std::shared_ptr<recogniser::Recogniser> engine() const { return original_.engine(); }
  NurLesen& config() { return config_; }
  const dictionary::Record& dict_data() const { return original_.dict_data(); }
  // The recognition's retries count here, never for the key dictation.
  void neuversuche_dazu(int anzahl) { diktat_neuversuche_ += anzahl; }
  int diktat_neuversuche() const { return diktat_neuversuche_; }

 private:
  const Steuerung& original_;
  NurLesen config_;
  int diktat_neuversuche_ = 0;
};

// What the controller lends: its recognition, loop folding and text stages,
// each run with the shadow as owner.
struct Erkannt {
  std::string text;
  std::optional<std::string> sprache;
  std::optional<speech_guard::Segmente> segmente;
};
using Erkennung = std::function<Erkannt(Schatten& besitzer, std::span<const float> ton, const std::string& sprache,
                                        const std::optional<std::string>& initial_prompt, bool vad)>;
using Entschleifen = std::function<std::string(const std::string& text)>;
using Pipeline = std::function<std::string(Schatten& besitzer, const std::string& text, const std::string& sprache)>;

// Builds a recorder for a device number (none: the system's default input).
using RecorderFabrik = std::function<std::shared_ptr<audio::AudioRecorder>(std::optional<int> device)>;
using Geraete = std::function<std::vector<audio::Eingabegeraet>()>;
// Runs `ziel` in the background; without one the source runs and owns its
// own threads.
using Faden = std::function<void(std::function<void()> ziel)>;

struct Optionen {
  Entschleifen entschleifen{};
  Pipeline pipeline{};
  RecorderFabrik recorder{};
  Geraete geraete{};
  Faden faden{};
};

// The chat window discarded the run: nobody wants its result any more.
class Abgebrochen : public std::runtime_error {
 public:
  Abgebrochen() : std::runtime_error("chat dictation discarded") {}
};

// An abort event, waited on in steps on the program's clock.
using Abbruch = audio::Ereignis;

// In doubt the audio is recognised, never discarded.
bool still(const audio::AudioRecorder& rec, std::span<const float> ton) noexcept;
// Closes without collecting the audio; a failure is ignored.
void schliesse(audio::AudioRecorder& rec) noexcept;

class ZiziruDiktatQuelle : public ui_qml::ziziru_diktat::Quelle {
 public:
  // Opens nothing. `controller` must outlive the source.
  ZiziruDiktatQuelle(std::shared_ptr<Steuerung> controller, Erkennung erkenne, Optionen optionen = {});
  // Discards what runs and waits for the source's own threads.
  ~ZiziruDiktatQuelle() override;

  bool fremd_aktiv() const override;
  // Never raises: a failing test answers "nicht_bereit".
  std::string lage() const override;
  void starte() override;
  double pegel() const override;
  void stoppe(Rueckruf fertig, Rueckruf fehler) override;
  void abbrechen() noexcept override;
  void zugestellt(long long woerter) override;
  // Discards what runs and joins the source's own threads; for the owner's
  // end, before what the workers read goes.
  void beenden() noexcept;

 protected:
  virtual std::string _lage() const;
  virtual bool _discord_schutz() const;
  virtual std::shared_ptr<audio::AudioRecorder> _oeffne();
  virtual void _vorladen() noexcept;
  virtual void _arbeite(std::shared_ptr<audio::AudioRecorder> rec, std::shared_ptr<Abbruch> abbruch, Rueckruf fertig,
                        Rueckruf fehler);
  // Takes the lock's secondary door, waiting in WARTE_S steps; raises
  // Abgebrochen, without holding it, once `abbruch` is set.
  static std::shared_ptr<void> _nimm(Steuerung& c, Abbruch& abbruch);
  virtual std::string _erkenne_text(audio::AudioRecorder& rec, Abbruch& abbruch);
  void im_hintergrund(std::function<void()> ziel);

  std::shared_ptr<Steuerung> c_;
  Erkennung erkenne_;
  Optionen o_;

 private:
  mutable std::mutex sperre_;
  std::shared_ptr<audio::AudioRecorder> rec_;
  std::shared_ptr<Abbruch> abbruch_;
  struct Lauf {
    std::shared_ptr<std::atomic<bool>> fertig;
    std::jthread faden;
  };
  std::mutex faeden_lock_;
  std::vector<Lauf> faeden_;
};

// Builds the source and gives it to the chat window's microphone bridge,
// found on the main window's chat application `ziziru_app` as `diktat` with
// an invokable `setze_quelle`; the bridge owns it from then on. None, and
// nothing built, when any link is missing. What building or handing over
// raises reaches the caller.
std::shared_ptr<ZiziruDiktatQuelle> anschliessen(QObject* ziziru_app, std::shared_ptr<Steuerung> controller,
                                                 Erkennung erkenne, Entschleifen entschleifen = {},
                                                 Pipeline pipeline = {});

}  // namespace quorvel::ziziru_diktat_quelle
