#include "ui/qml/umwandeln_fenster.h"

#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QJSValue>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "core/aussehen.h"
#include "core/paths.h"
#include "platform/chrome_api.h"
#include "platform/shell_identity.h"
#include "platform/shell_open.h"
#include "ui/qml/versteck_sicht.h"
#include "ui/shell/bild_quellen.h"
#include "ui/shell/window.h"
#include "ui/widgets/fonts.h"
#include "watch/qt/szenengraph_wache.h"

namespace quorvel::ui_qml::umwandeln_fenster {

namespace {

double steady_s() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

QString letzter_teil(const std::string& pfad) {
  if (pfad.empty()) return {};
  // The run keeps the paths as they came; either separator ends a folder.
  const auto pos = pfad.find_last_of("/\\");
  return QString::fromStdString(pos == std::string::npos ? pfad : pfad.substr(pos + 1));
}

// A value from the view as a sentence's placeholder: whole numbers stay
// whole even when the script hands them over as reals.
std::optional<konverter::texte::Wert> als_wert(const QVariant& v) {
  switch (v.metaType().id()) {
    case QMetaType::Bool:
      return konverter::texte::Wert(std::string(v.toBool() ? "true" : "false"));
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
      return konverter::texte::Wert(static_cast<std::int64_t>(v.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float: {
      const double d = v.toDouble();
      if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9.0e15)
        return konverter::texte::Wert(static_cast<std::int64_t>(d));
      return konverter::texte::Wert(d);
    }
    default:
      if (v.canConvert<QString>()) return konverter::texte::Wert(v.toString().toStdString());
      return std::nullopt;
  }
}

konverter::texte::Werte als_werte(QVariant werte) {
  konverter::texte::Werte out;
  if (werte.metaType() == QMetaType::fromType<QJSValue>()) werte = werte.value<QJSValue>().toVariant();
  if (!werte.isValid() || werte.isNull()) return out;
  if (!werte.canConvert<QVariantMap>()) return out;
  const QVariantMap m = werte.toMap();
  for (auto it = m.constBegin(); it != m.constEnd(); ++it) {
    auto w = als_wert(it.value());
    if (!w) return {};  // one value that is no text or number: no parameters at all
    out.emplace_back(it.key().toStdString(), std::move(*w));
  }
  return out;
}

bool wenig_bewegung() noexcept {
  try {
    return aussehen::windows_animationen_aus();
  } catch (...) {
    return false;
  }
}

// Where the desktop keeps square corners, the view's own rounded frame on a
// transparent window stands; any failure leaves the corners as they are.
void runde_ecken(QWindow* win) noexcept {
  try {
    if (auto api = platform::chrome_api()) {
      (void)api->dwm_set_window_attribute(static_cast<platform::Hwnd>(win->winId()),
                                          platform::DWMWA_WINDOW_CORNER_PREFERENCE, platform::DWMWCP_ROUND);
    }
  } catch (...) {
  }
}

}  // namespace

std::optional<std::string> deutsch(std::string_view key) {
  static const std::map<std::string_view, std::string_view> TEXTE = {
      {"explorer_umw_titel", "Umwandeln"},
      {"explorer_umw_laeuft", "{fertig} von {gesamt} umgewandelt"},
      {"explorer_umw_fertig", "Fertig. {fertig} von {gesamt} umgewandelt."},
      {"explorer_umw_fehler_teil", "{n} nicht umgewandelt."},
      {"explorer_umw_abgebrochen", "Abgebrochen."},
      {"explorer_umw_wartet", "Wartet"},
      {"explorer_umw_abbrechen", "Abbrechen"},
      {"explorer_umw_ordner", "Ordner zeigen"},
      {"explorer_umw_schliessen", "Schließen"},
  };
  const auto it = TEXTE.find(key);
  if (it == TEXTE.end()) return std::nullopt;
  return std::string(it->second);
}

UmwandelnBruecke::UmwandelnBruecke(ex::Lauf& lauf, ex::Sammelstelle* sammelstelle, Oeffner oeffner, QObject* parent,
                                   Uhr uhr)
    : QObject(parent),
      lauf_(lauf),
      st_(sammelstelle),
      oeffner_(std::move(oeffner)),
      uhr_(uhr ? std::move(uhr) : Uhr(steady_s)),
      zu_timer_(new QTimer(this)),
      takt_(new QTimer(this)),
      netz_(new QTimer(this)) {
  if (!oeffner_) oeffner_ = [](const std::string& pfad) { platform::im_dateimanager_zeigen(pfad); };
  zu_timer_->setSingleShot(true);
  connect(zu_timer_, &QTimer::timeout, this, &UmwandelnBruecke::zu_versuchen);
  takt_->setSingleShot(true);
  takt_->setInterval(TAKT_MS);
  connect(takt_, &QTimer::timeout, this, &UmwandelnBruecke::neu_lesen);
  netz_->setInterval(NETZ_MS);
  connect(netz_, &QTimer::timeout, this, &UmwandelnBruecke::netz_tick);
  connect(this, &UmwandelnBruecke::anstoss_, this, &UmwandelnBruecke::anstossen_hauptfaden, Qt::QueuedConnection);
  netz_->start();
  neu_lesen();
}

UmwandelnBruecke::~UmwandelnBruecke() = default;

int UmwandelnBruecke::gesamt() const { return zahlen_ ? zahlen_->gesamt : 0; }
int UmwandelnBruecke::erledigt() const { return zahlen_ ? zahlen_->fertig : 0; }
int UmwandelnBruecke::fehler() const { return zahlen_ ? zahlen_->fehler : 0; }
double UmwandelnBruecke::anteil() const { return zahlen_ ? zahlen_->anteil : 0.0; }
bool UmwandelnBruecke::abgebrochen() const { return lauf_.abgebrochen(); }

void UmwandelnBruecke::anstossen() { Q_EMIT anstoss_(); }

void UmwandelnBruecke::anstossen_hauptfaden() {
  if (!takt_->isActive()) takt_->start();
}

void UmwandelnBruecke::neu_lesen() {
  QVariantList liste;
  for (const ex::Posten& p : lauf_.posten()) {
    QVariantMap m;
    m.insert(QStringLiteral("name"), letzter_teil(p.quelle));
    m.insert(QStringLiteral("quelle"), QString::fromStdString(p.quelle));
    m.insert(QStringLiteral("ziel"), QString::fromStdString(lauf_.ziel_name(p.ziel)));
    m.insert(QStringLiteral("status"), QString::fromStdString(p.status));
    m.insert(QStringLiteral("fortschritt"), static_cast<double>(p.fortschritt));
    m.insert(QStringLiteral("ausgabe"), QString::fromStdString(p.ausgabe));
    m.insert(QStringLiteral("ausgabeName"), letzter_teil(p.ausgabe));
    m.insert(QStringLiteral("meldung"), QString::fromStdString(p.meldung));
    m.insert(QStringLiteral("hinweis"), QString::fromStdString(p.hinweis));
    liste.push_back(m);
  }
  liste_ = std::move(liste);
  zahlen_ = lauf_.zahlen();
  const bool jetzt_fertig = lauf_.fertig();
  if (jetzt_fertig && !fertig_) zu_planen();
  // New files after the finish: the planned close waits for them.
  if (!jetzt_fertig) zu_timer_->stop();
  fertig_ = jetzt_fertig;
  Q_EMIT geaendert();
}

void UmwandelnBruecke::netz_tick() {
  const bool jetzt = lauf_.fertig();
  if (jetzt != fertig_ || !jetzt) anstossen_hauptfaden();
}

void UmwandelnBruecke::zu_planen() {
  const ex::Zahlen z = lauf_.zahlen();
  const int frist = z.fehler == 0 && z.abgebrochen == 0 ? ZU_NACH_ERFOLG_MS : ZU_NACH_FEHLER_MS;
  zu_spaetestens_ = uhr_() + (frist + MAUS_HAELT_HOECHSTENS_MS) / 1000.0;
  zu_timer_->start(frist);
}

void UmwandelnBruecke::zu_versuchen() {
  if (maus_ && uhr_() < zu_spaetestens_.value_or(0.0)) {
    zu_timer_->start(MAUS_NOCHMAL_MS);
    return;
  }
  schliessen();
}

void UmwandelnBruecke::mausDarauf(bool darauf) { maus_ = darauf; }

void UmwandelnBruecke::schliessen() {
  if (st_) {
    // Under the collector's lock: a request either reaches the run before
    // the check and keeps the window, or finds the collector closed and its
    // sender converts the files itself.
    if (!st_->zu_wenn(0.0, [this] { return lauf_.fertig(); })) return;
  } else if (!lauf_.fertig()) {
    lauf_.abbrechen();
  }
  Q_EMIT zuGewuenscht();
}

void UmwandelnBruecke::abbrechen() {
  lauf_.abbrechen();
  if (st_) st_->schliessen();
}

void UmwandelnBruecke::zeigen(const QString& pfad) const {
  if (oeffner_) oeffner_(pfad.toStdString());
}

void UmwandelnBruecke::ordnerZeigen() {
  for (const QVariant& v : liste_) {
    const QVariantMap m = v.toMap();
    const QString ausgabe = m.value(QStringLiteral("ausgabe")).toString();
    if (m.value(QStringLiteral("status")).toString() == QLatin1String("fertig") && !ausgabe.isEmpty()) {
      zeigen(ausgabe);
      return;
    }
  }
  if (!liste_.isEmpty()) zeigen(liste_.front().toMap().value(QStringLiteral("quelle")).toString());
}

void UmwandelnBruecke::dateiZeigen(const QString& pfad) {
  // Only what the window shows: the view cannot reveal any other path.
  for (const QVariant& v : liste_) {
    const QVariantMap m = v.toMap();
    const QString ausgabe = m.value(QStringLiteral("ausgabe")).toString();
    if ((!ausgabe.isEmpty() && ausgabe == pfad) || m.value(QStringLiteral("quelle")).toString() == pfad) {
      zeigen(pfad);
      return;
    }
  }
}

QString UmwandelnBruecke::tr(const QString& key) const { return trv(key, {}); }

QString UmwandelnBruecke::trv(const QString& key, const QVariant& werte) const {
  const std::string k = key.toStdString();
  const std::string de = deutsch(k).value_or(k);
  konverter::texte::Werte w;
  try {
    w = als_werte(werte);
  } catch (...) {
    w.clear();
  }
  return QString::fromStdString(lauf_.text(konverter::texte::T(k, de, std::move(w)), k));
}

bool UmwandelnBruecke::zu_geplant() const { return zu_timer_->isActive(); }
int UmwandelnBruecke::zu_in_ms() const { return zu_timer_->isActive() ? zu_timer_->interval() : -1; }

void UmwandelnBruecke::zu_jetzt_ausloesen() {
  if (!zu_timer_->isActive()) return;
  zu_timer_->stop();
  zu_versuchen();
}

void UmwandelnBruecke::netz_jetzt_ausloesen() { netz_tick(); }

QPoint platz_in(const QRect& flaeche, const QSize& fenster) {
  return {flaeche.x() + std::max(0, flaeche.width() - fenster.width() - RAND),
          flaeche.y() + std::max(0, flaeche.height() - fenster.height() - RAND)};
}

void platzieren(QWindow* win, QScreen* bildschirm) {
  if (!win || !bildschirm) return;
  if (schirm_von(win) != bildschirm) win->setScreen(bildschirm);
  win->setPosition(platz_in(bildschirm->availableGeometry(), win->size()));
}

QScreen* bildschirm_am_zeiger() {
  const QPoint zeiger = QCursor::pos();
  for (QScreen* s : QGuiApplication::screens()) {
    if (s && s->geometry().contains(zeiger)) return s;
  }
  return QGuiApplication::primaryScreen();
}

namespace {

int argc_ = 1;
char programm_[] = "quorvel-umwandeln";
char* argv_[] = {programm_, nullptr};

}  // namespace

HinweisFenster::HinweisFenster(ex::Lauf& lauf, ex::Sammelstelle* sammelstelle, Oeffner oeffner, const QString& datei) {
  // A taskbar group of its own, apart from the main program's.
  try {
    (void)platform::SetCurrentProcessExplicitAppUserModelID(APP_ID);
  } catch (...) {
  }
  // The conversion switches are not Qt's: the application sees only its name.
  app_ = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app_) {
    eigene_app_ = std::make_unique<QGuiApplication>(argc_, argv_);
    app_ = eigene_app_.get();
  }
  app_->setQuitOnLastWindowClosed(true);
  try {
    ui::fonts::load_fonts();
  } catch (...) {
    // The system font stands in.
  }
  try {
    const std::filesystem::path icon = paths::app_root() / "assets" / "quorvel.ico";
    if (std::filesystem::is_regular_file(icon)) app_->setWindowIcon(QIcon(QString::fromStdString(icon.string())));
  } catch (...) {
    // No icon.
  }
  backend_ = std::make_unique<HinweisBackend>(wenig_bewegung());
  bruecke_ = std::make_unique<UmwandelnBruecke>(lauf, sammelstelle, std::move(oeffner));
  eng_ = std::make_unique<QQmlApplicationEngine>();
  szenengraph_wache::engine_anbinden(eng_.get());
  const QString ordner = QString::fromStdString(QML_DIR().string());
  eng_->rootContext()->setContextProperty(QStringLiteral("Backend"), backend_.get());
  eng_->rootContext()->setContextProperty(QStringLiteral("Umwandeln"), bruecke_.get());
  eng_->addImageProvider(QStringLiteral("lucide"), new LucideImageProvider());
  eng_->addImportPath(ordner);
  eng_->load(QUrl::fromLocalFile(ordner + QLatin1Char('/') + datei));
  if (eng_->rootObjects().isEmpty()) throw std::runtime_error(NICHT_GELADEN);
  win_ = qobject_cast<QQuickWindow*>(eng_->rootObjects().front());
  if (!win_) throw std::runtime_error(NICHT_GELADEN);
  platzieren(win_, bildschirm_am_zeiger());
  // A taller view stays on the screen it is on, wherever the pointer is now.
  QObject::connect(win_, &QWindow::heightChanged, win_, [w = win_](int) { platzieren(w, schirm_von(w)); });
  win_->show();
  runde_ecken(win_);
  QObject::connect(bruecke_.get(), &UmwandelnBruecke::zuGewuenscht, app_, &QCoreApplication::quit,
                   Qt::QueuedConnection);
}

HinweisFenster::~HinweisFenster() {
  if (win_) win_->hide();
  eng_.reset();
  bruecke_.reset();
  backend_.reset();
  eigene_app_.reset();
}

void HinweisFenster::anstossen() {
  if (bruecke_) bruecke_->anstossen();
}

void HinweisFenster::ausfuehren() { app_->exec(); }

ex::FensterBauer hinweis_fenster_bauer() {
  return [](ex::Lauf& lauf, ex::Sammelstelle* st) -> std::unique_ptr<ex::Fenster> {
    return std::make_unique<HinweisFenster>(lauf, st);
  };
}

}  // namespace quorvel::ui_qml::umwandeln_fenster

