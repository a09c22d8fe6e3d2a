#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dictation/audio/eingabegeraet.h"

// The microphone test: listen to the chosen device for three seconds, read
// the raw peak of its latest block ten times a second and name one of four
// situations (sound, silent, gone, another device hears the user). The
// decision works on finished numbers; only the listening opens a device,
// through a replaceable opener.
namespace quorvel::audio_pruefung {

inline constexpr const char* LAGE_WEG = "weg";
inline constexpr const char* LAGE_TON = "ton";
inline constexpr const char* LAGE_FREMD = "fremd";
inline constexpr const char* LAGE_STILL = "still";
inline constexpr double FENSTER_S = 3.0;
inline constexpr double BLOCK_S = 0.1;
inline constexpr int MINDEST_TREFFER = 2;

struct Tonbefund {
  std::string lage;
  std::string schluessel;
  std::string text;
  double schwelle = 0.0;
  double spitze = 0.0;
  double fremd_spitze = 0.0;
  int treffer = 0;
  double fenster_s = FENSTER_S;
  std::string geraet;
  int proben = 0;

  bool gut() const { return lage == LAGE_TON; }
  nlohmann::ordered_json als_eintrag() const;
};

// What listening needs of an open recorder.
class Lauscher {
 public:
  virtual ~Lauscher() = default;
  virtual double spitze() = 0;  // raw peak of the latest block
  virtual std::string status() = 0;
  virtual void stop() = 0;
  virtual void schliessen() = 0;
};
using Oeffner = std::function<std::unique_ptr<Lauscher>(std::optional<int> device)>;
using Schlafen = std::function<void(double sekunden)>;

struct Pruefung {
  std::optional<double> schwelle;  // none: the threshold in force
  bool geraet_da = true;
  std::optional<std::vector<double>> fremd_proben;
  double fenster_s = FENSTER_S;
  std::string geraet;
  int mindest_treffer = MINDEST_TREFFER;
};
Tonbefund pruefe(const std::optional<std::vector<double>>& proben, const Pruefung& p = {});

struct Lauschen {
  double fenster_s = FENSTER_S;
  double block_s = BLOCK_S;
  Oeffner oeffner;    // empty: a started AudioRecorder on the device
  Schlafen schlafen;  // empty: the calling thread sleeps
};
std::optional<std::vector<double>> spitzen_sammeln(std::optional<int> device, const Lauschen& l = {});
std::unique_ptr<Lauscher> _recorder_oeffner(std::optional<int> device);

bool geraet_steht_noch(std::optional<int> device,
                       const std::optional<std::vector<audio::Eingabegeraet>>& liste = std::nullopt);

struct GeraetPruefung {
  std::optional<int> fremd_device;
  Lauschen lauschen;
  std::optional<std::vector<audio::Eingabegeraet>> liste;
  std::string geraet;
};
Tonbefund pruefe_geraet(std::optional<int> device, const GeraetPruefung& g = {});
// Runs the whole test on a thread "tonpruefung" and hands the result to
// `fertig` exactly once.
std::jthread pruefe_im_faden(std::function<void(const Tonbefund&)> fertig, std::optional<int> device,
                             GeraetPruefung g = {});

std::string urteil_aus_lage(const std::optional<std::string>& lage);
std::string meldung(const std::string& lage);
std::vector<double> _zahlen(const std::optional<std::vector<double>>& proben);

// Wiring: the silence threshold in force (the guards' threshold; the
// default threshold until set) and the interface's translation (none: the
// German sentence).
void setze_schwellen_quelle(std::function<double()> quelle);
void setze_uebersetzung(std::function<std::optional<std::string>(const std::string& schluessel)> t);

}  // namespace quorvel::audio_pruefung
