#include "files/abschrift_weiter/dienst/dienst.h"

#include "core/logging.h"
#include "core/path_key.h"
#include "core/text/chars.h"
#include "core/text/utf.h"
#include "files/abschrift_weiter/daza/daza.h"
#include "files/abschrift_weiter/dienst/job.h"
#include "files/abschrift_weiter/speicher.h"
#include "files/abschrift_weiter/sprachen.h"
#include "sessions/sitzung_ki/sitzung_ki.h"

#include <pthread.h>

#include <algorithm>

namespace quorvel::abschrift_weiter::dienst {

using sitzung_ki::KiAbgebrochen;
using sitzung_ki::KiFehler;

logging::Channel& kanal() { return logging::get("abschrift_weiter.dienst"); }

std::string als_text(const Json& w) {
  if (w.is_string()) return w.get<std::string>();
  if (w.is_null()) return {};
  return w.dump();
}

std::string klein_getrimmt(const Json& w) {
  return text::to_utf8(text::lower(text::strip(text::from_utf8(als_text(w)))));
}

const Json& option(const Json& optionen, const char* name) {
  static const Json nichts;
  if (!optionen.is_object()) return nichts;
  auto it = optionen.find(name);
  return it == optionen.end() ? nichts : *it;
}

bool braucht_ki(const std::string& art, const Json& optionen) {
  if (art == "sauber") {
    const Json& s = option(optionen, "stufe");
    return s.is_string() && s.get<std::string>() == "gruendlich";
  }
  return art == "kurzfassung" || art == "aufgaben" || art == "uebersetzt" || art == "antwort" || art == "kapitel";
}

std::string norm(const fs::path& ordner) { return path_key::form(ordner); }

// The inputs every AI kind shares, from one computation's call.
daza::KiEingabe ki_eingabe(const KernAufruf& a, const Json& sprache) {
  daza::KiEingabe e;
  e.dauer_s = a.dauer_s;
  e.sprache = sprache;
  e.frage = a.frage;
  e.namen = a.namen;
  e.stueck_zeichen = a.stueck_zeichen;
  e.fortschritt = a.fortschritt;
  e.abbruch = a.abbruch;
  e.beschriftung = a.beschriftung;
  return e;
}

Kern standard_kern() {
  Kern k;
  k.kurzfassung = [](const KernAufruf& a) { return daza::kurzfassung(Json(a.saetze), ki_eingabe(a, a.sprache)).als_dict(); };
  k.aufgaben = [](const KernAufruf& a) {
    Json liste = Json::array();
    for (const auto& x : daza::aufgaben(Json(a.saetze), ki_eingabe(a, a.sprache))) liste.push_back(x.als_dict());
    return Json{{"aufgaben", liste}};
  };
  k.antworte = [](const KernAufruf& a) {
    const std::string ton = als_text(option(a.optionen, "ton"));
    return daza::antworte(Json(a.saetze), ki_eingabe(a, a.sprache), ton.empty() ? "freundlich" : ton).als_dict();
  };
  k.kapitel = [](const KernAufruf& a) { return daza::kapitel(Json(a.saetze), ki_eingabe(a, a.sprache)).als_dict(); };
  k.lokal_moeglich = [](LokalUebersetzer& u, const std::string& von, const std::string& nach) {
    try {
      return u.vorhanden(von, nach);
    } catch (...) {
      return false;
    }
  };
  k.stueck_zeichen_aus_kontext = [](long long kontext) {
    return static_cast<long long>(sitzung_ki::stueck_zeichen_aus_kontext(kontext));
  };
  k.schaetze_sprache = [](const std::vector<Json>& s) { return daza::schaetze_sprache(s); };
  k.uebersetze = [](const KernAufruf& a) {
    daza::UebersetzeOptionen o;
    o.von = a.von;
    o.uebersetzer = a.uebersetzer.get();
    o.mit_ki = static_cast<bool>(a.frage);
    o.fortschritt = a.fortschritt;
    o.abbruch = a.abbruch;
    return daza::uebersetze(Json(a.saetze), a.nach, o, ki_eingabe(a, a.sprache)).als_dict();
  };
  k.saeubere = [](const KernAufruf& a) {
    daza::SauberOptionen o;
    const Json& stufe = option(a.optionen, "stufe");
    o.stufe = stufe.is_string() && !stufe.get<std::string>().empty() ? stufe.get<std::string>() : "schnell";
    const Json& sprache = option(a.optionen, "sprache");
    o.sprache = sprache.is_string() && !sprache.get<std::string>().empty() ? sprache
                                                                            : Json(daza::schaetze_sprache(a.saetze));
    o.mit_ki = static_cast<bool>(a.frage);
    return daza::saeubere(Json(a.saetze), o, ki_eingabe(a, a.sprache)).als_dict();
  };
  return k;
}

std::shared_ptr<Dienst> Dienst::neu(DienstOptionen optionen) {
  return std::shared_ptr<Dienst>(new Dienst(std::move(optionen)));
}

Dienst::Dienst(DienstOptionen optionen) : o_(std::move(optionen)) {}

Dienst::~Dienst() {
  std::vector<std::pair<std::jthread, std::shared_ptr<std::atomic<bool>>>> faeden;
  {
    std::lock_guard l(faeden_m_);
    faeden.swap(faeden_);
  }
  for (auto& [t, fertig] : faeden) {
    // The last owner may be a worker that just ended; it cannot wait for itself.
    if (t.get_id() == std::this_thread::get_id()) {
      t.detach();
    } else if (t.joinable()) {
      t.join();
    }
  }
}

void Dienst::beenden(std::chrono::milliseconds grenze) {
  {
    std::lock_guard l(platz_m_);
    ende_ = true;
  }
  platz_cv_.notify_all();
  std::vector<std::shared_ptr<Job>> alle;
  {
    std::lock_guard l(schloss_);
    for (auto& [k, j] : jobs_) alle.push_back(j);
    jobs_.clear();
  }
  for (auto& j : alle) {
    j->abbruch->set();
    if (j->stand) j->stand->abbrechen();
  }
  std::unique_lock l(faeden_m_);
  faeden_cv_.wait_for(l, grenze, [this] { return aktiv_ == 0; });
}

void Dienst::melde(const std::string& was, const std::string& ordner, const std::string& art,
                   const std::string& variante, const Json& wert) const {
  if (ende_ || !o_.ereignis) return;
  try {
    o_.ereignis(was, ordner, art, variante, wert);
  } catch (...) {
    kanal().debug("weiter: Ereignis-Rueckruf warf eine Ausnahme");
  }
}

Json Dienst::bez() const {
  Json b = o_.bez ? o_.bez() : Json::object();
  return b.is_object() ? b : Json::object();
}

std::optional<fs::path> Dienst::ersatz() const {
  if (!o_.ersatz_ordner) return std::nullopt;
  auto p = o_.ersatz_ordner();
  if (!p || p->empty()) return std::nullopt;
  return p;
}

std::string Dienst::sprache() const {
  std::string s = o_.sprache ? o_.sprache() : "";
  if (s.empty()) s = "de";
  const std::string code = daza::code_von(s);
  return sprachcode_bekannt(code) ? code : "en";
}

Json Dienst::ki_info() const {
  std::shared_ptr<const KiZugang> z;
  try {
    z = o_.ki ? o_.ki() : nullptr;
  } catch (...) {
  }
  if (!z) return {{"bereit", false}, {"art", ""}, {"name", ""}, {"grund", KEINE_KI}};
  return {{"bereit", true}, {"art", z->art}, {"name", z->name}, {"grund", ""}};
}

std::shared_ptr<LokalUebersetzer> Dienst::lokaler_uebersetzer() const {
  try {
    return o_.uebersetzer ? o_.uebersetzer() : nullptr;
  } catch (...) {
    return nullptr;
  }
}

bool Dienst::nimm_platz(const std::function<bool()>& weg) {
  std::unique_lock l(platz_m_);
  while (true) {
    if (ende_) return false;
    if (plaetze_ > 0) {
      --plaetze_;
      return true;
    }
    // A cancel has no wake-up of its own here; look at it a few times a second.
    platz_cv_.wait_for(l, std::chrono::milliseconds(50));
    l.unlock();
    const bool abbrechen = weg();
    l.lock();
    if (abbrechen) return false;
  }
}

void Dienst::gib_platz() {
  {
    std::lock_guard l(platz_m_);
    ++plaetze_;
  }
  platz_cv_.notify_one();
}

Ergebnis Dienst::erzeuge(const std::optional<fs::path>& ordner, const std::string& art, const Json& optionen_roh,
                         const ErzeugeOptionen& o) {
  const Json optionen = optionen_roh.is_object() ? optionen_roh : Json::object();
  if (!speicher::art_ok(art)) throw KiFehler("invalid_input");
  const std::vector<Json> eigene = ordner ? speicher::saetze_der(*ordner) : std::vector<Json>{};
  KernAufruf a;
  a.saetze = o.saetze ? *o.saetze : eigene;
  if (a.saetze.empty()) throw KiFehler("empty_session");
  if (ordner) {
    a.namen = speicher::namen_der(*ordner);
    a.dauer_s = speicher::dauer_der(*ordner);
  }
  a.sprache = sprache();
  const Json b = bez();
  const auto label = [&](const char* k, const char* standard) {
    const Json& w = option(b, k);
    return w.is_string() && !w.get<std::string>().empty() ? w.get<std::string>() : std::string(standard);
  };
  a.beschriftung = {{"du", label("du", "Du")}, {"wort", label("sprecher", "Sprecher")}};
  const auto event = o.event ? o.event : std::make_shared<core::CancelEvent>();
  const auto abbruch = o.abbruch;
  const std::function<bool()> weg = [event, abbruch]() -> bool {
    if (event->is_set()) return true;
    if (!abbruch) return false;
    try {
      if (!abbruch()) return false;
      event->set();
      return true;
    } catch (...) {
      return false;
    }
  };
  a.stueck_zeichen = o_.stueck_zeichen && *o_.stueck_zeichen != 0 ? *o_.stueck_zeichen : STUECK_ZEICHEN;
  bool lokal = false;
  if (art == "uebersetzt") {
    a.uebersetzer = o_.uebersetzer ? o_.uebersetzer() : nullptr;
    a.nach = klein_getrimmt(option(optionen, "sprache"));
    a.von = klein_getrimmt(option(optionen, "von"));
    if (a.von.empty() && o_.kern.schaetze_sprache) a.von = o_.kern.schaetze_sprache(a.saetze);
    const auto de_en = [](const std::string& c) { return c == "de" || c == "en"; };
    lokal = a.uebersetzer && de_en(a.von) && de_en(a.nach) && o_.kern.lokal_moeglich &&
            o_.kern.lokal_moeglich(*a.uebersetzer, a.von, a.nach);
    if (!lokal) a.uebersetzer = nullptr;
  }
  if (braucht_ki(art, optionen) && !lokal) {
    std::shared_ptr<const KiZugang> z;
    if (o.ki.art == KiWahl::Art::Auto) {
      z = o_.ki ? o_.ki() : nullptr;
    } else if (o.ki.art == KiWahl::Art::Fest) {
      z = o.ki.zugang;
    }
    if (!z || !z->baue_frage) throw KiFehler(KEINE_KI);
    a.frage = z->baue_frage(event);
    if (!o_.stueck_zeichen && z->kontext && *z->kontext != 0 && o_.kern.stueck_zeichen_aus_kontext) {
      a.stueck_zeichen = o_.kern.stueck_zeichen_aus_kontext(*z->kontext);
    }
  }
  a.fortschritt = o.fortschritt;
  a.abbruch = weg;
  a.optionen = optionen;
  const bool mit_platz = static_cast<bool>(a.frage);
  if (mit_platz && !nimm_platz(weg)) throw KiAbgebrochen();

  Ergebnis e{art, "", nullptr};
  std::string gespeicherte_sprache;
  const auto rufe = [&](const std::function<Json(const KernAufruf&)>& f) {
    if (!f) throw KiFehler("internal");
    return f(a);
  };
  std::exception_ptr fehler;
  try {
    const Kern& k = o_.kern;
    if (art == "kurzfassung") {
      e.daten = rufe(k.kurzfassung);
      gespeicherte_sprache = a.sprache;
    } else if (art == "aufgaben") {
      e.daten = rufe(k.aufgaben);
      gespeicherte_sprache = a.sprache;
    } else if (art == "uebersetzt") {
      if (a.nach.empty() || !speicher::variante_ok(a.nach)) throw KiFehler("sprache_unbekannt");
      e.daten = rufe(k.uebersetze);
      e.variante = als_text(option(e.daten, "nach"));
      gespeicherte_sprache = e.variante;
    } else if (art == "sauber") {
      e.daten = rufe(k.saeubere);
    } else if (art == "antwort") {
      const std::string ton = als_text(option(optionen, "ton"));
      e.variante = ton.empty() ? "freundlich" : ton;
      e.daten = rufe(k.antworte);
      gespeicherte_sprache = als_text(option(e.daten, "sprache"));
    } else {
      e.daten = rufe(k.kapitel);
    }
  } catch (...) {
    fehler = std::current_exception();
  }
  if (mit_platz) gib_platz();
  if (lokal && a.uebersetzer) {
    try {
      a.uebersetzer->schliessen();
    } catch (...) {
    }
  }
  if (fehler) std::rethrow_exception(fehler);
  if (weg()) throw KiAbgebrochen();
  if (o.speichern && ordner) {
    try {
      speicher::schreibe(*ordner, art, e.variante, e.daten, {.sprache = gespeicherte_sprache, .saetze = eigene});
    } catch (const std::system_error&) {
      kanal().warning("weiter: Ergebnis {} nicht gespeichert", art);
      throw KiFehler("internal");
    } catch (const std::invalid_argument&) {
      kanal().warning("weiter: Ergebnis {} nicht gespeichert", art);
      throw KiFehler("internal");
    }
  }
  return e;
}

bool Dienst::starte_faden(const std::string& name, std::function<void()> arbeit) {
  auto self = shared_from_this();
  auto fertig = std::make_shared<std::atomic<bool>>(false);
  std::function<void()> koerper = [self, name, arbeit = std::move(arbeit), fertig] {
    // Linux keeps 15 bytes of a thread's name.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    try {
      arbeit();
    } catch (...) {
      kanal().warning("weiter: Faden {} unerwartet beendet", name);
    }
    {
      std::lock_guard l(self->faeden_m_);
      --self->aktiv_;
      fertig->store(true);
    }
    self->faeden_cv_.notify_all();
  };
  std::lock_guard l(faeden_m_);
  if (ende_) return false;
  // Workers that ended are joined here, so the list does not grow with every job.
  for (auto it = faeden_.begin(); it != faeden_.end();) {
    if (it->second->load() && it->first.get_id() != std::this_thread::get_id()) {
      it->first.join();
      it = faeden_.erase(it);
    } else {
      ++it;
    }
  }
  try {
    ++aktiv_;
    std::jthread t = o_.faden ? o_.faden(name, koerper) : std::jthread(koerper);
    faeden_.emplace_back(std::move(t), fertig);
  } catch (...) {
    --aktiv_;
    return false;
  }
  return true;
}

}  // namespace quorvel::abschrift_weiter::dienst
