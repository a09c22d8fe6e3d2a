#include "sessions/sitzung_erkennung/erkennung.h"

#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "core/file_ops.h"
#include "core/gerundet.h"
#include "core/json_text.h"
#include "core/logging.h"
#include "core/text/utf.h"

namespace quorvel::sitzung_erkennung {

namespace fs = std::filesystem;

namespace {

logging::Channel& log() { return logging::get("sitzung_erkennung"); }

double stetige_sekunden() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The stored text of a failed segment: its kind, ": ", the message, at most
// 300 characters in all.
std::string fehler_text(const std::exception_ptr& e) {
  std::string art = "Fehler", text;
  try {
    std::rethrow_exception(e);
  } catch (const std::invalid_argument& x) {
    art = "Wertfehler";
    text = x.what();
  } catch (const std::system_error& x) {
    art = "Systemfehler";
    text = x.what();
  } catch (const std::exception& x) {
    text = x.what();
  } catch (...) {
  }
  std::u32string t = text::from_utf8(art + ": " + text);
  if (t.size() > 300) t.resize(300);
  return text::to_utf8(t);
}

std::string meldung(const std::exception_ptr& e) {
  if (!e) return {};
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "unbekannter Fehler";
  }
}

bool ganz(const Json& j, const char* k) { return j.contains(k) && j.at(k).is_number_integer(); }

// A stored plan entry this object could have written for this recording.
bool gueltiger_eintrag(const Json& e, std::int64_t rahmen) {
  if (!e.is_object() || !ganz(e, "nr") || !ganz(e, "a") || !ganz(e, "b") || !e.contains("spur") ||
      !e.at("spur").is_string()) {
    return false;
  }
  const auto a = e.at("a").get<std::int64_t>(), b = e.at("b").get<std::int64_t>();
  return e.at("nr").get<std::int64_t>() >= 0 && 0 <= a && a < b && b <= rahmen && b - a <= 480000;
}

Json spurliste(const std::optional<std::vector<std::string>>& spuren) {
  Json l = Json::array();
  if (spuren) {
    for (const auto& s : *spuren) l.push_back(s);
  }
  return l;
}

}  // namespace

std::optional<Json> _lies_json(const fs::path& pfad) {
  std::string bytes;
  if (file_ops::read(pfad, bytes)) return std::nullopt;
  Json j = json_text::parse_or_discarded(bytes);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

Json _kennzeichen(const fs::path& datei, const TonKopf& kopf) {
  struct stat st {};
  if (::stat(datei.c_str(), &st) != 0) throw std::system_error(errno, std::generic_category(), "Aufnahme ohne Angaben");
  const std::int64_t ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  return Json{{"groesse", static_cast<std::int64_t>(st.st_size)},
              {"geaendert_ns", ns},
              {"rahmen", kopf.rahmen},
              {"kanaele", kopf.kanaele},
              {"rate", kopf.rate}};
}

struct Erkennung::Kern : std::enable_shared_from_this<Kern> {
  fs::path datei, ordner;
  ErkennungOptionen o;
  std::optional<std::vector<std::string>> spuren;
  double takt = 0.2;
  std::unique_ptr<Tempo> tempo;
  Json kennzeichen;
  TonKopf kopf;

  mutable std::mutex m;  // the run's fields below; never held around the engine, the disk's long work or reports
  std::condition_variable wecker;
  std::mutex plan_schloss;  // taken before `m`, never while it is held

  std::int64_t lauf = 0;
  std::thread faden;
  std::optional<Json> plan;
  std::map<std::int64_t, Json> fertig;
  std::vector<std::int64_t> abgelegt;  // the numbers in `fertig` in the order they were filed
  Json letzter;
  Json laufend;
  bool wartet = false;
  std::deque<std::pair<double, double>> messung;
  std::exception_ptr fehler;
  std::string zustand = "bereit";
  std::atomic<bool> verlassen{false};
  // Taken before `m`, held around a report; re-entrant for a listener that
  // asks the run to act while it is told.
  std::recursive_mutex melde_schloss;

  fs::path abschnitt_datei(std::int64_t nr) const { return ordner / fmt::format("abschnitt-{:06d}.json", nr); }

  // --- with `m` held ---
  bool gilt_l(std::int64_t l) const { return lauf == l && zustand == "laeuft"; }

  const Json* naechster_l() const {
    if (!plan) return nullptr;
    for (const Json& e : *plan) {
      if (!fertig.count(e.at("nr").get<std::int64_t>())) return &e;
    }
    return nullptr;
  }

  void halte_l(const std::string& z) {
    ++lauf;
    zustand = z;
    laufend = nullptr;
    wartet = false;
    wecker.notify_all();
  }

  void lege_ab_l(std::int64_t nr, Json eintrag) {
    if (!fertig.count(nr)) abgelegt.push_back(nr);
    fertig[nr] = std::move(eintrag);
  }

  void vergiss_l(std::int64_t nr) {
    fertig.erase(nr);
    abgelegt.erase(std::remove(abgelegt.begin(), abgelegt.end(), nr), abgelegt.end());
  }

  Json fehler_stellen_l() const {
    Json aus = Json::array();
    for (const auto& [nr, e] : fertig) {
      if (e.at("zustand") != "fehler") continue;
      aus.push_back({{"nr", nr},
                     {"spur", e.at("spur")},
                     {"start_s", e.at("a").get<double>() / RATE},
                     {"ende_s", e.at("b").get<double>() / RATE},
                     {"fehler", e.contains("fehler") ? e.at("fehler") : Json("")}});
    }
    return aus;
  }

  Json saetze_l() const {
    Json aus = Json::array();
    for (std::int64_t nr : abgelegt) {
      for (const Json& s : fertig.at(nr).at("saetze")) aus.push_back(s);
    }
    return aus;
  }

  Json stand_l() const {
    Json s = {{"zustand", zustand},       {"abschnitte", nullptr},     {"fertig", 0},
              {"fehler_stellen", 0},      {"anteil", 0.0},             {"sprechzeit_s", nullptr},
              {"sprechzeit_je_spur", nullptr}, {"schaetzung_s", nullptr}, {"rest_s", nullptr},
              {"letzter_satz", letzter},  {"laufend", laufend},        {"wartet_auf_diktat", wartet},
              {"fehler", meldung(fehler)}};
    if (!plan) return s;
    Json je = Json::object();
    double gesamt = 0.0;
    for (const Json& e : *plan) {
      const double t = static_cast<double>(e.at("b").get<std::int64_t>() - e.at("a").get<std::int64_t>()) / RATE;
      const std::string spur = e.at("spur").get<std::string>();
      je[spur] = (je.contains(spur) ? je[spur].get<double>() : 0.0) + t;
      gesamt += t;
    }
    double getan = 0.0;
    int fehlstellen = 0;
    for (const auto& [nr, e] : fertig) {
      getan += static_cast<double>(e.at("b").get<std::int64_t>() - e.at("a").get<std::int64_t>()) / RATE;
      if (e.at("zustand") == "fehler") ++fehlstellen;
    }
    double rechen = 0.0, ton = 0.0;
    for (const auto& [r, t] : messung) {
      rechen += r;
      ton += t;
    }
    const double faktor = ton > 0.0 ? rechen / ton : tempo->faktor();
    s["abschnitte"] = plan->size();
    s["fertig"] = fertig.size();
    s["fehler_stellen"] = fehlstellen;
    s["anteil"] = gesamt > 0.0 ? std::min(1.0, getan / gesamt) : 1.0;
    s["sprechzeit_s"] = gesamt;
    s["sprechzeit_je_spur"] = je;
    s["schaetzung_s"] = schaetze_s(gesamt, tempo->faktor());
    s["rest_s"] = schaetze_s(gesamt - getan, faktor);
    return s;
  }

  // --- without `m` ---
  bool gilt(std::int64_t l) const {
    std::lock_guard g(m);
    return gilt_l(l);
  }

  Json stand() const {
    std::lock_guard g(m);
    return stand_l();
  }

  void melde() {
    if (verlassen || !o.auf_stand) return;
    // One report at a time, its state read once the report's turn has come:
    // a report is never older than the one before it, so a listener's last
    // word is the run's (a start's "laeuft" read before the worker ended
    // could otherwise arrive after its "fertig").
    std::lock_guard r(melde_schloss);
    try {
      o.auf_stand(stand());
    } catch (const std::exception& e) {
      log().error("auf_stand hat geworfen: {}", e.what());
    } catch (...) {
      log().error("auf_stand hat geworfen");
    }
  }

  void raeume() const {
    (void)file_ops::remove_all(ordner);
  }

  std::vector<fs::path> eigene_dateien() const {
    std::vector<fs::path> aus;
    std::error_code ec;
    if (!fs::is_directory(ordner, ec)) return aus;
    for (const auto& e : fs::directory_iterator(ordner)) {
      const std::string n = e.path().filename().string();
      if (n == ERGEBNIS || n.rfind("abschnitt-", 0) == 0) aus.push_back(e.path());
    }
    return aus;
  }

  void lade_stand() {
    const auto p = _lies_json(ordner / PLAN);
    if (!p || !p->is_object() || !p->contains("version") || p->at("version") != VERSION || !p->contains("datei") ||
        !json_text::equal_ignoring_order(p->at("datei"), kennzeichen) || !p->contains("spuren") ||
        p->at("spuren") != spurliste(spuren) || !p->contains("abschnitte") || !p->at("abschnitte").is_array()) {
      return;
    }
    // Entries this object could not have written mean no plan at all.
    for (const Json& e : p->at("abschnitte")) {
      if (!gueltiger_eintrag(e, kopf.rahmen)) return;
    }
    plan = p->at("abschnitte");
    for (const Json& e : *plan) {
      const auto nr = e.at("nr").get<std::int64_t>();
      const auto d = _lies_json(abschnitt_datei(nr));
      if (!d || !d->is_object() || !d->contains("zustand") ||
          (d->at("zustand") != "fertig" && d->at("zustand") != "fehler") || !d->contains("saetze") ||
          !d->at("saetze").is_array()) {
        continue;
      }
      bool gleich = true;
      for (const char* k : {"nr", "spur", "a", "b"}) gleich = gleich && d->contains(k) && d->at(k) == e.at(k);
      if (gleich) lege_ab_l(nr, *d);
    }
    for (auto it = fertig.rbegin(); it != fertig.rend(); ++it) {
      const Json& s = it->second.at("saetze");
      if (!s.empty()) {
        letzter = s.back();
        break;
      }
    }
    std::error_code ec;
    if (!fertig.empty() && fertig.size() == plan->size() && fs::is_regular_file(ordner / ERGEBNIS, ec)) {
      zustand = "fertig";
    } else if (!fertig.empty()) {
      zustand = "pause";
    }
  }

  Json vorbereiten(const Fortschritt& fortschritt, const Abbruch& abbruch) {
    {
      std::lock_guard p(plan_schloss);
      bool da;
      {
        std::lock_guard g(m);
        da = plan.has_value();
      }
      if (!da) {
        Json neu = Json::array();
        for (const Abschnitt& a : bilde_abschnitte(datei, spuren, fortschritt, abbruch)) {
          neu.push_back({{"nr", a.nr}, {"spur", a.spur}, {"a", a.a}, {"b", a.b}});
        }
        raeume();
        if (auto ec = file_ops::create_directories(ordner)) throw fs::filesystem_error("Erkennungsordner", ordner, ec);
        _schreibe_json(ordner / PLAN,
                       Json{{"version", VERSION}, {"datei", kennzeichen}, {"spuren", spurliste(spuren)}, {"abschnitte", neu}});
        std::lock_guard g(m);
        plan = std::move(neu);
        fertig.clear();
        abgelegt.clear();
        letzter = nullptr;
      }
    }
    melde();
    return stand();
  }

  void los(std::initializer_list<const char*> aus) {
    {
      std::lock_guard g(m);
      if (std::none_of(aus.begin(), aus.end(), [&](const char* z) { return zustand == z; })) return;
      ++lauf;
      zustand = "laeuft";
      fehler = nullptr;
      std::thread vorher = std::move(faden);
      faden = std::thread([self = shared_from_this(), l = lauf, vorher = std::move(vorher)]() mutable {
        pthread_setname_np(pthread_self(), "sitzung-erkenn");
        self->arbeite(l, std::move(vorher));
      });
    }
    melde();
  }

  void doese(std::int64_t l) {
    std::unique_lock g(m);
    if (!gilt_l(l)) return;
    wecker.wait_for(g, std::chrono::duration<double>(takt), [&] { return !gilt_l(l); });
  }

  bool vorrang_frei() {
    if (!o.darf_weiter) return true;
    try {
      return o.darf_weiter();
    } catch (...) {
      log().error("darf_weiter hat geworfen");
      return true;
    }
  }

  void arbeite(std::int64_t l, std::thread vorher) {
    // One worker at a time on the files: a late thread of an earlier run
    // has always finished before this one begins.
    if (vorher.joinable()) vorher.join();
    try {
      vorbereiten({}, [&] { return !gilt(l); });
      bool erster;
      {
        std::lock_guard g(m);
        erster = gilt_l(l) && naechster_l();
      }
      if (erster && o.vor_start) {
        try {
          o.vor_start();
        } catch (const std::exception& e) {
          log().error("vor_start hat geworfen: {}", e.what());
        }
      }
      Datei d = _oeffne(datei);
      schleife(l, d.f, d.kopf);
    } catch (const Abgebrochen&) {
      // the run became void during its preparation: a quiet end
    } catch (...) {
      const auto e = std::current_exception();
      log().error("Erkennung der Sitzung haelt an: {}", meldung(e));
      {
        std::lock_guard g(m);
        if (lauf == l) {
          fehler = e;
          halte_l("fehler");
        }
      }
      melde();
    }
  }

  void schleife(std::int64_t l, std::istream& f, const TonKopf& k) {
    std::map<std::string, std::int64_t> kanal;
    const auto namen = _spurnamen(k.kanaele, spuren);
    for (std::size_t i = 0; i < namen.size(); ++i) kanal.emplace(namen[i], static_cast<std::int64_t>(i));
    for (;;) {
      Json ab;
      {
        std::lock_guard g(m);
        if (!gilt_l(l)) return;
        const Json* n = naechster_l();
        if (!n) {
          const Json stellen = fehler_stellen_l();
          Json saetze = saetze_l();
          std::stable_sort(saetze.begin(), saetze.end(),
                           [](const Json& x, const Json& y) { return _reihenfolge(x) < _reihenfolge(y); });
          _schreibe_json(ordner / ERGEBNIS, Json{{"version", VERSION},
                                                {"datei", datei.string()},
                                                {"fehler_stellen", stellen.size()},
                                                {"saetze", std::move(saetze)}});
          halte_l("fertig");
        } else {
          ab = *n;
        }
      }
      if (ab.is_null()) {
        melde();
        return;
      }
      if (!vorrang_frei()) {
        bool neu;
        {
          std::lock_guard g(m);
          if (!gilt_l(l)) return;
          neu = !wartet;
          wartet = true;
        }
        if (neu) melde();
        doese(l);
        continue;
      }
      const auto a = ab.at("a").get<std::int64_t>(), b = ab.at("b").get<std::int64_t>();
      const auto it = kanal.find(ab.at("spur").get<std::string>());
      if (it == kanal.end()) throw std::runtime_error("Spur fehlt in der Aufnahme");
      const std::vector<float> ton = _lies_ton(f, k, it->second, a, b);
      {
        std::lock_guard g(m);
        if (!gilt_l(l)) return;
        wartet = false;
        laufend = Json{{"nr", ab.at("nr")},
                       {"spur", ab.at("spur")},
                       {"start_s", static_cast<double>(a) / RATE},
                       {"ende_s", static_cast<double>(b) / RATE}};
      }
      melde();
      Json eintrag = ab;
      eintrag["zustand"] = "fertig";
      eintrag["saetze"] = Json::array();
      const double beginn = o.uhr();
      try {
        eintrag["saetze"] = _saetze(o.erkenne(ton), ab.at("spur").get<std::string>(), static_cast<double>(a) / RATE,
                                    static_cast<double>(b) / RATE);
      } catch (const Unterbrochen&) {
        doese(l);
        continue;
      } catch (...) {
        const std::string text = fehler_text(std::current_exception());
        log().warning("Abschnitt {} misslungen: {}", ab.at("nr").get<std::int64_t>(), text);
        eintrag["zustand"] = "fehler";
        eintrag["fehler"] = text;
      }
      double rechnen = o.uhr() - beginn;
      if (o.wartezeit_s) rechnen -= o.wartezeit_s();
      eintrag["rechen_s"] = zahl::gerundet(std::max(0.0, rechnen), 3);
      {
        std::lock_guard g(m);
        if (!gilt_l(l)) return;
        const auto nr = ab.at("nr").get<std::int64_t>();
        _schreibe_json(abschnitt_datei(nr), eintrag);
        laufend = nullptr;
        if (eintrag.at("zustand") == "fertig") {
          const double rechen_s = eintrag.at("rechen_s").get<double>();
          const double ton_s = static_cast<double>(b - a) / RATE;
          messung.emplace_back(rechen_s, ton_s);
          if (messung.size() > 8) messung.pop_front();
          tempo->merke(rechen_s, ton_s);
          if (!eintrag.at("saetze").empty()) letzter = eintrag.at("saetze").back();
        }
        lege_ab_l(nr, std::move(eintrag));
      }
      melde();
    }
  }
};

Erkennung::Erkennung(fs::path datei, const fs::path& arbeitsordner, ErkennungOptionen o)
    : k_(std::make_shared<Kern>()) {
  if (!o.erkenne) throw std::invalid_argument("erkenne fehlt");
  k_->datei = std::move(datei);
  k_->ordner = arbeitsordner / ORDNER;
  if (o.spuren && !o.spuren->empty()) k_->spuren = o.spuren;
  if (!o.uhr) o.uhr = stetige_sekunden;
  k_->takt = o.warte_takt_s;
  k_->tempo = std::make_unique<Tempo>(o.tempo_datei ? *o.tempo_datei : arbeitsordner.parent_path() / TEMPO_DATEI,
                                      o.grafikkarte, o.kennung);
  k_->o = std::move(o);
  {
    Datei d = _oeffne(k_->datei);
    k_->kopf = d.kopf;
  }
  k_->kennzeichen = _kennzeichen(k_->datei, k_->kopf);
  k_->lade_stand();
  if (k_->o.halt_an) {
    k_->o.halt_an([w = std::weak_ptr<Kern>(k_)] {
      const auto k = w.lock();
      if (!k) return true;
      std::lock_guard g(k->m);
      return k->zustand != "laeuft";
    });
  }
}

Erkennung::~Erkennung() {
  std::thread t;
  {
    std::lock_guard g(k_->m);
    if (k_->zustand == "laeuft") k_->halte_l("pause");
    t = std::move(k_->faden);
  }
  k_->verlassen = true;
  if (!t.joinable()) return;
  // A thread still inside the engine holds the core alive and ends on its
  // own once the engine answers; it finds its run void and writes nothing.
  auto fertig = std::make_shared<std::promise<void>>();
  auto f = fertig->get_future();
  std::thread warter([t = std::move(t), fertig]() mutable {
    t.join();
    fertig->set_value();
  });
  if (f.wait_for(std::chrono::seconds(10)) == std::future_status::ready) {
    warter.join();
  } else {
    warter.detach();
  }
}

Json Erkennung::vorbereiten(const Fortschritt& fortschritt, const Abbruch& abbruch) {
  return k_->vorbereiten(fortschritt, abbruch);
}

void Erkennung::start() { k_->los({"bereit", "pause", "abgebrochen", "fehler"}); }
void Erkennung::weiter() { k_->los({"pause"}); }

void Erkennung::pause() {
  {
    std::lock_guard g(k_->m);
    if (k_->zustand != "laeuft") return;
    k_->halte_l("pause");
  }
  k_->melde();
}

void Erkennung::abbrechen() {
  {
    std::lock_guard g(k_->m);
    k_->halte_l("abgebrochen");
    k_->fertig.clear();
    k_->abgelegt.clear();
    k_->letzter = nullptr;
    k_->messung.clear();
    for (const auto& p : k_->eigene_dateien()) (void)file_ops::remove(p);
  }
  k_->melde();
}

int Erkennung::noch_einmal() {
  int n = 0;
  {
    std::lock_guard g(k_->m);
    if (k_->zustand != "fertig") return 0;
    std::vector<std::int64_t> weg;
    for (const auto& [nr, e] : k_->fertig) {
      if (e.at("zustand") == "fehler") weg.push_back(nr);
    }
    for (auto nr : weg) k_->vergiss_l(nr);
    n = static_cast<int>(weg.size());
    if (n) k_->zustand = "pause";
  }
  if (n) k_->los({"pause"});
  return n;
}

bool Erkennung::warte(std::optional<double> timeout) {
  std::unique_lock g(k_->m);
  const auto still = [&] { return k_->zustand != "laeuft"; };
  if (!timeout) {
    k_->wecker.wait(g, still);
    return true;
  }
  return k_->wecker.wait_for(g, std::chrono::duration<double>(std::max(0.0, *timeout)), still);
}

bool Erkennung::soll_halten() const {
  std::lock_guard g(k_->m);
  return k_->zustand != "laeuft";
}

Json Erkennung::stand() const { return k_->stand(); }
double Erkennung::fortschritt() const { return stand().at("anteil").get<double>(); }

std::optional<double> Erkennung::rest_s() const {
  const Json r = stand().at("rest_s");
  return r.is_null() ? std::nullopt : std::optional<double>(r.get<double>());
}

Json Erkennung::letzter_satz() const {
  std::lock_guard g(k_->m);
  return k_->letzter;
}

Json Erkennung::fehler_stellen() const {
  std::lock_guard g(k_->m);
  return k_->fehler_stellen_l();
}

fs::path Erkennung::ergebnis_datei() const { return k_->ordner / ERGEBNIS; }

Json Erkennung::ergebnis() const {
  Json s;
  {
    std::lock_guard g(k_->m);
    s = k_->saetze_l();
  }
  std::stable_sort(s.begin(), s.end(), [](const Json& x, const Json& y) { return _reihenfolge(x) < _reihenfolge(y); });
  return s;
}

std::string Erkennung::zustand() const {
  std::lock_guard g(k_->m);
  return k_->zustand;
}

const fs::path& Erkennung::ordner() const { return k_->ordner; }
const Tempo& Erkennung::tempo() const { return *k_->tempo; }

}  // namespace quorvel::sitzung_erkennung
