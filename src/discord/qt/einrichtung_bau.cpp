// Building the set-up for the settings page from a settings draft.

#include "core/config_appdata.h"
#include "dictation/audio/audio_recorder.h"
#include "dictation/audio/audio_wahl.h"
#include "dictation/audio/geraete_suche.h"
#include "discord/discord_recording.h"
#include "discord/nachweis/datei.h"
#include "discord/profil/manager.h"
#include "discord/push_mute.h"
#include "discord/pushmute/einrichtungstaste.h"
#include "discord/pushmute/erkennung.h"
#include "discord/qt/discord_setup.h"

namespace quorvel::discord_einrichtung {

namespace {

using discord_pushmute::PushMuteError;
using Entwurf = std::function<Json()>;

void conflict_check(const Entwurf& entwurf) {
  if (has_f24_conflict(entwurf())) throw PushMuteError("discord.setup.error.conflict");
}

// One measuring phase on the dictation's recorder.
class PhasenRekorder final : public SetupRecorder {
 public:
  explicit PhasenRekorder(std::shared_ptr<audio::AudioRecorder> rec) : rec_(std::move(rec)) {}
  bool start() override {
    rec_->start();
    return true;
  }
  std::vector<float> stop() override { return std::move(rec_->stop().ton); }
  std::optional<double> anzeige_pegel() const override { return rec_->anzeige_pegel.load(); }

 private:
  std::shared_ptr<audio::AudioRecorder> rec_;
};

// The recorder for the listening test, on exactly the chosen microphone or
// on none: an uncertain choice never opens another device.
std::shared_ptr<SetupRecorder> rekorder(const Entwurf& entwurf, const Json& gewaehlt, const Json& kennung,
                                        const std::string& kontext) {
  try {
    if (gewaehlt.is_null() && setup_context(entwurf()) != kontext) throw PushMuteError("discord.setup.error.mic");
    const auto wahl = audio_wahl::aufloesen(gewaehlt, kennung, audio_wahl::als_json(audio::list_input_devices()));
    if (!wahl.sicher()) throw PushMuteError("discord.setup.error.mic");
    return std::make_shared<PhasenRekorder>(std::make_shared<audio::AudioRecorder>(
        wahl.nummer, wahl.name.empty() ? std::nullopt : std::optional<std::string>(wahl.name)));
  } catch (const PushMuteError&) {
    throw;
  } catch (const std::exception&) {
    std::throw_with_nested(PushMuteError("discord.setup.error.mic"));
  }
}

// The set-up's key guard: a shortcut changed to F24 meanwhile refuses the
// key before anything else is looked at; all else is the plain guard's.
class CheckedGuard final : public discord_pushmute::PushMuteGuard {
 public:
  CheckedGuard(Entwurf entwurf, discord_pushmute::GuardOptions o)
      : entwurf_(std::move(entwurf)), guard_(std::move(o)) {}
  void beginnen() override {
    conflict_check(entwurf_);
    guard_.acquire();
  }
  void beenden() override { guard_.release(); }
  void kontrollieren() override { guard_.kontrollieren(); }
  bool nachfuehren() noexcept override { return guard_.nachfuehren(); }
  bool held() const override { return guard_.held(); }
  std::filesystem::path path() const override { return guard_.path(); }

 private:
  Entwurf entwurf_;
  discord_pushmute::F24Guard guard_;
};

Adapter adapter_fuer(const Entwurf& entwurf, const std::filesystem::path& local,
                     const std::shared_ptr<discord::profil::ProfileManager>& manager, const Json& gewaehlt,
                     const Json& kennung, const std::string& kontext, bool profil) {
  Adapter a;
  a.probe = [] {
    const auto p = discord::pushmute::probe();
    return Json{{"discordRunning", p.discordRunning},
                {"discordInstalled", p.discordInstalled},
                {"configured", false},
                {"autoVerified", p.autoVerified},
                {"accessibleAvailable", false}};
  };
  a.recorder_factory = [entwurf, gewaehlt, kennung, kontext](std::function<void(const QVariant&)>) {
    return rekorder(entwurf, gewaehlt, kennung, kontext);
  };
  // `vorher`: a further check right before the key goes down.
  auto schutz = [entwurf, local](std::function<void()> vorher) -> std::shared_ptr<discord_pushmute::PushMuteGuard> {
    conflict_check(entwurf);
    discord_pushmute::GuardOptions o;
    o.path = local / discord_recording::JOURNAL_DATEI;
    o.allow_absent = false;
    o.before_input = std::move(vorher);
    return std::make_shared<CheckedGuard>(entwurf, std::move(o));
  };
  a.guard_factory = [schutz] { return schutz({}); };
  a.open_discord = [manager] {
    discord::pushmute::OeffnenOptionen o;
    o.starten = [manager](const std::filesystem::path&) { manager->open_discord(); };
    return discord::pushmute::open_discord(o);
  };
  a.send_key = [entwurf, schutz] {
    conflict_check(entwurf);
    discord::pushmute::TastenOptionen o;
    o.guard_factory = schutz;
    // The set-up counts down itself before it asks for the key.
    o.delay = 0.0;
    return discord::pushmute::send_setup_key(o);
  };
  if (profil) {
    a.install_hotkey = [entwurf, manager](std::function<void(const std::string&)> fortschritt, bool restart) {
      conflict_check(entwurf);
      manager->change("install", fortschritt, restart);
      return Json{{"hotkeyOwned", manager->owns_binding()}};
    };
    // Taking our entry out is never blocked by a conflicting shortcut.
    a.remove_hotkey = [manager](std::function<void(const std::string&)> fortschritt) {
      return manager->change("remove", fortschritt);
    };
  }
  return a;
}

}  // namespace

DiscordSetup* create_setup(QObject* parent, const Json& einstellungen, bool preview, bool manual) {
  return create_setup(parent, [kopie = einstellungen] { return kopie; }, preview, manual, {});
}

DiscordSetup* create_setup(QObject* parent, Entwurf entwurf, bool preview, bool manual, const Nachweisumgebung& u) {
  if (preview) {
    SetupOptionen vorschau;
    vorschau.preview = true;
    return new DiscordSetup(parent, std::move(vorschau));
  }
  Nachweisumgebung hier = u;
  if (hier.local.empty()) hier.local = config::appdata_dir();
  if (!hier.umgebung) hier.umgebung = discord::profil::system_umgebung();
  const Json draft = entwurf();
  if (!manual) _nachweis_vor_der_seite_erneuern(draft, hier);
  const Json leer;
  const Json gewaehlt = draft.is_object() ? draft.value(audio_wahl::K_WAHL, leer) : leer;
  const Json kennung = draft.is_object() ? draft.value(audio_wahl::K_KENNUNG, leer) : leer;
  const std::string kontext = context_or_placeholder(draft);
  auto manager = std::make_shared<discord::profil::ProfileManager>(hier.local, hier.umgebung);
  const bool profil = profile_available(hier) && !manual;

  SetupOptionen o;
  o.store_path = hier.local / NACHWEIS_DATEI;
  o.context_id = kontext;
  o.context_aliases = accepted_contexts(draft);
  o.adapter = adapter_fuer(entwurf, hier.local, manager, gewaehlt, kennung, kontext, profil);
  auto* setup = new DiscordSetup(parent, std::move(o));
  if (profil) {
    setup->_update({{"hotkeyOwned", manager->owns_binding()}});
    // Called on the profile job's thread; safe after the service is gone.
    manager->on_step = setup->step_reporter();
  }
  return setup;
}

}  // namespace quorvel::discord_einrichtung
