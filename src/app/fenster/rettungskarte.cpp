// The rescue card of the main window: the latest rescued recording the
// controller reported, and the two ways back to its text. Only the owner
// who was signed in when the audio was stored ever sees or uses a card.
#include <QDebug>

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "account/account.h"
#include "app/fenster/hauptbruecke.h"
#include "app/fenster/t_oder.h"
#include "core/diktat_codes.h"
#include "records/rettung/rettung.h"

namespace quorvel::start {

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

Hauptbruecke::Hauptbruecke(QObject* parent) : QObject(parent) {
  connect(this, &Hauptbruecke::rettungNeu, this, &Hauptbruecke::rettung_zeigen);
  // A settings run's end completes a waiting sign-in.
  connect(this, &Hauptbruecke::settingsSyncFinished, this, &Hauptbruecke::_on_settings_sync_finished);
  bewertung_einrichten();
  update_einrichten();
  // The ranking's running values belong to the account signed in now.
  konto_seite_.lb_konto_marke = _acct_key();
  konto_hinweise_einrichten();
  onb_download_einrichten();
  sprachwechsel_einrichten();
  _mikrofonliste_anmelden();
  _fehlerhinweis_anmelden();
}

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
    qDebug() << "Rettungsereignis nicht lesbar:" << fehler.what();
  }
}

void Hauptbruecke::rettung_aktualisieren() {
  ++rettung_aktualisiert_;
  if (gerettete_.isEmpty()) return;
  std::vector<std::string> da;
  try {
    for (const auto& e : rettung::alle(owner_key())) da.push_back(e.pfad.string());
  } catch (const std::exception& fehler) {
    qDebug() << "Rettungsspeicher nicht lesbar:" << fehler.what();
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

}  // namespace quorvel::start
