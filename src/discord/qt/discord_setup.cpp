#include "discord/qt/discord_setup.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "core/text/utf8_text.h"
#include "discord/discord_einrichtung.h"
#include "discord/profil/manager.h"
#include "discord/push_mute.h"
#include "discord/pushmute/erkennung.h"
#include "discord/qt/setup_lauf.h"

namespace quorvel::discord_einrichtung {

namespace {

using Json = nlohmann::ordered_json;

QVariantMap anfangsstand(bool preview, bool profil) {
  return {{"step", 0},
          {"phase", QStringLiteral("idle")},
          {"busy", false},
          {"micLevel", 0.0},
          {"discordRunning", false},
          {"discordInstalled", false},
          {"configured", false},
          {"micPassed", false},
          {"testPassed", false},
          {"verification", QStringLiteral("none")},
          {"error", QString()},
          {"canContinue", false},
          {"enabled", false},
          {"previewMode", preview},
          {"keyCountdown", 0},
          {"keyTransferPending", false},
          {"keyStation", 0},
          {"keySent", false},
          {"phaseProgress", 0.0},
          {"discordOpened", false},
          {"profileSetup", profil},
          {"profileVerified", false},
          {"hotkeyOwned", false},
          {"profileStep", QString()},
          {"profileStepNr", 0}};
}

// Whether the page may offer "continue": nothing runs and the step's goal
// is reached.
bool weiter(const QVariantMap& stand) {
  if (stand.value("busy").toBool()) return false;
  switch (stand.value("step").toInt()) {
    case 0: return stand.value("discordRunning").toBool();
    case 1: return stand.value("configured").toBool();
    case 2: return stand.value("micPassed").toBool();
    case 3:
    case 4: return stand.value("testPassed").toBool();
    default: return false;
  }
}

const QString NONE = QStringLiteral("none");
const QString IDLE = QStringLiteral("idle");
const QString STORAGE = QStringLiteral("discord.setup.error.storage");

bool ist(const QString& a, const char* b) { return a == QLatin1String(b); }

SetupUhr echte_uhr() {
  return {[] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); },
          [](Abbruch& a, double s) { return a.warten(s); }};
}

}  // namespace

void Abbruch::setzen() {
  {
    const std::lock_guard lock(m_);
    gesetzt_ = true;
  }
  cv_.notify_all();
}

bool Abbruch::gesetzt() const {
  const std::lock_guard lock(m_);
  return gesetzt_;
}

bool Abbruch::warten(double sekunden) {
  std::unique_lock lock(m_);
  return cv_.wait_for(lock, std::chrono::duration<double>(std::max(0.0, sekunden)), [this] { return gesetzt_; });
}

DiscordSetup::DiscordSetup(QObject* parent, SetupOptionen o)
    : QObject(parent),
      stand_(anfangsstand(o.preview, static_cast<bool>(o.adapter.install_hotkey))),
      preview_(o.preview),
      context_id_(o.context_id.value_or("")),
      adapter_(std::move(o.adapter)),
      uhr_(o.uhr.jetzt && o.uhr.warten ? std::move(o.uhr) : echte_uhr()),
      post_(std::make_shared<SetupPost>()) {
  post_->ziel = this;
  connect(this, &DiscordSetup::_message, this, &DiscordSetup::_receive);
  connect(this, &DiscordSetup::_finished, this, &DiscordSetup::_complete);
  if (!preview_ && !o.store_path.empty()) store_ = o.store_path;
  context_ids_.insert(context_id_);
  for (const auto& alias : o.context_aliases) {
    if (!alias.empty()) context_ids_.insert(alias);
  }
  _load();
  _update({});
}

DiscordSetup::DiscordSetup(QObject* parent, bool preview, bool profil, bool manual)
    : QObject(parent),
      stand_(anfangsstand(preview, profil)),
      preview_(preview),
      manual_(manual),
      uhr_(echte_uhr()),
      post_(std::make_shared<SetupPost>()) {
  post_->ziel = this;
  connect(this, &DiscordSetup::_message, this, &DiscordSetup::_receive);
  connect(this, &DiscordSetup::_finished, this, &DiscordSetup::_complete);
  context_ids_.insert(context_id_);
  stand_["canContinue"] = weiter(stand_);
}

DiscordSetup::~DiscordSetup() {
  {
    const std::lock_guard lock(post_->m);
    post_->ziel = nullptr;
  }
  if (cancel_) cancel_->setzen();
  // The job only waits on its mark now, or on one adapter call.
  if (worker_.joinable()) worker_.join();
}

bool DiscordSetup::is_busy() const {
  return post_->aktiv.load() >= 0 || cleanup_guard_steht() || aktivierung_offen_ ||
         stand_.value(QStringLiteral("busy")).toBool();
}

bool DiscordSetup::cleanup_guard_steht() const { return post_->guard() != nullptr; }

void DiscordSetup::_update(const QVariantMap& aenderungen) {
  for (auto it = aenderungen.begin(); it != aenderungen.end(); ++it) stand_[it.key()] = it.value();
  stand_["canContinue"] = weiter(stand_);
  Q_EMIT snapshotChanged();
}

void DiscordSetup::dispatch(const QString& aktion) {
  if (aktivierung_offen_) {
    if (!ist(aktion, "cancel")) return;
    aktivierung_offen_ = false;
    _update({{"busy", false}, {"enabled", false}, {"phase", IDLE}});
    Q_EMIT closed();
    return;
  }
  if (post_->aktiv.load() >= 0) {
    const bool merken = profile_job_ ? ist(aktion, "cancel")
                                     : ist(aktion, "back") || ist(aktion, "cancel") || ist(aktion, "reset");
    if (!merken) return;
    pending_ = aktion;
    // A profile change runs to its end; anything else is stopped, and
    // whatever it still says is dropped.
    if (profile_job_) return;
    ++generation_;
    if (cancel_) cancel_->setzen();
    _update({{"micLevel", 0.0}});
    return;
  }
  if (cleanup_guard_steht()) {
    if (ist(aktion, "retry")) _launch(QStringLiteral("release_guard"));
    return;
  }
  (void)aktion_ausfuehren(aktion);
}

bool DiscordSetup::profil_aktion(const QString& aktion) {
  if (ist(aktion, "reset") && adapter_.remove_hotkey) {
    _update({{"enabled", false}, {"testPassed", false}, {"verification", NONE}});
    _persist();
    _launch(QStringLiteral("remove_hotkey"));
    return true;
  }
  const bool install = ist(aktion, "install_hotkey") || ist(aktion, "install_profile") ||
                       ist(aktion, "install_enable") || ist(aktion, "install_enable_quiet");
  if (install && adapter_.install_hotkey && (!ist(aktion, "install_hotkey") || stand_.value("step").toInt() == 1)) {
    auto_enable_ = ist(aktion, "install_enable") || ist(aktion, "install_enable_quiet");
    ohne_neustart_ = ist(aktion, "install_enable_quiet");
    _update({{"keySent", false},
             {"configured", false},
             {"micPassed", false},
             {"error", QString()},
             {"step", 1},
             {"testPassed", false},
             {"profileVerified", false},
             {"verification", NONE},
             {"enabled", false}});
    _persist();
    _launch(auto_enable_ ? QStringLiteral("install_profile") : aktion);
    return true;
  }
  if (ist(aktion, "remove_hotkey") && adapter_.remove_hotkey) {
    _update({{"enabled", false}, {"testPassed", false}, {"profileVerified", false}, {"verification", NONE}});
    _persist();
    _launch(aktion);
    return true;
  }
  return false;
}

bool DiscordSetup::aktion_ausfuehren(const QString& aktion) {
  const int step = stand_.value("step").toInt();
  const auto wahr = [this](const char* k) { return stand_.value(QString::fromLatin1(k)).toBool(); };
  if (ist(aktion, "refresh") || ist(aktion, "open_discord")) {
    _launch(aktion);
    return true;
  }
  if (ist(aktion, "continue")) {
    if (!wahr("canContinue")) return false;
    const QVariantMap aenderungen{{"step", std::min(4, step + 1)}, {"phase", IDLE}, {"error", QString()}};
    last_action_ = aktion;
    if (_persist(aenderungen)) {
      _update(aenderungen);
    } else {
      _update({{"phase", QStringLiteral("error")}});
    }
    return true;
  }
  if (ist(aktion, "back")) {
    int neu = std::max(0, step - 1);
    if (neu == 3 && !wahr("micPassed")) neu = 2;
    QVariantMap aenderungen{{"testPassed", false}, {"verification", NONE}, {"enabled", false},
                            {"step", neu},         {"phase", IDLE},        {"error", QString()},
                            {"micLevel", 0.0}};
    if (neu <= 1) {
      aenderungen["keySent"] = false;
      aenderungen["configured"] = false;
      aenderungen["micPassed"] = false;
    }
    _update(aenderungen);
    _persist();
    return true;
  }
  if (ist(aktion, "cancel")) {
    _update({{"phase", IDLE}, {"micLevel", 0.0}});
    // A loaded proof nobody changed is never written back by closing.
    if (!_unveraendert_seit_laden()) _persist();
    Q_EMIT closed();
    return true;
  }
  if (profil_aktion(aktion)) return true;
  if (ist(aktion, "reset")) {
    _update({{"step", 0},
             {"phase", IDLE},
             {"configured", false},
             {"micPassed", false},
             {"testPassed", false},
             {"verification", NONE},
             {"error", QString()},
             {"enabled", false},
             {"keyStation", 0}});
    _update({{"keySent", false}, {"phaseProgress", 0.0}});
    _persist();
    return true;
  }
  if ((ist(aktion, "key_next") || ist(aktion, "key_back")) && step == 1) {
    const int station = stand_.value("keyStation").toInt();
    const bool vor = ist(aktion, "key_next");
    if (vor && station == 2 && !wahr("keySent")) return false;
    const bool taste_bleibt = wahr("keySent") && station == 2 && vor;
    _update({{"keyStation", std::clamp(station + (vor ? 1 : -1), 0, 3)},
             {"error", QString()},
             {"keySent", taste_bleibt},
             {"configured", false},
             {"testPassed", false},
             {"verification", NONE},
             {"enabled", false}});
    _persist();
    return true;
  }
  if (ist(aktion, "manual_configured")) {
    if (step != 1 || stand_.value("keyStation").toInt() != 3 || !wahr("keySent")) return false;
    _update({{"configured", true}, {"testPassed", false}, {"verification", NONE}, {"error", QString()}});
    _persist();
    return true;
  }
  if (ist(aktion, "send_key")) {
    if (step != 1) return false;
    _update({{"keySent", false},
             {"configured", false},
             {"micPassed", false},
             {"testPassed", false},
             {"verification", NONE},
             {"enabled", false}});
    _persist();
    _launch(aktion);
    return true;
  }
  if (ist(aktion, "start_mic")) {
    if (step != 2 || !wahr("configured")) return false;
    _update({{"micPassed", false}, {"testPassed", false}, {"verification", NONE}});
    _persist();
    _launch(aktion);
    return true;
  }
  if (ist(aktion, "start_test")) {
    if (step != 3 || !wahr("configured") || !wahr("micPassed")) return false;
    _update({{"testPassed", false}, {"verification", NONE}});
    _persist();
    _launch(aktion);
    return true;
  }
  if (ist(aktion, "confirm_manual")) {
    if (stand_.value("phase").toString() != QLatin1String("awaiting_confirmation")) return false;
    _update({{"testPassed", true},
             {"verification", QStringLiteral("manual")},
             {"phase", QStringLiteral("success")},
             {"error", QString()}});
    if (!_persist()) {
      _update({{"testPassed", false}, {"verification", NONE}, {"phase", QStringLiteral("error")}});
    }
    return true;
  }
  if (ist(aktion, "enable_profile")) {
    if (!wahr("profileVerified") || stand_.value("verification").toString() != QLatin1String("profile")) return false;
    if (_persist()) aktivierung_erbitten();
    return true;
  }
  if (ist(aktion, "enable")) {
    if (step != 4 || !wahr("testPassed") || stand_.value("verification").toString() != QLatin1String("manual")) {
      return false;
    }
    if (!_persist()) return true;
    if (preview_) {
      // The preview never reaches the settings: it only shows the end.
      _update({{"enabled", true}});
      Q_EMIT closed();
      return true;
    }
    aktivierung_erbitten();
    return true;
  }
  if (ist(aktion, "retry")) {
    if (step == 4) {
      dispatch(stand_.value("error").toString() == STORAGE ? QStringLiteral("enable") : QStringLiteral("retest"));
    } else {
      dispatch(last_action_);
    }
    return true;
  }
  if (ist(aktion, "retest")) {
    if (!wahr("configured")) return false;
    const bool mic = wahr("micPassed");
    _update({{"step", mic ? 3 : 2},
             {"phase", IDLE},
             {"testPassed", false},
             {"verification", NONE},
             {"enabled", false},
             {"error", QString()}});
    if (_persist()) dispatch(mic ? QStringLiteral("start_test") : QStringLiteral("start_mic"));
    return true;
  }
  if (aktion.startsWith(QLatin1String("preview_")) && preview_) {
    if (ist(aktion, "preview_missing")) {
      _update({{"discordRunning", false}, {"discordInstalled", false}, {"step", 0}, {"phase", IDLE}});
    } else if (ist(aktion, "preview_error")) {
      _update({{"phase", QStringLiteral("error")},
               {"error", QStringLiteral("discord.setup.error.test")},
               {"testPassed", false},
               {"verification", NONE}});
    } else if (ist(aktion, "preview_ready")) {
      _update({{"discordRunning", true}, {"discordInstalled", true}, {"error", QString()}, {"phase", IDLE}});
    }
    return true;
  }
  return false;
}

void DiscordSetup::aktivierung_erbitten() {
  aktivierung_offen_ = true;
  _update({{"busy", true}, {"enabled", false}});
  Q_EMIT activationRequested();
}

void DiscordSetup::activation_result(bool ok) {
  if (!aktivierung_offen_) return;
  aktivierung_offen_ = false;
  if (ok) {
    _update({{"busy", false}, {"enabled", true}, {"phase", QStringLiteral("success")}, {"error", QString()}});
    Q_EMIT closed();
  } else {
    _update({{"busy", false}, {"enabled", false}, {"phase", QStringLiteral("error")}, {"error", STORAGE}});
  }
}

void DiscordSetup::report_profile_step(int nummer) { step_reporter()(nummer); }

std::function<void(int)> DiscordSetup::step_reporter() const {
  return [post = post_](int nummer) {
    const qint64 aktiv = post->aktiv.load();
    if (aktiv >= 0) post->senden(aktiv, {{"profileStepNr", nummer}}, false);
  };
}

void DiscordSetup::faden_einholen() {
  if (worker_.joinable()) worker_.join();
  lauf_.reset();
}

void DiscordSetup::_launch(const QString& aktion) {
  last_action_ = aktion;
  profile_job_ = ist(aktion, "install_hotkey") || ist(aktion, "install_profile") || ist(aktion, "remove_hotkey");
  const qint64 generation = ++generation_;
  post_->aktiv.store(generation);
  cancel_ = std::make_shared<Abbruch>();
  const bool taste = ist(aktion, "send_key");
  QVariantMap start{{"busy", true},
                    {"error", QString()},
                    {"phase", IDLE},
                    {"micLevel", 0.0},
                    {"phaseProgress", 0.0},
                    {"profileStep", QString()},
                    {"profileStepNr", 0},
                    {"keyCountdown", taste ? static_cast<int>(std::ceil(KEY_DELAY)) : 0},
                    {"keyTransferPending", taste}};
  if (ist(aktion, "open_discord")) start["discordOpened"] = false;
  _update(start);
  // The last job has posted its end already; its thread is on its way out.
  faden_einholen();
  auto lauf = std::make_shared<SetupLauf>();
  lauf->generation = generation;
  lauf->aktion = aktion.toStdString();
  lauf->abbruch = cancel_;
  lauf->adapter = adapter_;
  lauf->preview = preview_;
  lauf->ohne_neustart = ohne_neustart_;
  lauf->uhr = uhr_;
  lauf->post = post_;
  try {
    worker_ = std::thread([lauf] { setup_job(lauf); });
    lauf_ = std::move(lauf);
  } catch (const std::exception&) {
    _complete(generation, {{"error", QStringLiteral("discord.setup.error.test")}, {"phase", QStringLiteral("error")}});
  }
}

void DiscordSetup::_receive(qint64 generation, const QVariantMap& changes) {
  if (generation == generation_ && generation == post_->aktiv.load()) _update(changes);
}

void DiscordSetup::_complete(qint64 generation, QVariantMap result) {
  if (generation != post_->aktiv.load()) return;
  post_->aktiv.store(-1);
  cancel_.reset();
  profile_job_ = false;
  const std::optional<QString> pending = std::exchange(pending_, std::nullopt);
  const bool automatisch = std::exchange(auto_enable_, false);
  const QVariantMap ruhe{{"busy", false}, {"micLevel", 0.0}, {"keyCountdown", 0}, {"keyTransferPending", false}};
  const QString fehler = result.value("error").toString();
  if (!fehler.isEmpty()) {
    if (fehler == QLatin1String("discord.setup.error.mic")) {
      stand_["step"] = 2;
      stand_["micPassed"] = false;
      stand_["testPassed"] = false;
      stand_["verification"] = NONE;
      last_action_ = QStringLiteral("start_mic");
    } else if (fehler == QLatin1String("discord.setup.error.discord")) {
      stand_["step"] = 0;
      stand_["testPassed"] = false;
      stand_["verification"] = NONE;
      stand_["discordRunning"] = false;
      last_action_ = QStringLiteral("refresh");
    }
    // A failure shows; what was waiting for the job is given up.
    result.insert(ruhe);
    _update(result);
    return;
  }
  const bool abgebrochen = result.take(QStringLiteral("cancelled")).toBool();
  if (generation != generation_ || abgebrochen) {
    QVariantMap ende = ruhe;
    ende["phase"] = IDLE;
    _update(ende);
    if (pending) dispatch(*pending);
    return;
  }
  const bool taste = result.contains(QStringLiteral("keySent"));
  const bool bereit = result.value("phase").toString() == QLatin1String("profile_ready");
  result.insert(ruhe);
  _update(result);
  if (taste) _persist();
  if (automatisch && bereit && pending != QStringLiteral("cancel")) dispatch(QStringLiteral("enable_profile"));
  if (pending) dispatch(*pending);
}

bool DiscordSetup::shutdown(double timeout) {
  if (post_->aktiv.load() >= 0 || aktivierung_offen_) dispatch(QStringLiteral("cancel"));
  if (lauf_) {
    std::unique_lock lock(lauf_->m);
    const bool fertig = lauf_->cv.wait_for(lock, std::chrono::duration<double>(std::max(0.0, timeout)),
                                           [this] { return lauf_->fertig; });
    if (!fertig) return false;
  }
  // The job's queued end, handled now.
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
  if (const auto guard = post_->guard()) {
    try {
      guard->beenden();
    } catch (...) {
      return false;
    }
    post_->setze_guard(nullptr);
  }
  return post_->aktiv.load() < 0;
}

}  // namespace quorvel::discord_einrichtung

namespace quorvel::discord_profile {

bool available() noexcept { return discord_einrichtung::profile_available(); }
bool nur_variante() noexcept {
  try {
    return discord::profil::nur_variante(*discord::profil::system_umgebung());
  } catch (...) {
    return false;
  }
}

bool discord_running() noexcept {
  try {
    // Only the normal Discord counts, of any user and from any folder.
    for (const auto& [pid, name] : discord::pushmute::process_names()) {
      if (text::lower_utf8(name) == "discord.exe") return true;
    }
  } catch (...) {
  }
  return false;
}

}  // namespace quorvel::discord_profile
