#include "files/abschrift_weiter/darstellung.h"
#include "files/abschrift_weiter/dienst/job.h"
#include "files/abschrift_weiter/speicher.h"
#include "sessions/sitzung_ki/sitzung_ki.h"

#include <typeinfo>

namespace quorvel::abschrift_weiter::dienst {

using ablaeufe::Aktuell;
using ablaeufe::Schritt;
using sitzung_ki::KiFehler;

// The service's executor of one chain run: text and result steps compute
// and store through erzeuge; output steps emit the newest stored result,
// else the changed sentences, else the sentences themselves.
class Kettenwerk : public ablaeufe::Werk {
 public:
  Kettenwerk(Dienst& d, std::shared_ptr<Dienst::Job> job) : d_(d), job_(std::move(job)) {}

  Aktuell text_schritt(const Schritt& schritt, const Aktuell& aktuell, const Fortschritt& fortschritt,
                       const Abbruch&) override {
    const std::string art = schritt.art == "uebersetzen" ? "uebersetzt" : "sauber";
    const Ergebnis e = lauf(art, optionen_von(schritt), aktuell, fortschritt);
    Aktuell neu;
    const Json& saetze = option(e.daten, "saetze");
    if (!saetze.is_array()) throw std::runtime_error("saetze");
    for (const Json& s : saetze) neu.saetze.push_back(s);
    neu.veraendert = ablaeufe::Bezug{art, e.variante};
    return neu;
  }

  Aktuell ergebnis_schritt(const Schritt& schritt, const Aktuell& aktuell, const Fortschritt& fortschritt,
                           const Abbruch&) override {
    const Ergebnis e = lauf(schritt.art, optionen_von(schritt), aktuell, fortschritt);
    Aktuell neu = aktuell;
    neu.ergebnis = ablaeufe::Bezug{schritt.art, e.variante};
    return neu;
  }

  void ausgabe_schritt(const Schritt& schritt, const Aktuell& aktuell) override {
    const auto [art, variante, daten, roh] = stand(aktuell);
    const fs::path ordner(job_->ordner);
    const Json namen = speicher::namen_der(ordner);
    const Json bez = d_.bez();
    if (schritt.art == "zwischenablage") {
      const std::string text = darstellung::klartext(art, daten, {.namen = namen, .bez = bez, .titel = ""});
      if (!d_.kopiere(text)) throw KiFehler("zwischenablage");
      return;
    }
    const auto quelle = speicher::quelldatei_der(ordner);
    const std::string titel = speicher::titel_der(ordner);
    std::string zusatz;
    if (roh) {
      const std::string s = als_text(option(bez, "stamm_text"));
      zusatz = s.empty() ? "Text" : s;
    }
    try {
      d_.datei_schreiben(art, variante, daten, schritt.opt("format"),
                         {.quelle = quelle,
                          .stamm = quelle ? quelle->stem().string() : titel,
                          .titel = titel,
                          .namen = namen,
                          .zusatz = zusatz,
                          .ausgabe_ordner = std::nullopt});
    } catch (const std::system_error&) {
      throw KiFehler("speichern");
    } catch (const std::invalid_argument&) {
      throw KiFehler("speichern");
    }
  }

  bool ki_bereit() override { return d_.ki_info()["bereit"].get<bool>(); }

 private:
  static Json optionen_von(const Schritt& s) {
    Json o = Json::object();
    for (const auto& [k, v] : s.optionen) o[k] = v;
    return o;
  }

  Ergebnis lauf(const std::string& art, const Json& optionen, const Aktuell& aktuell, const Fortschritt& fort) {
    ErzeugeOptionen o;
    o.saetze = aktuell.saetze;
    o.fortschritt = [fort](int erledigt, int gesamt) {
      if (fort) fort(gesamt > 0 ? static_cast<double>(erledigt) / gesamt : 0.0);
    };
    const auto event = job_->abbruch;
    o.abbruch = [event] { return event->is_set(); };
    o.event = event;
    o.ki = job_->ki;
    return d_.erzeuge(fs::path(job_->ordner), art, optionen, o);
  }

  std::tuple<std::string, std::string, Json, bool> stand(const Aktuell& aktuell) const {
    for (const auto& bezug : {aktuell.ergebnis, aktuell.veraendert}) {
      if (!bezug) continue;
      if (const auto e = speicher::lies(fs::path(job_->ordner), bezug->first, bezug->second)) {
        return {bezug->first, bezug->second, (*e)["daten"], false};
      }
    }
    return {"sauber", "", Json{{"saetze", aktuell.saetze}}, true};
  }

  Dienst& d_;
  std::shared_ptr<Dienst::Job> job_;
};

bool Dienst::ablauf_starten(const fs::path& ordner, const std::string& ablauf_id, KiWahl ki) {
  const auto ablauf = o_.ablaeufe ? o_.ablaeufe->finde(ablauf_id) : ablaeufe::vorlage_von(ablauf_id);
  if (!ablauf) return false;
  const std::string n = norm(ordner);
  auto job = std::make_shared<Job>();
  job->ordner = ordner.string();
  job->art = ABLAUF;
  job->ki = std::move(ki);
  job->stand = ablaeufe::neuer_stand(*ablauf);
  {
    std::lock_guard l(schloss_);
    for (const auto& [key, j] : jobs_) {
      if (key.first == n) return false;
    }
    jobs_[{n, ABLAUF}] = job;
    staende_[n] = job->stand;
  }
  melde("ablauf", job->ordner);
  if (starte_faden("weiter-ablauf", [this, job, a = *ablauf] { ablauf_arbeit(job, a); })) return true;
  kanal().warning("weiter: Ablauf-Faden nicht gestartet");
  {
    std::lock_guard l(schloss_);
    auto it = jobs_.find({n, ABLAUF});
    if (it != jobs_.end() && it->second == job) jobs_.erase(it);
    job->stand->setze_zustand("fehler");
  }
  melde("ablauf", job->ordner);
  return false;
}

void Dienst::ablauf_arbeit(const std::shared_ptr<Job>& job, const ablaeufe::Ablauf& ablauf) {
  const std::string n = norm(job->ordner);
  try {
    const std::vector<Json> saetze = speicher::saetze_der(fs::path(job->ordner));
    if (saetze.empty()) {
      job->stand->setze_schritt(0, ablaeufe::S_FEHLER, -1, "empty_session");
      job->stand->setze_zustand("fehler");
    } else {
      Kettenwerk werk(*this, job);
      const auto event = job->abbruch;
      ablaeufe::fuehre_aus(
          ablauf, saetze, werk, *job->stand, [this, job](const ablaeufe::LaufStand&) { melde("ablauf", job->ordner); },
          [event] { return event->is_set(); });
    }
  } catch (const std::exception& e) {
    kanal().warning("weiter: Ablauf unerwartet gescheitert ({})", typeid(e).name());
    job->stand->setze_zustand("fehler");
  }
  {
    std::lock_guard l(schloss_);
    auto it = jobs_.find({n, ABLAUF});
    if (it != jobs_.end() && it->second == job) jobs_.erase(it);
  }
  melde("ablauf", job->ordner);
  melde("geaendert", job->ordner);
}

Json Dienst::ablauf_zustand(const fs::path& ordner) const {
  std::lock_guard l(schloss_);
  auto it = staende_.find(norm(ordner));
  if (it != staende_.end()) return it->second->als_dict();
  return {{"zustand", "leer"}, {"ablaufId", ""}, {"schritt", 0}, {"schritte", 0}, {"anteil", 0.0},
          {"schritteListe", Json::array()}};
}

void Dienst::ablauf_abbrechen(const fs::path& ordner) {
  std::shared_ptr<Job> job;
  {
    std::lock_guard l(schloss_);
    auto it = jobs_.find({norm(ordner), ABLAUF});
    if (it == jobs_.end()) return;
    job = it->second;
    jobs_.erase(it);
  }
  job->abbruch->set();
  if (job->stand) job->stand->abbrechen();
  melde("ablauf", ordner.string());
}

}  // namespace quorvel::abschrift_weiter::dienst
