// Feedback, support reports and diagnosis packages. A message is sealed
// part by part for the support mailbox's key and posted by a worker with
// the credentials of the login that was signed in at the click; a login
// that changed meanwhile ends the send without using the new one. Results
// reach the bridge through its mailbox; the workers hold nothing of it.
#include <QDesktopServices>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "account/konto_fehler.h"
#include "account/token_pruefung.h"
#include "app/fenster/bruecke_werte.h"
#include "app/fenster/hauptbruecke.h"
#include "app/fenster/postfach.h"
#include "core/branding.h"
#include "core/config_appdata.h"
#include "core/log_schwaerzen.h"
#include "core/logdatei.h"
#include "core/paths.h"
#include "ui/widgets/diagnose_versand.h"
#include "watch/bild_sicher.h"
#include "watch/diagnose_paket.h"
#include "watch/feedback_schnellwahl.h"
#include "watch/qt/diagnose_versand.h"
#include "watch/umschlag.h"

namespace quorvel::fenster {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using bruecke_konto::_SupportSessionChanged;
using bruecke_konto::SupportBesitz;

namespace {

constexpr const char* OFFLINE = "konto.err.offline";
constexpr const char* AUS = "konto.err.feedback_aus";
constexpr const char* NICHT_ANGEMELDET = "konto.err.not_logged_in";
constexpr const char* GEAENDERT = "konto.err.session_changed";
constexpr std::size_t MAX_TEXT = 4000;

// The first `n` characters (code points) of UTF-8 text.
std::string erste_zeichen(const std::string& text, std::size_t n) {
  std::size_t zeichen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (zeichen == n) return text.substr(0, i);
      ++zeichen;
    }
  }
  return text;
}

std::string schluessel_fuer(const std::string& slug) {
  return account::konto_fehler::schluessel_fuer(Json(slug.empty() ? std::string("request_failed") : slug));
}

// The `sub` of the state's verified access token; "" on any failure.
std::string konto_von(const std::optional<account::AccountState>& st) {
  try {
    if (!st) return {};
    const Json p = account::_verify_access_sig(st->access_token);
    if (!p.is_object()) return {};
    const auto it = p.find("sub");
    if (it == p.end() || it->is_null()) return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
  } catch (...) {
    return {};
  }
}

// The state, freshened for the snapshot's login; none on a failure other
// than a changed login, which passes on.
std::optional<account::AccountState> frischer_stand(SupportBesitz& besitz) {
  try {
    return bruecke_konto::_support_owner_fresh(besitz);
  } catch (const _SupportSessionChanged&) {
    throw;
  } catch (...) {
    return std::nullopt;
  }
}

// What one feedback send takes along: nothing of the bridge.
struct FeedbackAuftrag {
  std::string text, email, version, sprache;
  std::vector<std::string> bilder;
  SupportBesitz besitz;
  config::Config* cfg = nullptr;
};

// The feedback send; its one outcome is the returned operation on the
// bridge.
std::function<void(Hauptbruecke&)> feedback_senden(FeedbackAuftrag a) {
  const auto fehler = [](const char* schluessel) {
    return [k = QString::fromUtf8(schluessel)](Hauptbruecke& b) { Q_EMIT b.feedbackFehler(k); };
  };
  const auto fehler_key = [](const std::string& schluessel) {
    return [k = QString::fromStdString(schluessel)](Hauptbruecke& b) { Q_EMIT b.feedbackFehler(k); };
  };
  try {
    const std::optional<account::AccountState> st = frischer_stand(a.besitz);
    const std::string pk = postfach::schluessel(a.cfg);
    if (pk.empty()) {
      Hauptbruecke::_fb_protokoll("kein Postfach-Schluessel, nichts gesendet");
      return fehler(AUS);
    }
    const std::string konto = konto_von(st);
    if (konto.empty()) {
      Hauptbruecke::_fb_protokoll("nicht angemeldet (kein Konto), nichts gesendet");
      return fehler(NICHT_ANGEMELDET);
    }
    bruecke_konto::_support_send_gate(a.besitz);
    const std::string meldung = postfach::neue_meldung();
    std::vector<std::string> teile;
    const Json satz{{"text", erste_zeichen(a.text, MAX_TEXT)},
                    {"email", a.email},
                    {"version", a.version},
                    {"sprache", a.sprache},
                    {"gesendet_at", postfach::jetzt_s()}};
    teile.push_back(umschlag::versiegle(satz, pk, konto, meldung));
    for (const auto& bild : a.bilder) {
      std::string sauber;
      try {
        const auto roh = postfach::aus_b64(bild);
        if (!roh) throw bild_sicher::BildFehler("kein Base64");
        sauber = bild_sicher::bereite_auf(*roh);
      } catch (const std::exception& e) {
        Hauptbruecke::_fb_protokoll(std::string("Bild abgelehnt: ") + e.what());
        continue;
      }
      teile.push_back(umschlag::versiegle(Json{{"bild", postfach::b64(sauber)}}, pk, konto, meldung));
    }
    const std::string token = st ? st->access_token : std::string();
    if (token.empty()) {
      Hauptbruecke::_fb_protokoll("nicht angemeldet (kein Token), nichts gesendet");
      return fehler(NICHT_ANGEMELDET);
    }
    const postfach::Sendung sendung{konto, meldung, token, &a.besitz};
    const std::string m = meldung.substr(0, 8);
    const std::size_t p = teile.size();
    try {
      postfach::_schicke(teile, sendung);
      Hauptbruecke::_fb_protokoll("gesendet, Meldung " + m + ", " + std::to_string(p) + " Teile, " +
                                  std::to_string(p - 1) + " Bilder");
      return [n = static_cast<int>(p - 1)](Hauptbruecke& b) { Q_EMIT b.feedbackGesendet(n); };
    } catch (const _SupportSessionChanged&) {
      return fehler(GEAENDERT);
    } catch (const postfach::Abgelehnt& abgelehnt) {
      const std::string slug = postfach::_slug(abgelehnt);
      if (!(abgelehnt.status() == 413 && slug == "too_much_data" &&
            a.bilder.size() > static_cast<std::size_t>(Hauptbruecke::_FEEDBACK_ALT_BILDER))) {
        Hauptbruecke::_fb_protokoll("Server lehnt ab: HTTP " + std::to_string(abgelehnt.status()) + " " +
                                    (slug.empty() ? std::string("-") : slug));
        return fehler_key(schluessel_fuer(slug));
      }
    }
    // The size fallback: the text and the first three pictures again.
    const std::vector<std::string> kurz(teile.begin(),
                                        teile.begin() + std::min<std::size_t>(teile.size(), 1 + Hauptbruecke::_FEEDBACK_ALT_BILDER));
    const std::size_t s = kurz.size();
    Hauptbruecke::_fb_protokoll("alter Worker lehnt " + std::to_string(p) + " Teile ab, erneut mit " +
                                std::to_string(s - 1) + " Bildern");
    try {
      postfach::_schicke(kurz, sendung);
      Hauptbruecke::_fb_protokoll("gesendet, Meldung " + m + ", " + std::to_string(s) + " Teile, " +
                                  std::to_string(s - 1) + " Bilder (Rueckfall auf alten Worker, " +
                                  std::to_string(p - s) + " Bild(er) fehlen dem Empfaenger)");
      return [n = static_cast<int>(s - 1)](Hauptbruecke& b) { Q_EMIT b.feedbackGesendet(n); };
    } catch (const _SupportSessionChanged&) {
      return fehler(GEAENDERT);
    } catch (const postfach::Abgelehnt& abgelehnt) {
      const std::string slug = postfach::_slug(abgelehnt);
      Hauptbruecke::_fb_protokoll("Rueckfall ebenfalls abgelehnt: HTTP " + std::to_string(abgelehnt.status()) + " " +
                                  (slug.empty() ? std::string("-") : slug));
      return fehler_key(schluessel_fuer(slug));
    } catch (...) {
      Hauptbruecke::_fb_protokoll("Rueckfall Ausnahme: " + postfach::art(std::current_exception()));
      return fehler(OFFLINE);
    }
  } catch (const _SupportSessionChanged&) {
    Hauptbruecke::_fb_protokoll("Anmeldung geändert, Feedback nicht gesendet");
    return fehler(GEAENDERT);
  } catch (...) {
    Hauptbruecke::_fb_protokoll("Ausnahme: " + postfach::art(std::current_exception()));
    return fehler(OFFLINE);
  }
}

// Calls a completion callback once; what it raises is swallowed.
void melde(const std::function<void(bool)>& fertig, bool gesendet) noexcept {
  try {
    if (fertig) fertig(gesendet);
  } catch (...) {
  }
}

struct MeldungAuftrag {
  std::string text, version, sprache;
  bool mit_paket = true;
  SupportBesitz besitz;
  std::int64_t auftrag = 0;
  config::Config* cfg = nullptr;
  fs::path appdata, localappdata;
};

struct MeldungEnde {
  bool erfolg = false;
  std::string schluessel = OFFLINE;  // the job's error key
  std::string signal;                // the key `diagnoseFehler` carries, "" for none
  int pakete = -1;                   // `diagnoseGesendet`'s count, -1 for none
};

MeldungEnde meldung_senden(MeldungAuftrag& a) {
  MeldungEnde e;
  const auto log = [](const std::string& t) { Hauptbruecke::_fb_protokoll("diagnose: " + t); };
  try {
    log("start");
    const std::optional<account::AccountState> st = frischer_stand(a.besitz);
    const std::string pk = postfach::schluessel(a.cfg);
    if (pk.empty()) {
      log("kein Postfach-Schluessel, nichts gesendet");
      e.schluessel = e.signal = AUS;
      return e;
    }
    const std::string konto = konto_von(st);
    if (konto.empty()) {
      log("nicht angemeldet (kein Konto), nichts gesendet");
      e.schluessel = e.signal = NICHT_ANGEMELDET;
      return e;
    }
    const std::string token = st ? st->access_token : std::string();
    if (token.empty()) {
      log("nicht angemeldet (kein Token), nichts gesendet");
      e.schluessel = e.signal = NICHT_ANGEMELDET;
      return e;
    }
    bruecke_konto::_support_send_gate(a.besitz);
    const std::string meldung = postfach::neue_meldung();
    std::optional<std::string> paket;
    if (a.mit_paket) {
      try {
        const fs::path ziel = a.appdata / "diagnose" / ("versand-" + meldung.substr(0, 8) + ".zip");
        const fs::path pfad =
            diagnose_paket::bauen(ziel, a.appdata, a.localappdata, Hauptbruecke::_DIAGNOSE_MAX_FUER_VERSAND);
        std::ifstream f(pfad, std::ios::binary);
        if (!f) throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory));
        std::string bytes((std::istreambuf_iterator<char>(f)), {});
        if (!f.good() && !f.eof()) throw std::system_error(std::make_error_code(std::errc::io_error));
        paket = std::move(bytes);
      } catch (...) {
        log("Paket-Bau fehlgeschlagen: " + postfach::art(std::current_exception()));
      }
    }
    std::vector<std::string> teile;
    teile.push_back(umschlag::versiegle(Json{{"text", erste_zeichen(a.text, MAX_TEXT)},
                                             {"version", a.version},
                                             {"sprache", a.sprache},
                                             {"gesendet_at", postfach::jetzt_s()}},
                                        pk, konto, meldung));
    if (paket) {
      try {
        teile.push_back(umschlag::versiegle(
            Json{{"art", "datei"}, {"name", "diagnose.zip"}, {"daten", postfach::b64(*paket)}}, pk, konto, meldung));
      } catch (...) {
        log("Paket konnte nicht angehaengt werden: " + postfach::art(std::current_exception()));
      }
    }
    try {
      postfach::_schicke(teile, {konto, meldung, token, &a.besitz});
    } catch (const postfach::Abgelehnt& abgelehnt) {
      const std::string slug = postfach::_slug(abgelehnt);
      log("Server lehnt ab: HTTP " + std::to_string(abgelehnt.status()) + " " + (slug.empty() ? std::string("-") : slug));
      e.schluessel = e.signal = schluessel_fuer(slug);
      return e;
    } catch (const _SupportSessionChanged&) {
      throw;
    } catch (...) {
      log("Ausnahme: " + postfach::art(std::current_exception()));
      e.signal = OFFLINE;
      return e;
    }
    e.erfolg = true;
    log("gesendet, Meldung " + meldung.substr(0, 8) + ", " + std::to_string(teile.size()) + " Teile" +
        (paket ? ", Paket dabei" : ", ohne Paket"));
    e.pakete = static_cast<int>(teile.size()) - 1;
    return e;
  } catch (const _SupportSessionChanged&) {
    log("Anmeldung geändert, nichts gesendet");
    e.erfolg = false;
    e.schluessel = e.signal = GEAENDERT;
    return e;
  } catch (...) {
    log("Ausnahme: " + postfach::art(std::current_exception()));
    e.erfolg = false;
    e.signal = OFFLINE;
    return e;
  }
}

// The send state as the crash dialog sees it: a child of the bridge that
// sends a report with the package through the bridge's mailbox.
class DiagnoseQuelle : public ui::DiagnoseVersandQuelle {
 public:
  explicit DiagnoseQuelle(Hauptbruecke* b) : ui::DiagnoseVersandQuelle(b), b_(b) {
    QObject::connect(b, &Hauptbruecke::diagnoseVersandChanged, this, &ui::DiagnoseVersandQuelle::changed);
  }
  bool senden(const std::string& notiz) override { return b_->_postfach_senden(notiz, true); }
  std::string status() const override { return b_->diagnoseVersandStatus().toStdString(); }
  int pause() const override { return b_->diagnoseVersandPause(); }
  std::string fehler() const override { return b_->diagnoseVersandFehler().toStdString(); }

 private:
  Hauptbruecke* b_;
};

}  // namespace

void Hauptbruecke::_fb_protokoll(const std::string& text) noexcept {
  try {
    (void)logdatei::anhaengen(config::appdata_dir() / "quorvel.log",
                              log_schwaerzen::schwaerzen("[----] feedback: " + text + "\n"));
  } catch (...) {
  }
}

QVariantList Hauptbruecke::feedbackSchnellwahl() const {
  std::optional<std::string> protokoll;
  try {
    protokoll = logdatei::schwanz(config::appdata_dir() / "quorvel.log", 1500, 400000, true);
  } catch (...) {
    protokoll.reset();
  }
  QVariantList liste;
  try {
    for (const auto& k : feedback_schnellwahl::wahl_aus_protokoll(protokoll)) {
      const QString satz = tr(QStringLiteral("feedback.wahl.") + QString::fromStdString(k.id));
      QVariantMap m;
      m.insert(QStringLiteral("id"), QString::fromStdString(k.id));
      m.insert(QStringLiteral("art"), QString::fromStdString(k.art));
      m.insert(QStringLiteral("code"), QString::fromStdString(k.code));
      m.insert(QStringLiteral("satz"), satz);
      m.insert(QStringLiteral("betreff"),
               QString::fromStdString(feedback_schnellwahl::betreff(satz.toStdString(), k.code)));
      liste.append(m);
    }
  } catch (...) {
  }
  return liste;
}

bool Hauptbruecke::sendFeedback(const QString& text, const QString& email, const QVariant& bilder) {
  const std::string t = text.trimmed().toStdString();
  if (t.empty()) return false;
  FeedbackAuftrag a;
  a.text = t;
  a.email = email.trimmed().toStdString();
  // A text is a list of one; a false value none.
  QVariantList roh;
  const QVariant wert = _qml_wert(bilder);
  if (wert.typeId() == QMetaType::QString) {
    if (!wert.toString().isEmpty()) roh.append(wert);
  } else if (wert.canConvert<QVariantList>() && wert.typeId() != QMetaType::QVariantMap) {
    roh = wert.toList();
  }
  for (const QVariant& element : roh) {
    // A false element (none, false, 0) counts as empty text.
    const bool falsch = !element.isValid() || element.isNull() ||
                        (element.typeId() == QMetaType::Bool && !element.toBool()) ||
                        (element.canConvert<double>() && element.typeId() != QMetaType::QString && element.toDouble() == 0.0);
    std::string s = falsch ? std::string() : element.toString().toStdString();
    if (s.rfind("data:", 0) == 0) {
      const auto komma = s.find(',');
      s = komma == std::string::npos ? std::string() : s.substr(komma + 1);
    }
    if (!s.empty() && std::find(a.bilder.begin(), a.bilder.end(), s) == a.bilder.end()) a.bilder.push_back(s);
    if (a.bilder.size() >= static_cast<std::size_t>(MAX_FEEDBACK_IMAGES)) break;
  }
  a.besitz = bruecke_konto::_support_owner_snapshot();
  a.version = _get_app_version().toStdString();
  a.sprache = _get_ui_language().toStdString();
  a.cfg = config_;
  _fb_protokoll("start, " + std::to_string(a.bilder.size()) + " Bild(er) angefordert");
  const bool gestartet = im_hintergrund("Feedback", [a = std::move(a)](std::stop_token, const Zurueck& zurueck) mutable {
    zurueck(feedback_senden(std::move(a)));
  });
  if (!gestartet) {
    _fb_protokoll("Ausnahme: kein Arbeiter");
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT feedbackFehler(QString::fromUtf8(OFFLINE)); }, Qt::QueuedConnection);
  }
  return true;
}

std::string Hauptbruecke::_postfach_schluessel() { return postfach::schluessel(config_); }

bool Hauptbruecke::_aushang_gueltig(Json& aushang) const { return postfach::aushang_gueltig(aushang, config_); }

fs::path Hauptbruecke::_diagnose_localappdata() { return paths::nutzerordner("LOCALAPPDATA", branding::APP_NAME); }

bool Hauptbruecke::_postfach_senden(const std::string& text, bool mit_paket, std::function<void(bool)> fertig) {
  const QString t = QString::fromStdString(text).trimmed();
  if (t.isEmpty() || diagnose_versand_ == nullptr) {
    melde(fertig, false);
    return false;
  }
  MeldungAuftrag a;
  a.text = t.toStdString();
  a.mit_paket = mit_paket;
  a.besitz = bruecke_konto::_support_owner_snapshot();
  a.auftrag = diagnose_versand_->beginnen();
  if (a.auftrag == 0) {
    melde(fertig, false);
    return false;
  }
  a.version = _get_app_version().toStdString();
  a.sprache = _get_ui_language().toStdString();
  a.cfg = config_;
  a.appdata = config::appdata_dir();
  if (mit_paket) {
    try {
      a.localappdata = _diagnose_localappdata();
    } catch (...) {
      a.localappdata.clear();
    }
  }
  const std::int64_t auftrag = a.auftrag;
  const bool gestartet =
      im_hintergrund("Postfach", [a = std::move(a), fertig](std::stop_token, const Zurueck& zurueck) mutable {
        const MeldungEnde e = meldung_senden(a);
        zurueck([e, auftrag = a.auftrag](Hauptbruecke& b) {
          if (e.pakete >= 0) Q_EMIT b.diagnoseGesendet(e.pakete);
          if (!e.signal.empty()) Q_EMIT b.diagnoseFehler(QString::fromStdString(e.signal));
          if (b.diagnose_versand_) b.diagnose_versand_->abschliessen(auftrag, e.erfolg, e.schluessel);
        });
        melde(fertig, e.erfolg);
      });
  if (gestartet) return true;
  diagnose_versand_->abschliessen(auftrag, false, OFFLINE);
  melde(fertig, false);
  return false;
}

bool Hauptbruecke::_fehler_einzeln_senden(const std::string& text, std::function<void(bool)> fertig) {
  return _postfach_senden(text, false, std::move(fertig));
}

bool Hauptbruecke::diagnosePaketSenden(const QString& text) { return _postfach_senden(text.toStdString(), true); }

QString Hauptbruecke::diagnosePaketErstellen() {
  try {
    const fs::path appdata = config::appdata_dir();
    const fs::path pfad =
        diagnose_paket::bauen(diagnose_paket::standard_ziel(appdata), appdata, _diagnose_localappdata());
    std::error_code ec;
    if (!pfad.empty() && fs::is_regular_file(pfad, ec)) {
      _fb_protokoll("diagnose: Paket erstellt");
      return QString::fromStdString(pfad.string());
    }
    _fb_protokoll("diagnose: Paket-Erstellung ohne Ergebnis");
  } catch (...) {
    _fb_protokoll("diagnose: Erstellen fehlgeschlagen: " + postfach::art(std::current_exception()));
  }
  return {};
}

void Hauptbruecke::diagnosePaketOrdnerOeffnen() {
  try {
    const fs::path ordner = config::appdata_dir() / "diagnose";
    fs::create_directories(ordner);
    (void)QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(ordner.string())));
  } catch (...) {
    _fb_protokoll("diagnose: Ordner oeffnen fehlgeschlagen: " + postfach::art(std::current_exception()));
  }
}

QString Hauptbruecke::diagnoseVersandStatus() const { return diagnose_versand_ ? diagnose_versand_->status() : QString(); }
QString Hauptbruecke::diagnoseVersandFehler() const { return diagnose_versand_ ? diagnose_versand_->fehler() : QString(); }
int Hauptbruecke::diagnoseVersandPause() const { return diagnose_versand_ ? diagnose_versand_->rest() : 0; }

void Hauptbruecke::set_diagnose_uhr(std::function<double()> uhr) {
  delete diagnose_versand_;
  diagnose_versand_ = new DiagnoseVersand(this, std::move(uhr));
  connect(diagnose_versand_, &DiagnoseVersand::changed, this, &Hauptbruecke::diagnoseVersandChanged);
}

void Hauptbruecke::_verbinde_postfach() {
  set_diagnose_uhr({});
  new DiagnoseQuelle(this);
  // The rating report seals for the same mailbox key.
  if (!postfach_schluessel_) {
    postfach_schluessel_ = [this] { return postfach::schluessel(config_); };
  }
}

}  // namespace quorvel::fenster
