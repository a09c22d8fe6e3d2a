#include "notes/sprachnotizen/ablage.h"
#include "notes/sprachnotizen/dienst/dienst.h"
#include "notes/sprachnotizen/dienst/server.h"
#include "notes/sprachnotizen/groq/anmeldeinformationen.h"
#include "notes/sprachnotizen/groq/cloud.h"
#include "notes/sprachnotizen/nachholen/laufend.h"
#include "notes/sprachnotizen/nachholen/nachholen.h"
#include "notes/sprachnotizen/protokoll.h"
#include "notes/sprachnotizen/titelgeber.h"
#include "notes/sprachnotizen/toene.h"
#include "platform/audio_device.h"

#include <chrono>
#include <stdexcept>
#include <utility>

namespace quorvel::sprachnotizen::dienst {

namespace {

double steady_s() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

template <class F>
F oder_leer(F f) {
  return f ? std::move(f) : F([](auto&&...) {});
}

// The usage meter asks the server for its process at every sample; a server
// the service has dropped answers nothing.
void server_melden(const std::shared_ptr<Verbrauch>& v, const std::string& schluessel,
                   const std::shared_ptr<Erkenner>& e) {
  if (!v) return;
  if (!e) {
    v->server_melden(schluessel, {});
    return;
  }
  v->server_melden(schluessel, [w = std::weak_ptr<Erkenner>(e)]() -> std::optional<int> {
    const auto s = w.lock();
    return s ? s->pid() : std::nullopt;
  });
}

}  // namespace

std::shared_ptr<SprachnotizDienst> SprachnotizDienst::bauen(Optionen o, Bausteine b) {
  auto wache_bauen = std::move(b.wache);
  std::shared_ptr<SprachnotizDienst> d(new SprachnotizDienst(std::move(o), std::move(b)));
  // Started last, so no change report can reach a half-built service.
  if (wache_bauen && d->einstellungen()->ordner_beobachten) {
    d->wache_ = wache_bauen(d->ordner_, [roh = d.get()] { roh->von_aussen_geaendert(); });
    if (d->wache_) d->wache_->starten();
  }
  return d;
}

SprachnotizDienst::SprachnotizDienst(Optionen o, Bausteine b)
    : ordner_(o.ordner ? *o.ordner : standard_ordner()),
      daten_(o.daten ? *o.daten : standard_daten()),
      unverarbeitet_(daten_ / "unverarbeitet"),
      einstellungen_(o.einstellungen ? std::move(o.einstellungen) : std::make_shared<const Einstellungen>()),
      umg_(o.umgebung ? std::move(*o.umgebung) : Umgebung{}),
      bei_aenderung_(oder_leer(std::move(o.bei_aenderung))),
      bei_meldung_(oder_leer(std::move(o.bei_meldung))),
      bei_mikrofon_gelernt_(oder_leer(std::move(o.bei_mikrofon_gelernt))),
      uhr_(o.uhr ? std::move(o.uhr) : std::function<double()>(steady_s)),
      ablage_(std::move(b.ablage)),
      pfade_suchen_(std::move(b.pfade)),
      melder_(oder_leer(std::move(o.bei_zustand))),
      phase_(hoeren::LAUSCHT),
      hintergrund_([this](const std::string& name, const std::string&) {
        // The reason may name files; the job's name says enough.
        protokoll_->schreiben("[sprachnotizen] Hintergrundarbeit abgebrochen: " + name);
      }) {
  if (!ablage_) throw std::invalid_argument("Keine Notizablage");
  const bool echt = echter_betrieb(umg_);
  if (umg_.schluessel) {
    schluessel_ = umg_.schluessel;
  } else if (echt) {
    schluessel_ = std::make_shared<groq::AnmeldeinformationenSpeicher>();
  } else {
    schluessel_ = std::make_shared<groq::SpeicherAttrappe>();
  }
  titelgeber_ = umg_.titelgeber ? umg_.titelgeber : titelgeber_bauen();
  protokoll_ = std::make_shared<protokoll::Protokoll>(daten_);
  if (b.verbrauch) {
    VerbrauchAuftrag auftrag{daten_, {}, {}};
    if (auto q = umg_.extra.find("verbrauch_quelle"); q != umg_.extra.end()) auftrag.quelle = q->second;
    // Away from real operation no real AI server is asked what it loaded.
    if (umg_.quelle) auftrag.modelle = [](const std::string&) { return std::optional<std::vector<std::string>>{}; };
    verbrauch_ = b.verbrauch(auftrag);
  }
  if (umg_.wiedergabe) {
    wiedergabe_ = umg_.wiedergabe;
  } else if (echt) {
    wiedergabe_ = std::make_shared<toene::GeraeteWiedergabe>(platform::audio::portaudio_system());
  } else {
    wiedergabe_ = std::make_shared<toene::PufferWiedergabe>();
  }
  glocken_ = std::make_unique<toene::Glockenspiel>();
  aufraeumen();
}

SprachnotizDienst::~SprachnotizDienst() {
  if (wache_) wache_->stoppen();
}

void SprachnotizDienst::aufraeumen() {
  nachholen::laufende_retten(unverarbeitet_);
  constexpr double alter_s = AUFBEWAHREN_TAGE * 86400.0;
  nachholen::aufraeumen(unverarbeitet_ / "nicht-verstanden", alter_s);
  nachholen::aufraeumen(unverarbeitet_ / "erledigt", alter_s);
}

double SprachnotizDienst::jetzt() const { return uhr_(); }

std::shared_ptr<const Einstellungen> SprachnotizDienst::einstellungen() const {
  std::lock_guard halten(lock_);
  return einstellungen_;
}

std::optional<std::string> SprachnotizDienst::letzte_stufe() const {
  std::lock_guard halten(lock_);
  return letzte_stufe_;
}

std::shared_ptr<titelgeber::Titelgeber> SprachnotizDienst::titelgeber() const {
  std::lock_guard halten(lock_);
  return titelgeber_;
}

groq::GeheimnisPtr SprachnotizDienst::geheimnis() {
  try {
    return schluessel_->lesen();
  } catch (const std::exception&) {
    return nullptr;
  }
}

bool SprachnotizDienst::schluessel_vorhanden() { return geheimnis() != nullptr; }

std::shared_ptr<titelgeber::Titelgeber> SprachnotizDienst::titelgeber_bauen() {
  const auto e = einstellungen_;
  const std::string basis = umg_.groq_basis.empty() ? std::string(groq::GROQ_BASIS) : umg_.groq_basis;
  if (e->titel_ki == "Groq") {
    auto g = geheimnis();
    if (!g) return std::make_shared<titelgeber::OhneKi>();
    return std::make_shared<groq::GroqTitelgeber>(basis, e->groq_titel_modell, std::move(g));
  }
  const std::string adresse = titel_basis(e->titel_adresse);
  if (!lokale_adresse(adresse)) return std::make_shared<titelgeber::OhneKi>();
  const std::string modell = e->titel_modell.empty() ? std::string(titelgeber::OLLAMA_MODELL) : e->titel_modell;
  if (verbrauch_) verbrauch_->titel_einstellen(adresse, modell);
  return std::make_shared<titelgeber::OllamaTitelgeber>(adresse, modell);
}

std::shared_ptr<erkennung::Transkribierer> SprachnotizDienst::groq() {
  const auto e = einstellungen();
  if (e->erkennung != "Groq") return nullptr;
  auto g = geheimnis();
  if (!g) return nullptr;
  const std::string basis = umg_.groq_basis.empty() ? std::string(groq::GROQ_BASIS) : umg_.groq_basis;
  return std::make_shared<groq::GroqErkennung>(basis, e->groq_erkennung_modell, std::move(g));
}

std::shared_ptr<Erkenner> SprachnotizDienst::eigener_server(bool ist_haupt) {
  const auto p = pfade_holen();
  const auto& modell = ist_haupt ? p.haupt : p.weck;
  if (!p.exe || !modell) return nullptr;
  erkennung::ServerOptionen o;
  o.name = ist_haupt ? "haupt" : "weck";
  o.protokoll = daten_ / (ist_haupt ? "whisper-haupt.log" : "whisper-weck.log");
  o.sprache = einstellungen()->sprache;
  return std::make_shared<ServerErkenner>(std::make_unique<erkennung::WhisperServer>(*p.exe, *modell, o));
}

std::shared_ptr<Erkenner> SprachnotizDienst::haupt() {
  {
    std::lock_guard halten(lock_);
    if (haupt_gebaut_) return haupt_obj_;
  }
  // Built outside the lock: finding the files reads the disk.
  auto neu = umg_.haupt ? umg_.haupt() : eigener_server(true);
  std::shared_ptr<Erkenner> obj;
  bool jetzt_gebaut = false;
  {
    std::lock_guard halten(lock_);
    if (!haupt_gebaut_) {
      haupt_obj_ = std::move(neu);
      haupt_gebaut_ = true;
      jetzt_gebaut = true;
    }
    obj = haupt_obj_;
  }
  if (jetzt_gebaut) server_melden(verbrauch_, "haupt", obj);
  return obj;
}

std::shared_ptr<Erkenner> SprachnotizDienst::weck() {
  {
    std::lock_guard halten(lock_);
    if (weck_gebaut_) return weck_kaputt_ ? nullptr : weck_obj_;
  }
  auto neu = umg_.weck ? umg_.weck() : eigener_server(false);
  std::shared_ptr<Erkenner> obj;
  bool jetzt_gebaut = false;
  bool kaputt = false;
  {
    std::lock_guard halten(lock_);
    if (!weck_gebaut_) {
      weck_obj_ = std::move(neu);
      weck_gebaut_ = true;
      jetzt_gebaut = true;
    }
    obj = weck_obj_;
    kaputt = weck_kaputt_;
  }
  if (jetzt_gebaut) server_melden(verbrauch_, "weck", obj);
  // A broken small model is withheld: the main model listens instead.
  return kaputt ? nullptr : obj;
}

Weg SprachnotizDienst::weg() {
  return Weg(Weg::Quellen{[this] { return groq(); }, [this] { return haupt(); }, [this] { return weck(); }});
}

std::vector<std::string> SprachnotizDienst::ausgabegeraete() {
  try {
    auto system = platform::audio::portaudio_system();
    if (!system) return {};
    return toene::ausgabegeraete(*system);
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace quorvel::sprachnotizen::dienst
