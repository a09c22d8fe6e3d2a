#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/cancel_event.h"
#include "discord/bot/dienst/dienst.h"
#include "discord/bot/schluesselspeicher.h"

// The service's fields, shared by its source files and no one else. Every
// field that several threads touch is an atomic or an atomic pointer to a
// value that is never changed once published.
namespace quorvel::discord_bot::dienst {

using Kinder = std::vector<std::shared_ptr<kind::Kind>>;

// One of the service's own threads and the flag it sets when it is done,
// so a stop can wait for it with a limit.
struct Faden {
  std::jthread faden;
  std::shared_ptr<core::CancelEvent> fertig;
};

struct DiscordBotDienst::Zustand {
  explicit Zustand(Optionen o);

  pfade::Pfade pfade;
  schluesselspeicher::Schluesselspeicher speicher;
  discord_rest::DiscordRest rest;
  std::shared_ptr<platform::Clock> uhr;
  std::function<ampel::Gpu()> gpu_messen;
  std::string ollama_url;
  Fabrik fabrik;
  std::function<double()> ram_gb;
  std::function<std::vector<modelle::Eintrag>()> gefundene;
  std::function<std::optional<std::vector<modelle::Eintrag>>()> ollama_modelle;
  int whisper_threads = 0;

  // The settings cache and the start and stop bookkeeping.
  std::recursive_mutex lock;
  std::optional<nlohmann::ordered_json> einst;
  std::optional<Faden> start_faden;
  std::optional<Faden> wach_faden;
  // Threads a stop gave up waiting for; joined when the service goes.
  std::vector<Faden> verwaist;

  std::atomic<Phase> phase{Phase::aus};
  std::atomic<std::shared_ptr<const Melder>> melden;
  std::atomic<std::shared_ptr<core::CancelEvent>> abbruch{std::make_shared<core::CancelEvent>()};
  // Registration and clean-up swap in a new list and never change one in
  // place, so readers take the list of the moment without a lock.
  std::recursive_mutex aufraeum_sperre;
  std::atomic<std::shared_ptr<const Kinder>> kinder{std::make_shared<const Kinder>()};
  std::atomic<std::shared_ptr<laufteile::Steuerung>> steuerung;
  std::atomic<std::shared_ptr<laufteile::EreignisLeser>> leser;
  std::atomic<std::shared_ptr<const std::function<void(const nlohmann::ordered_json&)>>> ereignis_ruf;
  std::atomic<std::shared_ptr<laufteile::Sprachdienst>> whisper;
  std::atomic<std::shared_ptr<laufteile::Sprachdienst>> piper;
  std::atomic<std::shared_ptr<fassade::EngineFassade>> fassade;
  std::atomic<std::shared_ptr<weiche::KiWeiche>> weiche;
  std::atomic<std::shared_ptr<logdatei::Logdatei>> dienstlog;
  std::atomic<std::shared_ptr<job_objekt::JobObjekt>> job;

  struct GpuStand {
    double zeit;
    ampel::Gpu gpu;
  };
  std::atomic<std::shared_ptr<const GpuStand>> gpu_stand;
  std::atomic<int> llm_port{0};
  std::atomic<std::shared_ptr<const std::string>> llm_key{std::make_shared<const std::string>()};
  std::atomic<std::shared_ptr<const nlohmann::ordered_json>> llm_plan;
};

}  // namespace quorvel::discord_bot::dienst
