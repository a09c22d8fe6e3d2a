#include "files/abschrift/ansicht/abschrift_ansicht.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>

#include <pthread.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cmath>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <typeinfo>

#include "account/account.h"
#include "core/ausnahme_text.h"
#include "core/config_appdata.h"
#include "core/logging.h"
#include "core/text/chars.h"
#include "core/text/utf.h"
#include "files/abschrift/export.h"
#include "files/abschrift/suche/suche.h"
#include "platform/shell_open.h"
#include "sessions/qt/qml_json.h"
#include "sessions/qt/werkstatt.h"
#include "sessions/sitzung_abschrift/abschrift.h"
#include "sessions/sitzung_export/ablage.h"
#include "sessions/sitzung_export/pdf/pdf.h"
#include "sessions/sitzung_export/text.h"
#include "sessions/sitzung_export/untertitel.h"
#include "sessions/sitzung_export/word.h"
#include "sessions/sitzung_ki/aufbereitung.h"

namespace quorvel::ui_qml::abschrift_ansicht {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
namespace ab = sitzung_abschrift;
using sitzung_werkstatt::als_qml;

namespace {

logging::Channel& log() { return logging::get("quorvel.abschrift.ansicht"); }

QString q(const std::string& s) { return QString::fromStdString(s); }

std::optional<std::pair<std::int64_t, std::uintmax_t>> schluessel_von(const fs::path& datei) {
  std::error_code ec;
  const auto groesse = fs::file_size(datei, ec);
  if (ec) return std::nullopt;
  const auto zeit = fs::last_write_time(datei, ec);
  if (ec) return std::nullopt;
  return std::pair{static_cast<std::int64_t>(zeit.time_since_epoch().count()), groesse};
}

const std::map<std::string, std::string>& alias() {
  static const std::map<std::string, std::string> a{{"text", "txt"}, {"word", "docx"}, {"markdown", "md"}};
  return a;
}

// A hit of either search as QML receives it.
QVariantMap fuer_qml(const Json& t) {
  auto text = [&](const char* k) {
    const auto it = t.find(k);
    return it != t.end() && it->is_string() ? q(it->get<std::string>()) : QString();
  };
  QVariantMap m;
  m[QStringLiteral("kennung")] = text("kennung");
  m[QStringLiteral("titel")] = text("titel");
  m[QStringLiteral("begonnen")] = text("begonnen");
  m[QStringLiteral("herkunft")] = text("herkunft");
  const auto nr = t.find("nr");
  if (nr != t.end() && !nr->is_null() && !nr->is_number()) throw std::invalid_argument("hit number");
  m[QStringLiteral("nr")] = nr == t.end() || nr->is_null() ? -1 : nr->get<int>();
  m[QStringLiteral("start_s")] = t.contains("start_s") ? ab::_zahl(t["start_s"], -1.0) : -1.0;
  m[QStringLiteral("sprecher")] = text("sprecher");
  m[QStringLiteral("text")] = text("text");
  const QString aus = text("ausschnitt");
  m[QStringLiteral("ausschnitt")] = aus.isEmpty() ? text("text") : aus;
  QVariantList marken;
  if (const auto it = t.find("markierungen"); it != t.end() && it->is_array())
    for (const auto& b : *it)
      if (b.is_array() && b.size() >= 2) marken.push_back(QVariantList{b[0].get<int>(), b[1].get<int>()});
  m[QStringLiteral("markierungen")] = marken;
  return m;
}

Json als_json(const abschrift::suche::Treffer& t) {
  Json m = Json::array();
  for (const auto& [a, b] : t.markierungen) m.push_back({a, b});
  Json j = Json::object();
  j["kennung"] = t.kennung;
  j["titel"] = t.titel;
  j["begonnen"] = t.begonnen;
  j["herkunft"] = t.herkunft;
  j["nr"] = t.nr;
  j["start_s"] = t.start_s ? Json(*t.start_s) : Json(nullptr);
  j["sprecher"] = t.sprecher;
  j["text"] = t.text;
  j["ausschnitt"] = t.ausschnitt;
  j["markierungen"] = std::move(m);
  return j;
}

// The file transcription's index search behind the view's interface.
class DateiIndexSuche : public IndexSuche {
 public:
  DateiIndexSuche(const fs::path& basis, const std::string& besitzer) : suche_(basis, besitzer) {}
  void aktualisiere() override { suche_.aktualisiere(); }
  std::vector<abschrift::suche::Treffer> finde(const std::string& frage, int limit) override {
    return suche_.finde(frage, limit);
  }

 private:
  abschrift::suche::Suche suche_;
};

std::unique_ptr<IndexSuche> datei_index_suche(const fs::path& basis, const std::string& besitzer) {
  return std::make_unique<DateiIndexSuche>(basis, besitzer);
}

// The folder the fallback writer writes into: the given one, made when
// missing, else the session exporter's default folder.
fs::path ersatz_ziel(const std::optional<fs::path>& gegeben) {
  if (gegeben && !gegeben->empty()) {
    fs::create_directories(*gegeben);
    return *gegeben;
  }
  return sitzung_export::standard_ordner();
}

// A start time as the header keeps it ("2026-05-01T09:30:00"); now when it
// cannot be read.
std::tm beginn_aus(const std::string& text) {
  std::tm t{};
  const QDateTime d = QDateTime::fromString(QString::fromStdString(text), Qt::ISODate);
  if (d.isValid()) {
    t.tm_year = d.date().year() - 1900;
    t.tm_mon = d.date().month() - 1;
    t.tm_mday = d.date().day();
    t.tm_hour = d.time().hour();
    t.tm_min = d.time().minute();
    t.tm_sec = d.time().second();
    return t;
  }
  const std::time_t jetzt = std::time(nullptr);
  localtime_r(&jetzt, &t);
  return t;
}

// Without the file transcription's exporter: the session exporter writes
// the stored sentences as they are, named from title and start, with its
// own speaker words and no summary.
fs::path schreibe_ersatz(const fs::path& o, const std::string& fmt, const abschrift::export_::ExportOptionen& eo,
                         const std::string& titel_rueckfall) {
  const Json kopf = ab::_lies(o / ab::META).value_or(Json::object());
  Json roh = Json::array();
  if (const auto erg = ab::_lies(o / ab::ERK_ORDNER / ab::ERK_ERGEBNIS);
      erg && erg->contains("saetze") && (*erg)["saetze"].is_array())
    roh = (*erg)["saetze"];
  const auto text_von = [&](const char* feld) {
    const auto it = kopf.find(feld);
    return it == kopf.end() || it->is_null() ? std::string() : it->is_string() ? it->get<std::string>() : it->dump();
  };
  const std::tm beginn = beginn_aus(text_von("begonnen"));
  std::string titel = text_von("titel");
  if (titel.empty()) titel = titel_rueckfall;
  const double dauer = kopf.contains("dauer_s") ? ab::_zahl(kopf["dauer_s"], 0.0) : 0.0;
  sitzung_export::Optionen so;
  so.du = eo.du;
  so.andere = eo.andere;
  const fs::path ziel = ersatz_ziel(eo.ersatz_ordner);
  using Schreiber = fs::path (*)(const fs::path&, std::string_view, const std::tm&, double, const Json&,
                                 const sitzung_export::Optionen&);
  static const std::map<std::string, Schreiber> SCHREIBER = {
      {"txt", &sitzung_export::schreibe_text},       {"docx", &sitzung_export::schreibe_word},
      {"pdf", &sitzung_export::schreibe_pdf},        {"srt", &sitzung_export::schreibe_untertitel},
      {"vtt", &sitzung_export::schreibe_vtt},        {"md", &sitzung_export::schreibe_markdown},
  };
  const auto it = SCHREIBER.find(fmt);
  if (it == SCHREIBER.end()) throw std::invalid_argument("Format");
  return it->second(ziel, titel, beginn, dauer, roh, so);
}

}  // namespace

struct AbschriftAnsicht::D {
  Optionen o;
  std::map<std::string, std::pair<std::pair<std::int64_t, std::uintmax_t>, QVariantList>> cache;
  int anfrage = 0;
  bool export_laeuft = false;
  QString export_datei;
  QString export_fehler;
  std::optional<std::tuple<QString, double, int>> sprung;
  std::shared_ptr<sitzung_werkstatt::Briefkasten<AbschriftAnsicht>> post =
      std::make_shared<sitzung_werkstatt::Briefkasten<AbschriftAnsicht>>();
  std::shared_ptr<sitzung_werkstatt::Werkstatt> werkstatt =
      std::make_shared<sitzung_werkstatt::Werkstatt>("quorvel.abschrift.ansicht", "AbschriftAnsicht");

  // The search: one worker taking the requests in order, and the cached
  // search object of one base and owner key.
  struct Suche {
    std::mutex m;  // the queue only
    std::condition_variable_any cv;
    std::deque<std::function<void()>> reihe;
    // None while `fuer` is set: no index search could be made, the search
    // without index serves this base and owner.
    std::unique_ptr<IndexSuche> objekt;
    std::optional<std::pair<fs::path, std::string>> fuer;
    double aufgefrischt = 0.0;
    bool zu_ende = false;  // the worker left its loop (under m)
  };
  std::shared_ptr<Suche> suche = std::make_shared<Suche>();
  std::jthread such_faden;
};

AbschriftAnsicht::AbschriftAnsicht(QObject* parent, Optionen optionen) : QObject(parent), d_(std::make_unique<D>()) {
  d_->o = std::move(optionen);
  d_->post->ziel = this;
  d_->such_faden = std::jthread([s = d_->suche](std::stop_token stop) {
    pthread_setname_np(pthread_self(), "abschrift-suche");
    while (true) {
      std::function<void()> auftrag;
      {
        std::unique_lock l(s->m);
        if (!s->cv.wait(l, stop, [&] { return !s->reihe.empty(); })) {
          s->zu_ende = true;
          s->cv.notify_all();
          return;
        }
        auftrag = std::move(s->reihe.front());
        s->reihe.pop_front();
      }
      auftrag();
    }
  });
}

AbschriftAnsicht::~AbschriftAnsicht() {
  d_->post->schliessen();
  // A search still running past the bound ends on its own: it holds only
  // what it shares with its queue and the closed mailbox.
  d_->such_faden.request_stop();
  {
    std::unique_lock l(d_->suche->m);
    d_->suche->reihe.clear();
    d_->suche->cv.wait_for(l, std::chrono::duration<double>(d_->o.stopp_frist_s), [&] { return d_->suche->zu_ende; });
  }
  if (d_->suche->zu_ende) d_->such_faden.join();
  else d_->such_faden.detach();
  d_->werkstatt->ende(d_->o.stopp_frist_s);
}

QString AbschriftAnsicht::_tr(const std::string& k, const std::string& rueckfall) const {
  std::string t;
  try {
    if (d_->o.tr) t = d_->o.tr(k);
  } catch (...) {
    t.clear();
  }
  if (!t.empty() && t != k) return q(t);
  return q(rueckfall.empty() ? k : rueckfall);
}

fs::path AbschriftAnsicht::_basis_ordner() const {
  return d_->o.basis.empty() ? config::appdata_dir() / "sitzungen" : d_->o.basis;
}

std::string AbschriftAnsicht::_konto() const {
  if (d_->o.besitzer) return *d_->o.besitzer;
  try {
    return account::rescue_owner_key();
  } catch (...) {
    return {};
  }
}

std::optional<fs::path> AbschriftAnsicht::_ordner_ok(const QString& ordner) const {
  if (ordner.isEmpty()) return std::nullopt;
  std::error_code ec;
  // ".." and "." fold as written, then links are followed.
  const fs::path o = fs::canonical(fs::absolute(fs::path(ordner.toStdString())).lexically_normal(), ec);
  if (ec) return std::nullopt;
  const fs::path basis = fs::canonical(_basis_ordner(), ec);
  if (ec || o.parent_path() != basis) return std::nullopt;
  if (!fs::is_regular_file(fs::symlink_status(o / ab::META, ec))) return std::nullopt;
  return o;
}

bool AbschriftAnsicht::_get_laeuft() const { return d_->export_laeuft; }
QString AbschriftAnsicht::_get_datei() const { return d_->export_datei; }
QString AbschriftAnsicht::_get_fehler() const { return d_->export_fehler; }
QStringList AbschriftAnsicht::_get_formate() const { return FORMATE; }
QString AbschriftAnsicht::_get_sprung() const { return d_->sprung ? std::get<0>(*d_->sprung) : QString(); }

QVariantList AbschriftAnsicht::saetzeVon(const QString& ordner) {
  const auto o = _ordner_ok(ordner);
  if (!o) return {};
  const fs::path erk = *o / ab::ERK_ORDNER / ab::ERK_ERGEBNIS;
  const auto schluessel = schluessel_von(erk);
  if (!schluessel) return {};
  const auto k = o->string();
  if (const auto it = d_->cache.find(k); it != d_->cache.end() && it->second.first == *schluessel)
    return it->second.second;
  QVariantList liste;
  for (const auto& s : ab::saetze_aus(ab::_lies(erk))) liste.push_back(als_qml(s));
  d_->cache[k] = {*schluessel, liste};
  return liste;
}

QVariantMap AbschriftAnsicht::namenVon(const QString& ordner) {
  const auto o = _ordner_ok(ordner);
  if (!o) return {};
  return als_qml(ab::namen_aus(ab::_lies(*o / ab::META))).toMap();
}

QString AbschriftAnsicht::_sprecher_name(const QString& kennung) const {
  const auto k = kennung.toStdString();
  const bool id = k.size() > 1 && k[0] == 'S' && std::all_of(k.begin() + 1, k.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!id) return kennung;
  return _tr("abschrift_ui_sprecher_n", "Sprecher {n}").replace(QStringLiteral("{n}"), kennung.mid(1));
}

bool AbschriftAnsicht::kopieren(const QString& ordner) {
  const auto saetze = saetzeVon(ordner);
  if (saetze.isEmpty()) return false;
  const auto namen = namenVon(ordner);
  const QString du = _tr("sitzung.text.du", "Du");
  const QString andere = _tr("sitzung.text.andere", "Andere");
  QStringList absaetze;
  std::optional<QString> letzter;
  for (const auto& v : saetze) {
    const auto s = v.toMap();
    const QString sprecher = s[QStringLiteral("sprecher")].toString();
    const QString spur = s[QStringLiteral("spur")].toString();
    QString wer;
    if (!sprecher.isEmpty()) {
      wer = namen.value(sprecher).toString();
      if (wer.isEmpty()) wer = _sprecher_name(sprecher);
    } else if (spur == QLatin1String("mikro")) {
      wer = du;
    } else if (spur == QLatin1String("desktop") || spur == QLatin1String("pc")) {
      wer = andere;
    }
    const QString text = s[QStringLiteral("text")].toString();
    if (!absaetze.isEmpty() && letzter && *letzter == wer) {
      absaetze.back() += QLatin1Char(' ') + text;
      continue;
    }
    const QString marke = q("[" + sitzung_ki::marke(s[QStringLiteral("start_s")].toDouble()) + "] ");
    absaetze.push_back(marke + (wer.isEmpty() ? text : wer + QStringLiteral(": ") + text));
    letzter = wer;
  }
  try {
    auto* ablage = QGuiApplication::clipboard();
    if (!ablage) throw std::runtime_error("keine Zwischenablage");
    ablage->setText(absaetze.join(QStringLiteral("\n\n")));
    return true;
  } catch (...) {
    log().error("Zwischenablage: {}", core::ausnahme_text(std::current_exception()));
    return false;
  }
}

int AbschriftAnsicht::suchen(const QString& frage, int limit) {
  const int nr = ++d_->anfrage;
  const auto frage8 = text::to_utf8(text::strip(text::from_utf8(frage.toStdString())));
  auto post = d_->post;
  if (text::from_utf8(frage8).size() < 2) {
    post->post([nr, f = q(frage8)](AbschriftAnsicht& a) { Q_EMIT a.trefferGeliefert(nr, f, {}); });
    return nr;
  }
  const int grenze = std::clamp(limit == 0 ? 30 : limit, 1, 200);
  const fs::path basis = _basis_ordner();
  const std::string konto = _konto();
  auto uhr = d_->o.uhr_s ? d_->o.uhr_s : [] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  };
  auto s = d_->suche;
  auto machen = d_->o.index_suche ? d_->o.index_suche : datei_index_suche;
  {
    std::lock_guard l(s->m);
    s->reihe.push_back([nr, frage8, grenze, basis, konto, uhr, s, post, machen] {
      QVariantList antwort;
      try {
        std::vector<Json> treffer;
        {
          // Only this worker touches the search object: no lock, and the
          // interface never waits for a search to queue the next one.
          if (!s->fuer || *s->fuer != std::pair{basis, konto}) {
            s->objekt.reset();
            try {
              s->objekt = machen(basis, konto);
            } catch (...) {
              // No index to be had: the search without index serves, quietly.
            }
            s->fuer = std::pair{basis, konto};
            s->aufgefrischt = 0.0;
          }
          if (s->objekt) {
            const double jetzt = uhr();
            if (jetzt - s->aufgefrischt > 10.0) {
              s->objekt->aktualisiere();
              s->aufgefrischt = jetzt;
            }
            for (const auto& t : s->objekt->finde(frage8, grenze)) treffer.push_back(als_json(t));
          } else {
            treffer = ab::ersatz_finde(basis, konto, frage8, grenze);
          }
        }
        for (const auto& t : treffer) antwort.push_back(fuer_qml(t));
      } catch (...) {
        log().error("Suche in Aufnahmen: {}", core::ausnahme_text(std::current_exception()));
        antwort.clear();
        try {
          for (const auto& t : ab::ersatz_finde(basis, konto, frage8, grenze)) antwort.push_back(fuer_qml(t));
        } catch (...) {
          antwort.clear();
        }
      }
      post->post([nr, f = q(frage8), antwort](AbschriftAnsicht& a) { Q_EMIT a.trefferGeliefert(nr, f, antwort); });
    });
  }
  s->cv.notify_all();
  return nr;
}

bool AbschriftAnsicht::exportieren(const QString& ordner, const QString& format) {
  std::string fmt = format.toLower().toStdString();
  if (const auto it = alias().find(fmt); it != alias().end()) fmt = it->second;
  const auto o = _ordner_ok(ordner);
  if (!FORMATE.contains(q(fmt)) || !o || d_->export_laeuft) return false;
  d_->export_laeuft = true;
  d_->export_datei.clear();
  d_->export_fehler.clear();
  Q_EMIT exportGeaendert();
  abschrift::export_::ExportOptionen eo;
  eo.du = _tr("sitzung.text.du", "Du").toStdString();
  eo.andere = _tr("sitzung.text.andere", "Andere").toStdString();
  eo.sprecher_wort = _tr("abschrift_ui_sprecher", "Sprecher").toStdString();
  if (d_->o.export_ordner) eo.ersatz_ordner = d_->o.export_ordner();
  // The worker looks nothing up: the fallback's default title is taken here.
  const std::string titel = _tr("sitzung.text.titel", "Abschrift").toStdString();
  auto post = d_->post;
  d_->werkstatt->los("abschrift-export", [o = *o, fmt, eo, post, titel, datei = d_->o.datei_exporteur] {
    QString pfad, fehler;
    try {
      pfad = q((datei ? abschrift::export_::exportiere(o, fmt, eo).pfad : schreibe_ersatz(o, fmt, eo, titel)).string());
    } catch (const std::exception& e) {
      log().error("Export der Abschrift: {}", core::ausnahme_text(std::current_exception()));
      fehler = QString::fromLatin1(typeid(e).name());
    } catch (...) {
      log().error("Export der Abschrift: {}", core::ausnahme_text(std::current_exception()));
      fehler = QStringLiteral("unbekannt");
    }
    post->post([pfad, fehler](AbschriftAnsicht& a) { a._export_fertig(pfad, fehler); });
  });
  return true;
}

void AbschriftAnsicht::_export_fertig(const QString& pfad, const QString& fehler) {
  d_->export_laeuft = false;
  d_->export_datei = pfad;
  d_->export_fehler =
      fehler.isEmpty() ? QString() : _tr("abschrift_ui_export_fehler", "Die Datei konnte nicht gespeichert werden.");
  Q_EMIT exportGeaendert();
}

void AbschriftAnsicht::exportZeigen() {
  const auto pfad = d_->export_datei.toStdString();
  std::error_code ec;
  if (pfad.empty() || !fs::is_regular_file(pfad, ec)) return;
  const fs::path sauber = fs::path(pfad).lexically_normal();
  try {
    if (d_->o.zeigen) d_->o.zeigen(sauber);
    else platform::im_dateimanager_zeigen(sauber.string());
  } catch (...) {
    log().error("Explorer: {}", core::ausnahme_text(std::current_exception()));
  }
}

void AbschriftAnsicht::exportVergessen() {
  if (d_->export_laeuft) return;
  d_->export_datei.clear();
  d_->export_fehler.clear();
  Q_EMIT exportGeaendert();
}

void AbschriftAnsicht::sprungMerken(const QString& kennung, double sekunde, int satz) {
  d_->sprung = std::tuple{kennung, std::isfinite(sekunde) ? sekunde : -1.0, satz};
  Q_EMIT sprungGeaendert();
}

QVariantMap AbschriftAnsicht::nimmSprung(const QString& kennung) {
  if (!d_->sprung || std::get<0>(*d_->sprung) != kennung) return {};
  const auto [k, sekunde, satz] = *d_->sprung;
  d_->sprung.reset();
  Q_EMIT sprungGeaendert();
  return {{QStringLiteral("sekunde"), sekunde}, {QStringLiteral("satz"), satz}};
}

}  // namespace quorvel::ui_qml::abschrift_ansicht
