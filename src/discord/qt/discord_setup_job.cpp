// The set-up's slow steps on the worker thread: Discord's state, opening
// Discord and waiting until it really runs, the set-up key after its
// countdown, the microphone check, the listening test with F24 held through
// the middle phase, Discord's profile entry, and the release of a guard
// whose key stuck. The worker reads no snapshot and writes none: it posts
// new maps to the interface thread, and its end last.
#include <pthread.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>

#include "discord/push_mute.h"
#include "discord/pushmute/einrichtungstaste.h"
#include "discord/qt/setup_lauf.h"

namespace quorvel::discord_einrichtung {

namespace {

using Json = nlohmann::ordered_json;
using discord_pushmute::PushMuteGuard;

constexpr const char* PREFIX = "discord.setup.error.";
constexpr const char* MIC = "discord.setup.error.mic";
constexpr const char* DISCORD = "discord.setup.error.discord";
constexpr const char* KEY = "discord.setup.error.key";
constexpr const char* RELEASE = "discord.setup.error.release";
constexpr const char* STORAGE = "discord.setup.error.storage";
constexpr const char* TEST = "discord.setup.error.test";
constexpr const char* FOREGROUND = "discord.setup.error.foreground";
constexpr double POLL = 0.05;

// The job was cancelled at a wait or check point.
struct Abgebrochen {};
// A failure the worker recognises itself, with its error key.
struct Fehlschlag {
  const char* key;
};

bool genau_wahr(const Json& werte, const char* k) {
  if (!werte.is_object()) return false;
  const auto it = werte.find(k);
  return it != werte.end() && it->is_boolean() && it->get<bool>();
}

bool wahrheit(const Json& w) {
  if (w.is_boolean()) return w.get<bool>();
  if (w.is_null()) return false;
  if (w.is_number()) return w.get<double>() != 0.0;
  if (w.is_string() || w.is_array() || w.is_object()) return !w.empty();
  return true;
}

double jetzt(const SetupLauf& l) { return l.uhr.jetzt(); }

// Waits on the cancel mark; a set mark ends the job as cancelled.
void warten(SetupLauf& l, double sekunden) {
  if (l.uhr.warten(*l.abbruch, std::max(0.0, sekunden))) throw Abgebrochen{};
}

void pruefen(const SetupLauf& l) {
  if (l.abbruch->gesetzt()) throw Abgebrochen{};
}

QVariantMap gemessen(const Json& werte) {
  return {{"discordRunning", genau_wahr(werte, "discordRunning")},
          {"discordInstalled", genau_wahr(werte, "discordInstalled")}};
}

Json fragen(const SetupLauf& l) { return l.adapter.probe ? l.adapter.probe() : Json::object(); }

void countdown(SetupLauf& l) {
  pruefen(l);
  if (!l.preview && l.adapter.open_discord && !l.adapter.open_discord()) throw Fehlschlag{FOREGROUND};
  const double ende = jetzt(l) + DiscordSetup::KEY_DELAY;
  int vorher = static_cast<int>(std::ceil(DiscordSetup::KEY_DELAY));
  for (;;) {
    const double rest = std::max(0.0, ende - jetzt(l));
    const int zahl = static_cast<int>(std::ceil(rest));
    if (zahl != vorher) {
      l.melden({{"keyCountdown", zahl}});
      vorher = zahl;
    }
    pruefen(l);
    if (rest <= 0.0) return;
    warten(l, std::min(POLL, rest));
  }
}

// Launching is not readiness: only the probe saying Discord runs counts.
QVariantMap wait_discord(SetupLauf& l) {
  const double ende = jetzt(l) + DiscordSetup::OPEN_TIMEOUT;
  for (;;) {
    pruefen(l);
    const Json werte = fragen(l);
    pruefen(l);
    const QVariantMap messung = gemessen(werte);
    l.melden(messung);
    if (messung.value("discordRunning").toBool()) return messung;
    const double rest = ende - jetzt(l);
    if (rest <= 0.0) throw Fehlschlag{DISCORD};
    warten(l, std::min(DiscordSetup::OPEN_POLL, rest));
  }
}

double fortschritt(double seit) { return std::min(1.0, seit / std::max(0.001, DiscordSetup::PHASE_SECONDS)); }

// The level callback of one phase: any value that reads as a finite number,
// clamped; nothing once the job is cancelled.
std::function<void(const QVariant&)> pegel_melder(const std::shared_ptr<SetupLauf>& l) {
  return [post = l->post, generation = l->generation, abbruch = l->abbruch](const QVariant& wert) {
    bool ok = false;
    double zahl = 0.0;
    if (wert.typeId() == QMetaType::QString) {
      zahl = wert.toString().trimmed().toDouble(&ok);
    } else if (wert.typeId() == QMetaType::Bool || wert.typeId() == QMetaType::Int ||
               wert.typeId() == QMetaType::LongLong || wert.typeId() == QMetaType::UInt ||
               wert.typeId() == QMetaType::ULongLong || wert.typeId() == QMetaType::Double ||
               wert.typeId() == QMetaType::Float) {
      zahl = wert.toDouble(&ok);
    }
    if (!ok || !std::isfinite(zahl) || abbruch->gesetzt()) return;
    post->senden(generation, {{"micLevel", std::clamp(zahl, 0.0, 1.0)}}, false);
  };
}

// One measuring phase with a fresh recorder; `guard` holds F24 meanwhile
// and is asked every poll whether it still does.
std::vector<float> capture(const std::shared_ptr<SetupLauf>& lp, PushMuteGuard* guard) {
  SetupLauf& l = *lp;
  if (!l.adapter.recorder_factory) throw Fehlschlag{MIC};
  const auto pegel = pegel_melder(lp);
  std::shared_ptr<SetupRecorder> rec;
  bool gestoppt = false;
  try {
    rec = l.adapter.recorder_factory(pegel);
    if (!rec || !rec->start()) throw Fehlschlag{MIC};
    const double beginn = jetzt(l);
    const double ende = beginn + DiscordSetup::PHASE_SECONDS;
    if (guard) guard->kontrollieren();
    for (;;) {
      if (l.uhr.warten(*l.abbruch, std::min(POLL, std::max(0.0, ende - jetzt(l))))) break;
      if (guard) guard->kontrollieren();
      if (jetzt(l) >= ende) break;
      if (const auto p = rec->anzeige_pegel()) pegel(*p);
      l.melden({{"phaseProgress", fortschritt(jetzt(l) - beginn)}});
    }
    pruefen(l);
    std::vector<float> proben = rec->stop();
    gestoppt = true;
    l.melden({{"phaseProgress", 1.0}});
    return proben;
  } catch (...) {
    if (rec && !gestoppt) {
      try {
        (void)rec->stop();
      } catch (...) {
        throw Fehlschlag{MIC};
      }
    }
    throw;
  }
}

// The microphone check, or the listening test: F24 up before, held through
// "muted", up again after; the voice must be heard in every phase.
QVariantMap record(const std::shared_ptr<SetupLauf>& lp) {
  SetupLauf& l = *lp;
  const bool mic = l.aktion == "start_mic";
  std::shared_ptr<PushMuteGuard> guard;
  QVariantMap ergebnis;
  std::exception_ptr ausgang;
  try {
    if (!mic) {
      if (!l.adapter.guard_factory) throw Fehlschlag{KEY};
      guard = l.adapter.guard_factory();
      if (!guard) throw Fehlschlag{KEY};
      // From here the guard may hold F24: it is never lost.
      l.post->setze_guard(guard);
    }
    const std::vector<std::string> phasen =
        mic ? std::vector<std::string>{"mic"} : std::vector<std::string>{"before", "muted", "after"};
    for (const auto& phase : phasen) {
      pruefen(l);
      if (phase == "muted") guard->beginnen();
      if (phase == "after") guard->beenden();
      l.melden({{"phase", QString::fromStdString(phase)}, {"micLevel", 0.0}, {"phaseProgress", 0.0}});
      const auto proben = capture(lp, phase == "muted" ? guard.get() : nullptr);
      if (!DiscordSetup::_has_voice(proben)) throw Fehlschlag{MIC};
    }
    ergebnis = {{"micPassed", true}, {"phase", QString::fromLatin1(mic ? "idle" : "awaiting_confirmation")}};
  } catch (...) {
    ausgang = std::current_exception();
  }
  if (guard) {
    // After a passed test the key is already up; this changes nothing then.
    try {
      guard->beenden();
    } catch (...) {
      throw Fehlschlag{RELEASE};
    }
    l.post->setze_guard(nullptr);
  }
  if (ausgang) std::rethrow_exception(ausgang);
  return ergebnis;
}

QVariantMap simulate(SetupLauf& l) {
  if (l.aktion == "refresh" || l.aktion == "open_discord") {
    return {{"discordRunning", true}, {"discordInstalled", true}, {"discordOpened", l.aktion == "open_discord"}};
  }
  if (l.aktion == "send_key") return {{"keySent", true}};
  const bool mic = l.aktion == "start_mic";
  const std::vector<const char*> phasen = mic ? std::vector<const char*>{"mic"}
                                              : std::vector<const char*>{"before", "muted", "after"};
  for (const char* phase : phasen) {
    l.melden({{"phase", QString::fromLatin1(phase)}, {"micLevel", 0.0}, {"phaseProgress", 0.0}});
    const double beginn = jetzt(l);
    while (jetzt(l) - beginn < DiscordSetup::PHASE_SECONDS) {
      warten(l, POLL);
      const double seit = jetzt(l) - beginn;
      l.melden({{"micLevel", 0.15 + 0.55 * std::abs(std::sin(seit * 5.0))}});
      l.melden({{"phaseProgress", fortschritt(seit)}});
    }
  }
  return {{"micPassed", true}, {"phase", QString::fromLatin1(mic ? "idle" : "awaiting_confirmation")}};
}

QVariantMap profil(SetupLauf& l) {
  const Fortschritt melde_schritt = [post = l.post, generation = l.generation](const std::string& schritt) {
    if (schritt == "close" || schritt == "write" || schritt == "reopen") {
      post->senden(generation, {{"profileStep", QString::fromStdString(schritt)}}, false);
    }
  };
  if (l.aktion == "remove_hotkey") {
    if (!l.adapter.remove_hotkey || !l.adapter.remove_hotkey(melde_schritt)) throw Fehlschlag{STORAGE};
    return {{"step", 0},           {"keyStation", 0},       {"keySent", false},
            {"configured", false}, {"hotkeyOwned", false},  {"micPassed", false},
            {"testPassed", false}, {"profileVerified", false}, {"verification", QStringLiteral("none")},
            {"phase", QStringLiteral("profile_removed")}};
  }
  if (!l.adapter.install_hotkey) throw Fehlschlag{STORAGE};
  // The quiet install never restarts Discord.
  const bool restart = !(l.aktion == "install_profile" && l.ohne_neustart);
  const Json antwort = l.adapter.install_hotkey(melde_schritt, restart);
  if (antwort.is_boolean() && !antwort.get<bool>()) throw Fehlschlag{STORAGE};
  const bool eigen = antwort.is_object() && antwort.contains("hotkeyOwned") ? wahrheit(antwort["hotkeyOwned"]) : true;
  const bool fertig = l.aktion == "install_profile";
  return {{"step", fertig ? 4 : 2},
          {"keyStation", 3},
          {"keySent", true},
          {"configured", true},
          {"hotkeyOwned", eigen},
          {"micPassed", false},
          {"testPassed", false},
          {"profileVerified", fertig},
          {"verification", QString::fromLatin1(fertig ? "profile" : "none")},
          {"phase", QString::fromLatin1(fertig ? "profile_ready" : "idle")}};
}

QVariantMap aktion_ausfuehren(const std::shared_ptr<SetupLauf>& lp) {
  SetupLauf& l = *lp;
  if (l.aktion == "send_key") countdown(l);
  if (l.preview) return simulate(l);
  if (l.aktion == "release_guard") {
    if (const auto guard = l.post->guard()) guard->beenden();
    l.post->setze_guard(nullptr);
    return {{"phase", QStringLiteral("idle")}};
  }
  if (l.aktion == "install_hotkey" || l.aktion == "install_profile" || l.aktion == "remove_hotkey") return profil(l);
  if (l.aktion == "refresh") return gemessen(fragen(l));
  if (l.aktion == "open_discord") {
    if (!l.adapter.open_discord || !l.adapter.open_discord()) throw Fehlschlag{DISCORD};
    QVariantMap r = wait_discord(l);
    r["discordOpened"] = true;
    return r;
  }
  if (l.aktion == "send_key") {
    if (!l.adapter.send_key || !l.adapter.send_key()) throw Fehlschlag{KEY};
    return {{"keySent", true}};
  }
  return record(lp);
}

QVariantMap fehler(const std::string& key) { return {{"error", QString::fromStdString(key)}, {"phase", QStringLiteral("error")}}; }

// An error out of an adapter, the recorder or the guard; a key stuck down
// makes it the release error where a retry can let it go.
QVariantMap fremder_fehler(const SetupLauf& l, const std::string& text) {
  const bool freigabe = l.post->guard() && (l.aktion == "send_key" || l.aktion == "release_guard");
  return fehler(freigabe ? RELEASE : DiscordSetup::_adapter_error(text));
}

}  // namespace

void setup_job(const std::shared_ptr<SetupLauf>& lauf) noexcept {
  // Linux keeps 15 bytes of a thread's name; this one fits whole.
  pthread_setname_np(pthread_self(), "discord-setup");
  QVariantMap ergebnis;
  try {
    try {
      QVariantMap r = aktion_ausfuehren(lauf);
      // A result that came after the cancel is thrown away.
      pruefen(*lauf);
      ergebnis = std::move(r);
    } catch (const Abgebrochen&) {
      ergebnis = {{"cancelled", true}};
    } catch (const Fehlschlag& f) {
      ergebnis = fehler(f.key);
    } catch (const discord::pushmute::SetupKeyReleaseError& e) {
      if (e.guard) lauf->post->setze_guard(e.guard);
      ergebnis = fremder_fehler(*lauf, e.what());
    } catch (const std::exception& e) {
      ergebnis = fremder_fehler(*lauf, e.what());
    } catch (...) {
      ergebnis = fremder_fehler(*lauf, "");
    }
  } catch (...) {
    ergebnis = fehler(TEST);
  }
  try {
    lauf->post->senden(lauf->generation, std::move(ergebnis), true);
  } catch (...) {
  }
  const std::lock_guard lock(lauf->m);
  lauf->fertig = true;
  lauf->cv.notify_all();
}

bool DiscordSetup::_has_voice(const std::vector<float>& samples) noexcept {
  if (samples.empty()) return false;
  double spitze = 0.0;
  double quadrate = 0.0;
  for (const float s : samples) {
    if (!std::isfinite(s)) return false;
    const double d = s;
    spitze = std::max(spitze, std::abs(d));
    quadrate += d * d;
  }
  if (spitze < 0.001) return false;
  return std::sqrt(quadrate / static_cast<double>(samples.size())) >= 0.0001;
}

std::string DiscordSetup::_adapter_error(const std::string& text) {
  static const std::array<const char*, 16> ERLAUBT = {
      "mic",         "discord",     "key",         "release",         "busy",
      "storage",     "test",        "foreground",  "conflict",        "windows",
      "permissions", "profile_runtime", "profile_changed", "profile_schema", "restart_needed",
      "discord_variant"};
  const std::string prefix = PREFIX;
  if (text.rfind(prefix, 0) == 0) {
    const std::string code = text.substr(prefix.size());
    for (const char* erlaubt : ERLAUBT) {
      if (code == erlaubt) return text;
    }
  }
  return TEST;
}

}  // namespace quorvel::discord_einrichtung
