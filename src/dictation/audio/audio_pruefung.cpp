#include "dictation/audio/audio_pruefung.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>

#include "dictation/audio/audio_recorder.h"
#include "dictation/audio/geraete_suche.h"
#include "dictation/audio/raumpegel.h"

namespace quorvel::audio_pruefung {
namespace {

struct Texte {
  const char* schluessel;
  const char* text_de;
  const char* urteil;
};
const std::map<std::string, Texte>& TEXTE() {
  static const std::map<std::string, Texte> t{
      {LAGE_TON, {"mic.pruef.ton", "Dieses Mikrofon hört dich. Der Ton kommt bei Quorvel an.", ""}},
      {LAGE_STILL,
       {"mic.pruef.still",
        "Von diesem Mikrofon kommt nichts an. Schau nach, ob es "
        "stummgeschaltet oder ganz leise gedreht ist.",
        "stumm"}},
      {LAGE_WEG,
       {"mic.pruef.weg",
        "Dieses Mikrofon ist nicht mehr da. Wurde es abgezogen oder "
        "ausgeschaltet?",
        "kein_geraet"}},
      {LAGE_FREMD,
       {"mic.pruef.fremd",
        "Das gewählte Mikrofon bleibt still, ein anderes hört dich. Vermutlich "
        "ist hier das falsche eingestellt.",
        "falsches_geraet"}},
  };
  return t;
}

std::mutex wiring_lock;
std::function<double()> schwellen_quelle;
std::function<std::optional<std::string>(const std::string&)> uebersetzung;

double schwelle_in_kraft() {
  std::function<double()> q;
  {
    std::lock_guard l(wiring_lock);
    q = schwellen_quelle;
  }
  return q ? q() : raumpegel::STILLE_SAMPLE_SPITZE;
}

class RecorderLauscher final : public Lauscher {
 public:
  explicit RecorderLauscher(std::unique_ptr<audio::AudioRecorder> r) : r_(std::move(r)) {}
  double spitze() override { return r_->sample_spitze_block.load(); }
  std::string status() override { return r_->last_status(); }
  void stop() override { r_->stop(); }
  void schliessen() override { r_->schliessen(); }

 private:
  std::unique_ptr<audio::AudioRecorder> r_;
};

void beenden(Lauscher& l) {
  try {
    l.stop();
  } catch (...) {
  }
  try {
    l.schliessen();
  } catch (...) {
  }
}

std::optional<std::vector<double>> lauschen(Lauscher& r, const Lauschen& l) {
  const auto n = std::max<long>(1, std::lround(std::nearbyint(l.fenster_s / l.block_s)));
  std::vector<double> werte;
  for (long i = 0; i < n; ++i) {
    if (l.schlafen) {
      l.schlafen(l.block_s);
    } else {
      std::this_thread::sleep_for(std::chrono::duration<double>(l.block_s));
    }
    werte.push_back(r.spitze());
    const bool laut = std::any_of(werte.begin(), werte.end(), [](double v) { return v > 0.0; });
    if (!r.status().empty() && !laut) return std::nullopt;  // the stream reports trouble and delivers zeros
  }
  return werte;
}

}  // namespace

nlohmann::ordered_json Tonbefund::als_eintrag() const {
  return {{"lage", lage},
          {"gut", gut()},
          {"schluessel", schluessel},
          {"text", text},
          {"schwelle", schwelle},
          {"spitze", spitze},
          {"fremdSpitze", fremd_spitze},
          {"treffer", treffer},
          {"fensterS", fenster_s},
          {"geraet", geraet},
          {"proben", proben}};
}

std::vector<double> _zahlen(const std::optional<std::vector<double>>& proben) {
  std::vector<double> out;
  if (!proben) return out;
  for (double v : *proben) {
    if (!std::isnan(v)) out.push_back(std::fabs(v));
  }
  return out;
}

Tonbefund pruefe(const std::optional<std::vector<double>>& proben, const Pruefung& p) {
  const double schwelle = p.schwelle ? *p.schwelle : schwelle_in_kraft();
  const auto eigen = _zahlen(proben), fremd = _zahlen(p.fremd_proben);
  const auto groesste = [](const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
  };
  const auto treffer_von = [&](const std::vector<double>& v) {
    return static_cast<int>(std::count_if(v.begin(), v.end(), [&](double x) { return x >= schwelle; }));
  };
  const int treffer = treffer_von(eigen);
  std::string lage = LAGE_STILL;
  if (!p.geraet_da || !proben || eigen.empty()) {
    lage = LAGE_WEG;
  } else if (treffer >= p.mindest_treffer) {
    lage = LAGE_TON;
  } else if (treffer_von(fremd) >= p.mindest_treffer) {
    lage = LAGE_FREMD;
  }
  return {lage,
          TEXTE().at(lage).schluessel,
          meldung(lage),
          schwelle,
          groesste(eigen),
          groesste(fremd),
          treffer,
          p.fenster_s,
          p.geraet,
          static_cast<int>(eigen.size())};
}

std::unique_ptr<Lauscher> _recorder_oeffner(std::optional<int> device) {
  const std::optional<std::string> erwartet = device ? std::optional(audio::geraet_name(device)) : std::nullopt;
  auto r = std::make_unique<audio::AudioRecorder>(device, erwartet);
  r->start();
  return std::make_unique<RecorderLauscher>(std::move(r));
}

std::optional<std::vector<double>> spitzen_sammeln(std::optional<int> device, const Lauschen& l) {
  std::unique_ptr<Lauscher> r;
  try {
    r = l.oeffner ? l.oeffner(device) : _recorder_oeffner(device);
  } catch (...) {
    return std::nullopt;
  }
  if (!r) return std::nullopt;
  std::optional<std::vector<double>> werte;
  try {
    werte = lauschen(*r, l);
  } catch (...) {
    werte.reset();
  }
  beenden(*r);  // a stream left open would hold the user's microphone
  return werte;
}

bool geraet_steht_noch(std::optional<int> device, const std::optional<std::vector<audio::Eingabegeraet>>& liste) {
  std::vector<audio::Eingabegeraet> geraete;
  try {
    geraete = liste ? *liste : audio::list_input_devices();
  } catch (...) {
    return false;
  }
  if (geraete.empty()) return false;
  if (!device) return true;
  return std::any_of(geraete.begin(), geraete.end(), [&](const auto& g) { return g.index == *device; });
}

Tonbefund pruefe_geraet(std::optional<int> device, const GeraetPruefung& g) {
  const bool da = geraet_steht_noch(device, g.liste);
  const auto proben = da ? spitzen_sammeln(device, g.lauschen) : std::nullopt;
  std::optional<std::vector<double>> fremd;
  if (proben && g.fremd_device != device) {
    Pruefung vorab;
    vorab.fenster_s = g.lauschen.fenster_s;
    if (pruefe(proben, vorab).lage == LAGE_STILL) fremd = spitzen_sammeln(g.fremd_device, g.lauschen);
  }
  Pruefung p;
  p.geraet_da = da;
  p.fremd_proben = fremd;
  p.fenster_s = g.lauschen.fenster_s;
  p.geraet = g.geraet;
  return pruefe(proben, p);
}

std::jthread pruefe_im_faden(std::function<void(const Tonbefund&)> fertig, std::optional<int> device,
                             GeraetPruefung g) {
  return std::jthread([fertig = std::move(fertig), device, g = std::move(g)] {
    pthread_setname_np(pthread_self(), "tonpruefung");
    std::optional<Tonbefund> befund;
    try {
      befund = pruefe_geraet(device, g);
    } catch (...) {
      try {
        Pruefung weg;
        weg.geraet_da = false;
        befund = pruefe(std::nullopt, weg);
      } catch (...) {
        return;  // not even the fallback record could be built
      }
    }
    try {
      fertig(*befund);
    } catch (...) {
    }
  });
}

std::string urteil_aus_lage(const std::optional<std::string>& lage) {
  const auto it = lage ? TEXTE().find(*lage) : TEXTE().end();
  return it == TEXTE().end() ? std::string() : it->second.urteil;
}

std::string meldung(const std::string& lage) {
  const auto it = TEXTE().find(lage);
  if (it == TEXTE().end()) return {};
  std::function<std::optional<std::string>(const std::string&)> t;
  {
    std::lock_guard l(wiring_lock);
    t = uebersetzung;
  }
  try {
    if (t) {
      if (auto text = t(it->second.schluessel); text && !text->empty()) return *text;
    }
  } catch (...) {
  }
  return it->second.text_de;  // a German sentence is always better than an empty one
}

void setze_schwellen_quelle(std::function<double()> quelle) {
  std::lock_guard l(wiring_lock);
  schwellen_quelle = std::move(quelle);
}

void setze_uebersetzung(std::function<std::optional<std::string>(const std::string&)> t) {
  std::lock_guard l(wiring_lock);
  uebersetzung = std::move(t);
}

}  // namespace quorvel::audio_pruefung
