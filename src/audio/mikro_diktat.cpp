#include "audio/mikro_diktat.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "audio/mikro_fluestern.h"
#include "audio/mikro_mass.h"
#include "audio/mikro_profil.h"
#include "audio/mikro_tor.h"
#include "core/json_lose.h"
#include "core/perzentil.h"
#include "dictation/audio/audio_recorder.h"
#include "dictation/guards/einmessung.h"

namespace quorvel::mikro_diktat {

using Json = nlohmann::ordered_json;

const StandPtr WERK = std::make_shared<const Stand>();

namespace {

std::atomic<StandPtr> g_stand{WERK};
std::mutex g_letztes_sperre;
std::optional<Letztes> g_letztes;

Json eintrag_von(const config::Quelle& cfg, const std::string& geraet) {
  try {
    std::optional<Json> e = einmessung::eintrag(cfg, geraet);
    if (e && e->is_object()) return *e;
  } catch (...) {
  }
  return Json::object();
}

double feld(const Json& e, const char* name) {
  const auto it = e.find(name);
  if (it == e.end() || !json_lose::wahr(*it)) return 0.0;
  return json_lose::als_zahl(*it).value_or(0.0);
}

int db_bei_messung(const Json& e) {
  const auto it = e.find("laut_db");
  if (it == e.end()) return 0;
  const std::optional<long long> g = json_lose::als_ganz(*it);
  if (!g || *g < -1000 || *g > 1000) return 0;
  return static_cast<int>(*g);
}

double rauschboden(const Json& e, int db_jetzt) {
  double raum = feld(e, "raum_probe");
  if (raum == 0.0) raum = feld(e, "raum");
  if (!std::isfinite(raum) || raum <= 0.0) return 0.0;
  return mikro_profil::schwelle_umgerechnet(raum, db_bei_messung(e), db_jetzt);
}

double zur_messung(const Stand& st) {
  if (st.db_messung == st.lautstaerke_db) return 1.0;
  return mikro_mass::amplitude(static_cast<double>(st.db_messung - st.lautstaerke_db));
}

Letztes zahlen(std::span<const float> ton, int sr) {
  Letztes z;
  z.stimme_db = z.rauschen_db = z.spitze_db = mikro_mass::DB_BODEN;
  const std::vector<float> spitzen = mikro_tor::fensterspitzen(ton, sr);
  if (spitzen.empty()) return z;
  std::vector<double> w;
  for (float s : spitzen) w.push_back(std::isfinite(s) ? s : 0.0);
  std::sort(w.begin(), w.end());
  const double rauschen = zahl::perzentil_sortiert(w, 10.0);
  std::vector<double> laut;
  const double grenze = std::max(0.002, rauschen * 4.0);
  for (double x : w)
    if (x >= grenze) laut.push_back(x);
  const double stimme = laut.empty() ? 0.0 : zahl::perzentil_sortiert(laut, 90.0);
  z.stimme_db = mikro_mass::db(stimme);
  z.rauschen_db = mikro_mass::db(rauschen);
  z.spitze_db = mikro_mass::db(w.back());
  return z;
}

}  // namespace

StandPtr lies(const config::Quelle& cfg, const std::string& name) {
  Stand st;
  st.geraet = name;
  try {
    st.lautstaerke_db = mikro_profil::lautstaerke_db(cfg, name);
  } catch (...) {
    st.lautstaerke_db = 0;
  }
  st.faktor = st.lautstaerke_db == 0 ? 1.0 : mikro_mass::amplitude(static_cast<double>(st.lautstaerke_db));
  try {
    st.fluestern = json_lose::wahr(cfg.get(K_FLUESTERN, false));
  } catch (...) {
    st.fluestern = false;
  }
  const Json e = eintrag_von(cfg, name);
  bool eigene = !e.empty() && e.contains("auto") && !json_lose::wahr(e["auto"]);
  double marke = feld(e, "hand");
  if (!std::isfinite(marke) || marke <= 0.0) {
    eigene = false;
    marke = 0.0;
  } else {
    marke = std::clamp(marke, einmessung::SCHWELLE_MIN, einmessung::SCHWELLE_MAX);
  }
  st.eigene_marke = eigene;
  st.marke = eigene ? marke : 0.0;
  st.rauschboden = rauschboden(e, st.lautstaerke_db);
  st.db_messung = db_bei_messung(e);
  return std::make_shared<const Stand>(std::move(st));
}

std::optional<double> schwelle(const config::Quelle& cfg, const std::string& geraet, const StandPtr& st_in) {
  const StandPtr st = st_in ? st_in : stand();
  const std::optional<double> wert = einmessung::schwelle_fuer(cfg, geraet);
  if (!wert || st->eigene_marke) return wert;
  const int bei = db_bei_messung(eintrag_von(cfg, geraet));
  if (bei == st->lautstaerke_db) return wert;
  const double neu = mikro_profil::schwelle_umgerechnet(*wert, bei, st->lautstaerke_db);
  return std::clamp(neu, einmessung::SCHWELLE_MIN, einmessung::SCHWELLE_MAX);
}

audio::Ton anheben(const audio::Ton& ton, const StandPtr& st_in) {
  const StandPtr st = st_in ? st_in : stand();
  if (st->faktor == 1.0 || !ton || ton->empty()) return ton;
  double spitze = 0.0;
  for (float x : *ton) {
    const double a = std::fabs(static_cast<double>(x));
    if (std::isnan(a)) return ton;
    spitze = std::max(spitze, a);
  }
  if (!std::isfinite(spitze) || spitze <= 0.0) return ton;
  double f = st->faktor;
  if (!std::isfinite(f)) return ton;
  if (spitze * f > CLIP_GRENZE) f = CLIP_GRENZE / spitze;
  if (f <= 1.0) return ton;
  const float f32 = static_cast<float>(f);
  auto aus = std::make_shared<std::vector<float>>(ton->size());
  for (std::size_t i = 0; i < ton->size(); ++i) (*aus)[i] = (*ton)[i] * f32;
  return aus;
}

audio::VorstufeErgebnis vorstufe(const audio::Ton& audio, const audio::PegelGrenzen& grenzen) {
  const StandPtr st = stand();
  audio::VorstufeErgebnis aus{anheben(audio, st), grenzen};
  if (st->eigene_marke && st->marke > 0.0) aus.audio = mikro_tor::anwenden(aus.audio, st->marke, mikro_tor::SR);
  if (st->fluestern) {
    const auto g = mikro_fluestern::grenzen(true, st->rauschboden);
    aus.grenzen.max_verstaerkung = g->max_verstaerkung;
    aus.grenzen.min_bezug = g->min_bezug;
  } else if (st->faktor != 1.0) {
    aus.grenzen.min_bezug = grenzen.min_bezug * st->faktor;
  }
  return aus;
}

void setze_stand(StandPtr st) {
  if (!st) st = WERK;
  const bool werk = st->werk();
  const double faktor = st->faktor;
  g_stand.store(std::move(st));
  try {
    if (werk)
      audio::setze_vorstufe({});
    else
      audio::setze_vorstufe([](const audio::Ton& ton, const audio::PegelGrenzen& g) {
        return std::optional<audio::VorstufeErgebnis>(vorstufe(ton, g));
      });
    audio::setze_pegel_faktor(faktor);
  } catch (...) {
  }
}

StandPtr stand() { return g_stand.load(); }

std::optional<double> aufnahme_beginnt(const config::Quelle& cfg, const std::string& geraet) noexcept {
  StandPtr st;
  try {
    st = lies(cfg, geraet);
  } catch (...) {
    st = WERK;
  }
  setze_stand(st);
  try {
    return schwelle(cfg, geraet, st);
  } catch (...) {
  }
  try {
    return einmessung::schwelle_fuer(cfg, geraet);
  } catch (...) {
    return std::nullopt;
  }
}

speech_guard::Stimmurteil stimme_urteil(std::span<const float> samples, int samplerate, double schwelle_wert,
                                        erkenner::Erkenner* erkenner) {
  const StandPtr st = stand();
  const int sr = samplerate > 0 ? samplerate : 16000;
  const auto merke = [&](std::span<const float> ton, const speech_guard::Stimmurteil& u) {
    try {
      Letztes z = zahlen(ton, sr);
      z.regel = u.regel;
      z.stimme = u.stimme;
      z.stand = st;
      const std::lock_guard<std::mutex> sperre(g_letztes_sperre);
      g_letztes = std::move(z);
    } catch (...) {
      const std::lock_guard<std::mutex> sperre(g_letztes_sperre);
      g_letztes.reset();
    }
  };
  if (st->werk()) {
    speech_guard::Stimmurteil u = speech_guard::stimme_urteil(samples, samplerate, schwelle_wert, erkenner);
    merke(samples, u);
    return u;
  }
  const audio::Ton roh = std::make_shared<const std::vector<float>>(samples.begin(), samples.end());
  const audio::Ton ton = anheben(roh, st);
  speech_guard::Stimmurteil u = speech_guard::stimme_urteil(*ton, samplerate, schwelle_wert, erkenner);
  if (st->eigene_marke && u.stimme && u.regel == "leise_stimme") {
    u.roh_regel = u.regel;
    u.roh_leise_s = u.leise_s;
    u.stimme = false;
    u.regel = REGEL_UNTER_MARKE;
  }
  const bool marke_verwirft = st->eigene_marke && !u.stimme && u.fehler.empty();
  if (marke_verwirft) {
    if (!u.roh_leise_s) u.roh_leise_s = u.leise_s;
    u.roh_stimme_s = u.stimme_s;
    u.stimme_s = 0.0;
    u.leise_s = 0.0;
    u.regel = REGEL_UNTER_MARKE;
  } else if (st->fluestern && !u.stimme && u.fehler.empty()) {
    const mikro_fluestern::Energieurteil e = mikro_fluestern::energie_urteil(*ton, sr, st->rauschboden);
    u.energie_s = e.energie_s;
    u.spreizung = e.spreizung;
    if (e.stimme) {
      u.stimme = true;
      u.regel = REGEL_FLUESTERN;
    }
  }
  merke(*ton, u);
  return u;
}

std::optional<Letztes> letztes() {
  const std::lock_guard<std::mutex> sperre(g_letztes_sperre);
  return g_letztes;
}

void raum_fuettern(raumpegel::RaumPegel& raum, audio::AudioRecorder& rec, double jetzt_s) {
  const StandPtr st = stand();
  // No block since the last call tells nothing about the room: feeding the
  // last block's peak again (or 0.0 before the first) would pull the
  // estimate toward a level nobody measured.
  std::optional<double> leisester;
  try {
    leisester = rec.spitze_min_seit_takt_nehmen();
  } catch (...) {
  }
  if (!leisester || !std::isfinite(*leisester) || *leisester < 0.0) return;
  raum.hinzufuegen(*leisester * zur_messung(*st), jetzt_s);
}

double live_schwelle(double neu) {
  const double f = zur_messung(*stand());
  if (f == 1.0) return neu;
  return std::clamp(neu / f, einmessung::SCHWELLE_MIN, einmessung::SCHWELLE_MAX);
}

}  // namespace quorvel::mikro_diktat
