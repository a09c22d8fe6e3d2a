#include "chat/ziziru_diktat_quelle.h"

#include <QMetaMethod>

#include <chrono>

#include "core/logging.h"
#include "core/text/utf8_text.h"
#include "dictation/audio/audio_null.h"
#include "dictation/audio/audio_wahl.h"
#include "dictation/audio/geraete_suche.h"
#include "dictation/guards/speech_guard/filter.h"
#include "dictation/guards/speech_guard/stille.h"
#include "dictation/guards/speech_guard/tonprobe.h"
#include "dictation/guards/ton.h"
#include "platform/backend.h"

namespace quorvel::ziziru_diktat_quelle {
namespace {

using Json = nlohmann::ordered_json;

template <class F>
void ohne_fehler(F&& f) noexcept {
  try {
    f();
  } catch (...) {
  }
}

}  // namespace

Json NurLesen::get(const std::string& key, const Json& vorgabe) const {
  Json wert = original_.get(key, vorgabe);
  // The model stage belongs to the key dictation: its time budget and its
  // language-model server are that dictation's.
  if (key == "cleanup" && wert.is_object()) wert["modellstufe_bestaetigt"] = false;
  return wert;
}

std::error_code NurLesen::save() { return std::make_error_code(std::errc::read_only_file_system); }

bool still(const audio::AudioRecorder& rec, std::span<const float> ton) noexcept {
  if (ton.empty()) return true;
  const double spitze = rec.sample_spitze.load();
  if (audio_null::ist_nullaufnahme(ton, spitze)) return true;
  try {
    return speech_guard::is_probably_silence(spitze);
  } catch (...) {
    return false;
  }
}

void schliesse(audio::AudioRecorder& rec) noexcept {
  ohne_fehler([&] { rec.schliessen(); });
}

ZiziruDiktatQuelle::ZiziruDiktatQuelle(std::shared_ptr<Steuerung> controller, Erkennung erkenne, Optionen optionen)
    : c_(std::move(controller)), erkenne_(std::move(erkenne)), o_(std::move(optionen)) {
  if (!c_ || !erkenne_) throw std::invalid_argument("chat dictation source without controller or recognition");
}

ZiziruDiktatQuelle::~ZiziruDiktatQuelle() { beenden(); }

void ZiziruDiktatQuelle::beenden() noexcept {
  abbrechen();
  std::vector<Lauf> faeden;
  {
    std::lock_guard l(faeden_lock_);
    faeden.swap(faeden_);
  }
  faeden.clear();
}

bool ZiziruDiktatQuelle::fremd_aktiv() const {
  const Steuerung& c = *c_;
  return c.recorder_da() || c.busy() || c.asr_starting() || c.diktat_schliesst() || c.discord_pending();
}

std::string ZiziruDiktatQuelle::lage() const {
  try {
    return _lage();
  } catch (...) {
    return "nicht_bereit";
  }
}

std::string ZiziruDiktatQuelle::_lage() const {
  if (fremd_aktiv()) return "belegt";
  const Steuerung& c = *c_;
  if (!c.ui_ready() || c.paused() || c.asr_transition() || c.live_restart_pending() ||
      c.account_transition_in_progress() || c.logout_in_progress()) {
    return "nicht_bereit";
  }
  if (const auto phase = c.update_phase(); phase && (*phase == "install" || *phase == "restart")) {
    return "nicht_bereit";
  }
  if (_discord_schutz()) return "nicht_bereit";
  if (!c._modell_bereit()) return "nicht_bereit";
  return "";
}

// Whoever switched the Discord protection on must never speak unprotected
// into a call, and the chat window cannot mute Discord without touching the
// key dictation's run: it does not record at all while the protection is on.
bool ZiziruDiktatQuelle::_discord_schutz() const {
  const Steuerung& c = *c_;
  return c.config().get("discord_automute", false) == Json(true) || c.discord_armed() || c.discord_setup_busy();
}

void ZiziruDiktatQuelle::starte() {
  {
    std::lock_guard l(sperre_);
    if (rec_) return;
  }
  if (fremd_aktiv()) throw DiktatFehler("belegt");
  auto rec = _oeffne();
  {
    std::lock_guard l(sperre_);
    rec_ = std::move(rec);
  }
  _vorladen();
}

// Exactly the chosen microphone: the chat window has no place to announce
// a switch to another one.
std::shared_ptr<audio::AudioRecorder> ZiziruDiktatQuelle::_oeffne() {
  std::vector<audio::Eingabegeraet> geraete;
  try {
    geraete = o_.geraete ? o_.geraete() : audio::list_input_devices();
  } catch (...) {
    geraete.clear();
  }
  std::shared_ptr<audio::AudioRecorder> rec;
  try {
    const auto wahl = audio_wahl::aus_config(c_->config(), audio_wahl::als_json(geraete));
    if (wahl.verloren()) throw DiktatFehler("kein_mikro");
    rec = o_.recorder ? o_.recorder(wahl.nummer) : std::make_shared<audio::AudioRecorder>(wahl.nummer);
    if (!rec) throw DiktatFehler("kein_mikro");
    rec->erwarteter_name = wahl.name;
  } catch (const DiktatFehler&) {
    throw;
  } catch (...) {
    throw DiktatFehler("kein_mikro");
  }
  try {
    rec->start();
  } catch (...) {
    schliesse(*rec);
    throw DiktatFehler("kein_mikro");
  }
  return rec;
}

// The engine unloaded while idle is fetched while the user still speaks, but
// only when nobody holds the lock: whoever holds it loads by itself.
void ZiziruDiktatQuelle::_vorladen() noexcept {
  std::shared_ptr<recogniser::Recogniser> engine;
  try {
    engine = c_->engine();
    if (!engine || engine->loaded()) return;
  } catch (...) {
    return;
  }
  ohne_fehler([&] {
    im_hintergrund([c = c_, engine] {
      ohne_fehler([&] {
        if (auto halter = c->nachrang()) engine->ensure_loaded();
      });
    });
  });
}

double ZiziruDiktatQuelle::pegel() const {
  std::shared_ptr<audio::AudioRecorder> rec;
  {
    std::lock_guard l(sperre_);
    rec = rec_;
  }
  if (!rec) return 0.0;
  if (!rec->stream_aktiv()) throw DiktatFehler("kein_mikro");
  return rec->pegel_fuer_anzeige(speech_guard::stille_schwelle());
}

void ZiziruDiktatQuelle::stoppe(Rueckruf fertig, Rueckruf fehler) {
  std::shared_ptr<audio::AudioRecorder> rec;
  auto abbruch = std::make_shared<Abbruch>();
  {
    std::lock_guard l(sperre_);
    rec = std::move(rec_);
    abbruch_ = abbruch;
  }
  if (!rec) {
    fehler("abgebrochen");
    return;
  }
  try {
    rec->schliessen();
  } catch (...) {
    fehler("kein_mikro");
    return;
  }
  if (rec->geraet_weg_wahrend_aufnahme.load()) {
    fehler("kein_mikro");
    return;
  }
  im_hintergrund([this, rec = std::move(rec), abbruch = std::move(abbruch), fertig = std::move(fertig),
                  fehler = std::move(fehler)]() mutable {
    _arbeite(std::move(rec), std::move(abbruch), std::move(fertig), std::move(fehler));
  });
}

void ZiziruDiktatQuelle::_arbeite(std::shared_ptr<audio::AudioRecorder> rec, std::shared_ptr<Abbruch> abbruch,
                                  Rueckruf fertig, Rueckruf fehler) {
  std::string text;
  try {
    text = _erkenne_text(*rec, *abbruch);
  } catch (const Abgebrochen&) {
    return;
  } catch (...) {
    if (!abbruch->gesetzt()) fehler("erkennung");
    return;
  }
  if (!abbruch->gesetzt()) fertig(text);
}

std::shared_ptr<void> ZiziruDiktatQuelle::_nimm(Steuerung& c, Abbruch& abbruch) {
  for (;;) {
    if (abbruch.gesetzt()) throw Abgebrochen();
    if (auto halter = c.nachrang()) return halter;
    abbruch.warten(WARTE_S, *platform::clock());
  }
}

std::string ZiziruDiktatQuelle::_erkenne_text(audio::AudioRecorder& rec, Abbruch& abbruch) {
  const std::vector<float> ton = rec.hole_alles(true).ton;
  // Out of silence the model makes ghost text.
  if (still(rec, ton)) return "";
  Schatten schatten(*c_);
  Erkannt roh;
  {
    auto halter = _nimm(*c_, abbruch);
    if (abbruch.gesetzt()) throw Abgebrochen();
    auto engine = schatten.engine();
    if (!engine) throw std::runtime_error("no recognition engine");
    engine->ensure_loaded();
    const Json sprache_cfg = c_->config().get("language", "auto");
    const std::string sprache = sprache_cfg.is_string() ? sprache_cfg.get<std::string>() : "auto";
    const std::string prompt = dictionary::initial_prompt(&c_->dict_data(), sprache, {});
    roh = erkenne_(schatten, ton, sprache, prompt.empty() ? std::nullopt : std::optional(prompt), true);
  }
  if (abbruch.gesetzt()) throw Abgebrochen();
  std::string text = std::move(roh.text);
  if (o_.entschleifen) text = o_.entschleifen(text);
  const auto probe = speech_guard::tonprobe(ton::Ton(std::span<const float>(ton)));
  text = speech_guard::filter_output(
      text, roh.sprache,
      {.stille_am_ende = probe && probe->endet_in_stille, .probe = probe, .segmente = roh.segmente});
  if (!text::strip_utf8(text).empty() && o_.pipeline) text = o_.pipeline(schatten, text, roh.sprache.value_or(""));
  return std::string(text::strip_utf8(text));
}

void ZiziruDiktatQuelle::abbrechen() noexcept {
  std::shared_ptr<audio::AudioRecorder> rec;
  std::shared_ptr<Abbruch> abbruch;
  {
    std::lock_guard l(sperre_);
    rec = std::move(rec_);
    abbruch = abbruch_;
  }
  if (abbruch) abbruch->setzen();
  if (rec) schliesse(*rec);
}

void ZiziruDiktatQuelle::zugestellt(long long woerter) { c_->_ziziru_diktat_zugestellt(woerter); }

void ZiziruDiktatQuelle::im_hintergrund(std::function<void()> ziel) {
  if (o_.faden) {
    o_.faden(std::move(ziel));
    return;
  }
  auto fertig = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard l(faeden_lock_);
  // Threads that ended are joined here, so a long session keeps few.
  std::erase_if(faeden_, [](const Lauf& lauf) { return lauf.fertig->load(); });
  faeden_.push_back({fertig, std::jthread([ziel = std::move(ziel), fertig] {
                       // A callback that raises ends its worker, never the program.
                       try {
                         ziel();
                       } catch (...) {
                         logging::get("ziziru_diktat").warning("[ziziru_diktat] worker ended by a failure");
                       }
                       fertig->store(true);
                     })});
}

std::shared_ptr<ZiziruDiktatQuelle> anschliessen(QObject* ziziru_app, std::shared_ptr<Steuerung> controller,
                                                 Erkennung erkenne, Entschleifen entschleifen, Pipeline pipeline) {
  QObject* diktat = ziziru_app ? ziziru_app->property("diktat").value<QObject*>() : nullptr;
  if (!diktat) return nullptr;
  const QMetaObject& meta = *diktat->metaObject();
  const int index = meta.indexOfMethod(QMetaObject::normalizedSignature(ui_qml::ziziru_diktat::SETZE_QUELLE));
  if (index < 0) return nullptr;
  auto quelle = std::make_shared<ZiziruDiktatQuelle>(
      std::move(controller), std::move(erkenne),
      Optionen{.entschleifen = std::move(entschleifen), .pipeline = std::move(pipeline), .recorder = {},
               .geraete = {}, .faden = {}});
  ui_qml::ziziru_diktat::QuellePtr gegeben = quelle;
  if (!meta.method(index).invoke(diktat, Qt::DirectConnection, Q_ARG(ui_qml::ziziru_diktat::QuellePtr, gegeben))) {
    throw std::runtime_error("chat microphone bridge refused its source");
  }
  return quelle;
}

}  // namespace quorvel::ziziru_diktat_quelle
