// The avatar on the bridge: the parts worn and the colour as the settings
// hold them, shown only while the badges allow them; the one-time start
// sheet with its random figure; the debounced upload of the own choice;
// and other people's figures and decorations in the ranking.

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "account/profil.h"
#include "app/fenster/avatar_regeln.h"
#include "app/fenster/bruecke_werte.h"
#include "app/fenster/hauptbruecke.h"
#include "app/verdrahtung/zeitgeber.h"
#include "core/json_wert.h"
#include "core/text/utf8_text.h"
#include "records/abzeichen.h"
#include "records/stats.h"
#include "ui/widgets/i18n.h"

namespace quorvel::fenster {

namespace {

using Json = nlohmann::ordered_json;

// A settings or QML value as text: null and "" give ""; stripped or not.
std::string roh_text(const Json& wert) { return wert.is_null() ? std::string() : json_wert::als_text(wert); }
std::string text_getrimmt(const Json& wert) { return std::string(text::strip_utf8(roh_text(wert))); }
std::string qml_text(const QVariant& wert) {
  if (!wert.isValid() || wert.isNull()) return {};
  return std::string(text::strip_utf8(wert.toString().toStdString()));
}

// The part-state records of the statistics as last formed, and what they
// were formed from. Every binding to the parts reads them again on each
// badge change, and forming them sums every stored day.
struct GemerkterStand {
  std::mutex sperre;
  std::weak_ptr<stats::Stats> von;
  std::uint64_t stand = 0;
  std::string tag;
  std::uint64_t katalog = 0;
  Json teile;
  std::optional<QVariantList> qml;
};

GemerkterStand& gemerkt() {
  static GemerkterStand g;
  return g;
}

// Runs `lesen` on the part-state records of the current statistics (empty
// without them), formed anew only when the figures, the day or the texts
// moved since they were last formed.
template <class F>
auto mit_teile_stand(F&& lesen) {
  const auto s = stats::get();
  GemerkterStand& g = gemerkt();
  const std::lock_guard lock(g.sperre);
  if (!s) {
    g.von.reset();
    g.qml.reset();
    g.teile = Json::array();
    return lesen(g);
  }
  // Read before the records are formed: a change made meanwhile forms them
  // again on the next read.
  const std::uint64_t stand = s->stand();
  const std::uint64_t katalog = ui::i18n::katalog_stand();
  const std::string tag = stats::heute();
  if (g.von.lock() != s || g.stand != stand || g.katalog != katalog || g.tag != tag) {
    g.von.reset();
    g.qml.reset();
    g.teile = abzeichen::teile_stand(*s);
    g.von = s;
    g.stand = stand;
    g.katalog = katalog;
    g.tag = tag;
  }
  return lesen(g);
}

Json teile_stand() {
  return mit_teile_stand([](const GemerkterStand& g) { return g.teile; });
}

std::string feld(const Json& satz, const char* key) {
  const auto it = satz.find(key);
  return it == satz.end() ? std::string() : roh_text(*it);
}

// The wearable parts in the order of the part list: (part, compartment).
std::vector<std::pair<std::string, std::string>> tragbare(const Json& stand) {
  std::vector<std::pair<std::string, std::string>> aus;
  for (const Json& t : stand) {
    const auto it = t.find("tragbar");
    if (it != t.end() && json_wert::wahr(*it)) aus.emplace_back(feld(t, "teil"), feld(t, "fach"));
  }
  return aus;
}

std::size_t wuerfeln(double r, std::size_t n) {
  if (!std::isfinite(r)) r = 0.0;
  return std::min(n - 1, static_cast<std::size_t>(std::clamp(r, 0.0, 1.0) * static_cast<double>(n)));
}

}  // namespace

Json Hauptbruecke::_avatar_leer() { return avatar::leer(); }

bool Hauptbruecke::_avatar_farbe_gueltig(const std::string& wert) noexcept { return avatar::farbe_gueltig(wert); }

bool Hauptbruecke::_avatar_teil_gueltig(const std::string& wert, const std::string& fach) noexcept {
  return avatar::teil_gueltig(wert, fach);
}

void Hauptbruecke::_verbinde_avatar() {
  connect(this, &Hauptbruecke::accountChanged, this, &Hauptbruecke::avatarStartChanged);
  // A changed showcase travels with the avatar.
  set_vitrine_geaendert([this] { _avatar_wahl_planen(); });
}

std::map<std::string, std::string> Hauptbruecke::_avatar_tragbar() const {
  std::map<std::string, std::string> aus;
  for (auto& [teil, fach] : tragbare(teile_stand())) aus[teil] = fach;
  return aus;
}

std::map<std::string, bool> Hauptbruecke::_avatar_faerbbar() const {
  std::map<std::string, bool> aus;
  for (const Json& t : teile_stand()) {
    const auto it = t.find("faerbbar");
    aus[feld(t, "teil")] = it != t.end() && json_wert::wahr(*it);
  }
  return aus;
}

Json Hauptbruecke::_avatar_teile() const {
  Json teile{{"brille", ""}, {"kappe", ""}, {"zeichen", ""}};
  try {
    const auto tragbar = _avatar_tragbar();
    for (const auto& [fach, schluessel] : avatar::SCHLUESSEL) {
      const std::string teil = text_getrimmt(_cfg(std::string(schluessel), ""));
      const auto it = tragbar.find(teil);
      if (!teil.empty() && it != tragbar.end() && it->second == fach) teile[std::string(fach)] = teil;
    }
  } catch (...) {
  }
  return teile;
}

QVariantMap Hauptbruecke::_get_avatar_teile() const { return als_qml(_avatar_teile()).toMap(); }

QString Hauptbruecke::_get_avatar_farbe() const {
  try {
    const std::string farbe = text_getrimmt(_cfg("avatar_farbe", ""));
    return avatar::farbe_gueltig(farbe) ? QString::fromStdString(farbe) : QString();
  } catch (...) {
    return {};
  }
}

QVariantList Hauptbruecke::_get_avatar_palette() const {
  QVariantList aus;
  for (const auto farbe : avatar::PALETTE) aus.push_back(QString::fromLatin1(farbe.data(), farbe.size()));
  return aus;
}

QVariantList Hauptbruecke::_get_avatar_teile_stand() const {
  try {
    return mit_teile_stand([](GemerkterStand& g) {
      if (!g.qml) g.qml = als_qml(g.teile).toList();
      return *g.qml;
    });
  } catch (...) {
    return {};
  }
}

QVariant Hauptbruecke::_get_avatar_faecher() const {
  try {
    QVariantMap namen;
    for (const auto& [fach, name] : abzeichen::faecher_namen())
      namen.insert(QString::fromStdString(fach), QString::fromStdString(name));
    return namen;
  } catch (...) {
    return QVariantMap();
  }
}

bool Hauptbruecke::_get_avatar_start_faellig() const {
  try {
    // Guests have no ranking to be seen in; the flag stays for later.
    if (_ist_gast(_account_state().get())) return false;
    return !json_wert::wahr(_cfg("avatar_start_gezeigt", false));
  } catch (...) {
    return false;
  }
}

Json Hauptbruecke::_avatar_wahl_eigen() const noexcept {
  try {
    Json satz = avatar::leer();
    satz["farbe"] = _get_avatar_farbe().toStdString();
    const Json teile = _avatar_teile();
    const auto gold = _avatar_faerbbar();
    long long maske = 0;
    for (const auto& [fach, bit] : avatar::GOLD_BITS) {
      const std::string teil = teile.value(std::string(fach), std::string());
      satz[std::string(fach)] = teil;
      if (const auto it = gold.find(teil); !teil.empty() && it != gold.end() && it->second) maske += bit;
    }
    satz["gold"] = maske;
    satz["level"] = std::max(0, statistik_.level);
    return satz;
  } catch (...) {
    return avatar::leer();
  }
}

bool Hauptbruecke::_avatar_hat_wahl() const noexcept {
  try {
    if (!_get_avatar_farbe().isEmpty()) return true;
    const Json teile = _avatar_teile();
    for (const auto& [fach, teil] : teile.items())
      if (!teil.get<std::string>().empty()) return true;
    return false;
  } catch (...) {
    return false;
  }
}

void Hauptbruecke::_avatar_wahl_planen() noexcept {
  try {
    if (!avatar_.sende_timer) {
      avatar_.sende_timer = _zeitgeber().takt(static_cast<int>(_AVATAR_SENDE_FRIST_S * 1000), false,
                                              [ich = QPointer<Hauptbruecke>(this)] {
                                                if (ich) ich->_avatar_wahl_senden();
                                              });
    }
    // A new start pushes the upload back by the whole debounce time.
    avatar_.sende_timer->start();
  } catch (...) {
  }
}

bool Hauptbruecke::avatar_upload_geplant() const { return avatar_.sende_timer && avatar_.sende_timer->aktiv(); }

void Hauptbruecke::_avatar_wahl_senden() noexcept {
  try {
    // Record and showcase are read here, on the interface thread; only the
    // request runs on a worker.
    const Json satz = _avatar_wahl_eigen();
    Json vitrine = Json::array();
    for (const auto& k : _get_abzeichen_vitrine()) vitrine.push_back(k);
    const Json body{{"avatar_farbe", satz["farbe"]},     {"avatar_brille", satz["brille"]},
                    {"avatar_kappe", satz["kappe"]},     {"avatar_zeichen", satz["zeichen"]},
                    {"avatar_gold", satz["gold"]},       {"abzeichen", vitrine}};
    AvatarSenden senden = avatar_.senden ? avatar_.senden : AvatarSenden(account::push_avatar_wahl);
    im_hintergrund("AvatarWahl", [senden = std::move(senden), body](std::stop_token, const Zurueck&) {
      // The choice stays in the settings and goes out with the next change.
      try {
        (void)senden(body);
      } catch (...) {
      }
    });
  } catch (...) {
  }
}

void Hauptbruecke::avatarTeilSetzen(const QVariant& fach_wert, const QVariant& teil_wert) {
  const std::string fach = qml_text(fach_wert);
  const std::string teil = qml_text(teil_wert);
  const auto eintrag = std::find_if(avatar::SCHLUESSEL.begin(), avatar::SCHLUESSEL.end(),
                                    [&](const auto& s) { return s.fach == fach; });
  if (eintrag == avatar::SCHLUESSEL.end()) return;
  if (!teil.empty()) {
    const auto tragbar = _avatar_tragbar();
    const auto it = tragbar.find(teil);
    if (it == tragbar.end() || it->second != fach) return;
  }
  const std::string schluessel(eintrag->schluessel);
  if (roh_text(_cfg(schluessel, "")) == teil) return;
  _cfg_set(schluessel, teil);
  _cfg_save();
  Q_EMIT avatarChanged();
  _avatar_wahl_planen();
}

void Hauptbruecke::avatarFarbeSetzen(const QVariant& farbe_wert) {
  const std::string farbe = qml_text(farbe_wert);
  if (!farbe.empty() && !avatar::farbe_gueltig(farbe)) return;
  if (roh_text(_cfg("avatar_farbe", "")) == farbe) return;
  _cfg_set("avatar_farbe", farbe);
  _cfg_save();
  Q_EMIT avatarChanged();
  _avatar_wahl_planen();
}

namespace {

double zufall(const std::function<double()>& quelle) {
  if (quelle) return quelle();
  static thread_local std::mt19937 gen{std::random_device{}()};
  return std::uniform_real_distribution<double>(0.0, 1.0)(gen);
}

}  // namespace

void Hauptbruecke::avatarStartZufall() {
  try {
    if (_avatar_hat_wahl()) return;
    avatarFarbeSetzen(QString::fromLatin1(avatar::PALETTE[wuerfeln(zufall(avatar_.zufall), avatar::PALETTE.size())].data()));
    const auto alle = tragbare(teile_stand());
    for (const auto& [fach, schluessel] : avatar::SCHLUESSEL) {
      std::vector<std::string> teile;
      for (const auto& [teil, f] : alle)
        if (f == fach) teile.push_back(teil);
      if (teile.empty()) continue;
      // A part in 55 of 100 figures.
      if (zufall(avatar_.zufall) < 0.45) continue;
      avatarTeilSetzen(QString::fromLatin1(fach.data(), fach.size()),
                       QString::fromStdString(teile[wuerfeln(zufall(avatar_.zufall), teile.size())]));
    }
  } catch (...) {
  }
}

void Hauptbruecke::avatarStartSchliessen() {
  try {
    // Nobody stays in the one default colour of the ranking.
    if (_get_avatar_farbe().isEmpty())
      avatarFarbeSetzen(QString::fromLatin1(avatar::PALETTE[wuerfeln(zufall(avatar_.zufall), avatar::PALETTE.size())].data()));
  } catch (...) {
  }
  try {
    _cfg_set("avatar_start_gezeigt", true);
    _cfg_save();
  } catch (...) {
  }
  Q_EMIT avatarStartChanged();
}

Json Hauptbruecke::_avatar_wahl_fremd(const Json& zeile) noexcept { return avatar::wahl_fremd(zeile); }

std::string Hauptbruecke::_zier_text(const Json& kennungen, long long hoechstens) noexcept {
  return avatar::zier_text(kennungen, std::max(0LL, hoechstens));
}

std::string Hauptbruecke::_zier_eigen() const noexcept {
  try {
    Json kennungen = Json::array();
    for (const auto& k : _get_abzeichen_vitrine()) kennungen.push_back(k);
    return _zier_text(kennungen, ABZEICHEN_VITRINE_MAX);
  } catch (...) {
    return {};
  }
}

std::string Hauptbruecke::_zier_fremd(const Json& zeile) noexcept {
  return avatar::zier_fremd(zeile, ABZEICHEN_VITRINE_MAX);
}

}  // namespace quorvel::fenster
