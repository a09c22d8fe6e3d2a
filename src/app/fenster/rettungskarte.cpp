// The rescue card of the main window: the latest rescued recording the
// controller reported, and the two ways back to its text. Only the owner
// who was signed in when the audio was stored ever sees or uses a card.
#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "account/account.h"
#include "core/call_stack.h"
#include "app/fenster/hauptbruecke.h"
#include "app/fenster/t_oder.h"
#include "core/diktat_codes.h"
#include "records/rettung/rettung.h"

namespace quorvel::fenster {

namespace {

namespace fs = std::filesystem;

std::string owner_key() noexcept {
  try {
    return account::rescue_owner_key();
  } catch (...) {
    return {};
  }
}

QString zeit_text(double zeit) {
  const std::time_t t = static_cast<std::time_t>(zeit);
  std::tm lokal{};
  char text[32] = {};
  if (!localtime_r(&t, &lokal) || std::strftime(text, sizeof text, "%d.%m.%Y %H:%M", &lokal) == 0) return {};
  return QString::fromUtf8(text);
}

QVariantMap karte(const rettung::Eintrag& e) {
  return {{"pfad", QString::fromStdString(e.pfad.string())},
          {"name", QString::fromStdString(e.name())},
          {"owner_key", QString::fromStdString(e.owner_key)},
          {"grund", QString::fromStdString(e.grund)},
          {"retryUnsafe", e.retry_unsafe || !diktat_codes::direkter_neuversuch(e.grund)},
          {"retry_unsafe", e.retry_unsafe},
          {"dauer", e.dauer_s},
          {"dauerText", QString::fromStdString(rettung::dauer_text(e.dauer_s))},
          {"zeit", e.zeit},
          {"zeitText", zeit_text(e.zeit)}};
}

// The recording of `pfad` when it lies in the rescue folder and belongs to
// the active owner; a path that leaves the folder through a link or "..",
// or a recording of anyone else, gives none.
std::optional<rettung::Eintrag> eigene(const QString& pfad) {
  const std::string owner = owner_key();
  if (pfad.isEmpty() || owner.empty()) return std::nullopt;
  const fs::path echt = fs::canonical(fs::absolute(pfad.toStdString()));
  if (echt.parent_path() != fs::canonical(rettung::ordner())) return std::nullopt;
  auto eintrag = rettung::_eintrag(echt);
  if (!eintrag || eintrag->owner_key != owner) return std::nullopt;
  return eintrag;
}

}  // namespace

QVariantList Hauptbruecke::geretteteAufnahmen() const {
  const QVariantList kopie = gerettete_;
  if (kopie.isEmpty()) return {};
  const std::string owner = owner_key();
  if (owner.empty() || kopie.front().toMap().value("owner_key").toString().toStdString() != owner) return {};
  return kopie;
}

void Hauptbruecke::rettung_zeigen(const QString& pfad) {
  try {
    const std::string owner = owner_key();
    if (owner.empty()) return;
    // A stored file alone is no event: only a recording the controller
    // reported becomes the card.
    for (const auto& e : rettung::alle(owner)) {
      if (e.pfad.string() != pfad.toStdString()) continue;
      const QVariantList neu{karte(e)};
      if (neu != gerettete_) {
        gerettete_ = neu;
        Q_EMIT rettungChanged();
      }
      return;
    }
  } catch (const std::exception& fehler) {
    // The message may hold the recording's path: only its kind is logged.
    qDebug() << "Rettungsereignis nicht lesbar:" << call_stack::type_name(fehler).c_str();
  }
}

void Hauptbruecke::rettung_aktualisieren() {
  ++rettung_aktualisiert_;
  if (gerettete_.isEmpty()) return;
  std::vector<std::string> da;
  try {
    for (const auto& e : rettung::alle(owner_key())) da.push_back(e.pfad.string());
  } catch (const std::exception& fehler) {
    qDebug() << "Rettungsspeicher nicht lesbar:" << call_stack::type_name(fehler).c_str();
    return;
  }
  const std::string pfad = gerettete_.front().toMap().value("pfad").toString().toStdString();
  if (std::find(da.begin(), da.end(), pfad) != da.end()) return;
  gerettete_.clear();
  Q_EMIT rettungChanged();
}

QVariantMap Hauptbruecke::rettungTexte() const {
  const QVariantList karten = geretteteAufnahmen();
  const std::string dauer = karten.isEmpty() ? std::string() : karten.front().toMap().value("dauerText").toString().toStdString();
  const auto text = [](const char* key, const char* deutsch, std::map<std::string, std::string> felder = {}) {
    try {
      return QString::fromStdString(t_oder(key, deutsch, felder));
    } catch (...) {
      return QString::fromUtf8(deutsch);
    }
  };
  return {{"karte", text("home.rettung.karte", "Ein Diktat ist nicht angekommen ({dauer}). Die Aufnahme ist gesichert.",
                         {{"dauer", dauer}})},
          {"erneut", text("home.rettung.erneut", "Erneut diktieren")},
          {"verlauf", text("home.rettung.verlauf", "In den Verlauf")}};
}

void Hauptbruecke::rettungErneut(const QString& pfad) {
  try {
    const auto e = eigene(pfad);
    // A recording that may have been typed in part is never typed blindly.
    if (!e || e->retry_unsafe || !diktat_codes::direkter_neuversuch(e->grund)) return;
    Q_EMIT rettungErneutRequested(QString::fromStdString(e->pfad.string()));
  } catch (...) {
  }
}

void Hauptbruecke::rettungInVerlauf(const QString& pfad) {
  try {
    // Into the history is safe for any recording: nothing is typed.
    if (const auto e = eigene(pfad)) Q_EMIT rettungVerlaufRequested(QString::fromStdString(e->pfad.string()));
  } catch (...) {
  }
}

// -- Owner check and preview

std::string Hauptbruecke::_rettung_owner_key() noexcept { return owner_key(); }

QVariantMap Hauptbruecke::_leere_rettung_preview() {
  return {{"phase", QString()}, {"path", QString()}, {"original", QString()}, {"draft", QString()},
          {"error", QString()}};
}

void Hauptbruecke::rettung_vorschau_einrichten() {
  connect(this, &Hauptbruecke::rettungVorschauBereit, this, &Hauptbruecke::_rettung_vorschau_bereit);
  connect(this, &Hauptbruecke::rettungVorschauFehler, this, &Hauptbruecke::_rettung_vorschau_fehler);
  connect(this, &Hauptbruecke::accountChanged, this, &Hauptbruecke::_rettung_konto_pruefen);
  connect(this, &Hauptbruecke::logoutStarted, this, &Hauptbruecke::_rettung_logout_start);
}

void Hauptbruecke::_rettung_konto_pruefen() {
  const std::string owner = owner_key();
  const bool wechsel = transition_laeuft_.load();
  if (!gerettete_.isEmpty() &&
      (wechsel || gerettete_.front().toMap().value("owner_key").toString().toStdString() != owner)) {
    gerettete_.clear();
    Q_EMIT rettungChanged();
  }
  if (!rettung_preview_owner_.empty() && (wechsel || rettung_preview_owner_ != owner)) rettungVorschauAbbrechen();
}

void Hauptbruecke::_rettung_logout_start() {
  rettungVorschauAbbrechen();
  if (!gerettete_.isEmpty()) {
    gerettete_.clear();
    Q_EMIT rettungChanged();
  }
}

QVariantMap Hauptbruecke::_get_rettung_preview() const {
  if (transition_laeuft_.load()) return _leere_rettung_preview();
  if (!rettung_preview_owner_.empty() && rettung_preview_owner_ != owner_key()) return _leere_rettung_preview();
  return rettung_preview_;
}

void Hauptbruecke::rettungVerwerfen(const QString& pfad) {
  try {
    const auto e = eigene(pfad);
    if (!e) return;
    rettung::verstecke(e->pfad);
  } catch (const std::exception& fehler) {
    qDebug() << "Rettung verwerfen fehlgeschlagen:" << call_stack::type_name(fehler).c_str();
    return;
  } catch (...) {
    return;
  }
  if (!gerettete_.isEmpty() && gerettete_.front().toMap().value("pfad").toString() == pfad) {
    gerettete_.clear();
    Q_EMIT rettungChanged();
  }
}

void Hauptbruecke::rettungVorschauStart(const QString& pfad) {
  _rettung_konto_pruefen();
  if (transition_laeuft_.load()) return;
  std::string owner = owner_key();
  if (!owner.empty() && owner == rettung_preview_owner_) {
    const QString phase = rettung_preview_.value("phase").toString();
    // One recognition at a time; a shown text stays, edits included.
    if (phase == "working") return;
    if (phase == "ready" && rettung_preview_.value("path").toString() == pfad) return;
  }
  rettungVorschauAbbrechen();
  owner = owner_key();
  std::string echt;
  try {
    if (owner.empty() || pfad.isEmpty()) return;
    const fs::path aufgeloest = fs::canonical(fs::absolute(pfad.toStdString()));
    if (aufgeloest.parent_path() != fs::canonical(rettung::ordner())) return;
    bool gefunden = false;
    for (const auto& e : rettung::alle(owner)) {
      std::error_code fehler;
      const fs::path p = fs::canonical(e.pfad, fehler);
      if (!fehler && p == aufgeloest) {
        gefunden = true;
        break;
      }
    }
    if (!gefunden) return;
    echt = aufgeloest.string();
  } catch (const std::exception& fehler) {
    qDebug() << "Rettungsvorschau nicht startbar:" << call_stack::type_name(fehler).c_str();
    return;
  } catch (...) {
    return;
  }
  const long long epoch = ++vorschau_epoch_;
  rettung_preview_owner_ = owner;
  rettung_preview_ = _leere_rettung_preview();
  rettung_preview_["phase"] = QStringLiteral("working");
  rettung_preview_["path"] = QString::fromStdString(echt);
  Q_EMIT rettungPreviewChanged();
  if (transition_laeuft_.load() || owner_key() != owner) {
    _rettung_konto_pruefen();
    return;
  }
  Q_EMIT rettungVorschauRequested(QString::fromStdString(echt), QString::fromStdString(owner), epoch);
}

bool Hauptbruecke::_rettung_vorschau_antwort_passt(const QString& pfad, const QString& owner_key_antwort,
                                                    long long epoch) {
  if (transition_laeuft_.load() || owner_key_antwort.toStdString() != owner_key()) {
    _rettung_konto_pruefen();
    return false;
  }
  return rettung_preview_.value("phase").toString() == "working" && rettung_preview_.value("path").toString() == pfad &&
         rettung_preview_owner_ == owner_key_antwort.toStdString() && epoch == vorschau_epoch_.load();
}

void Hauptbruecke::_rettung_vorschau_bereit(const QString& pfad, const QString& owner_key_antwort, long long epoch,
                                            const QString& text) {
  if (!_rettung_vorschau_antwort_passt(pfad, owner_key_antwort, epoch)) return;
  rettung_preview_ = _leere_rettung_preview();
  rettung_preview_["phase"] = QStringLiteral("ready");
  rettung_preview_["path"] = pfad;
  rettung_preview_["original"] = text;
  rettung_preview_["draft"] = text;
  Q_EMIT rettungPreviewChanged();
}

void Hauptbruecke::_rettung_vorschau_fehler(const QString& pfad, const QString& owner_key_antwort, long long epoch,
                                            const QString& fehler) {
  if (!_rettung_vorschau_antwort_passt(pfad, owner_key_antwort, epoch)) return;
  rettung_preview_ = _leere_rettung_preview();
  rettung_preview_["phase"] = QStringLiteral("error");
  rettung_preview_["path"] = pfad;
  rettung_preview_["error"] = fehler;
  Q_EMIT rettungPreviewChanged();
}

void Hauptbruecke::rettungVorschauText(const QString& text) {
  if (transition_laeuft_.load()) {
    _rettung_konto_pruefen();
    return;
  }
  if (rettung_preview_.value("phase").toString() != "ready" || rettung_preview_owner_ != owner_key()) return;
  if (rettung_preview_.value("draft").toString() == text) return;
  rettung_preview_["draft"] = text;
  Q_EMIT rettungPreviewChanged();
}

bool Hauptbruecke::rettungVorschauKopieren() {
  if (transition_laeuft_.load() || rettung_preview_.value("phase").toString() != "ready" ||
      rettung_preview_owner_ != owner_key()) {
    _rettung_konto_pruefen();
    return false;
  }
  try {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return false;
    QClipboard* ablage = QGuiApplication::clipboard();
    if (!ablage) return false;
    ablage->setText(rettung_preview_.value("draft").toString());
    return true;
  } catch (const std::exception& fehler) {
    qDebug() << "Rettungsvorschau kopieren fehlgeschlagen:" << call_stack::type_name(fehler).c_str();
    return false;
  } catch (...) {
    return false;
  }
}

void Hauptbruecke::rettungVorschauAbbrechen() {
  ++vorschau_epoch_;
  rettung_preview_owner_.clear();
  rettung_preview_ = _leere_rettung_preview();
  // Announced also when nothing was shown: the epoch moved, and the
  // controller's preview run watches this signal to stop.
  Q_EMIT rettungPreviewChanged();
}

}  // namespace quorvel::fenster
