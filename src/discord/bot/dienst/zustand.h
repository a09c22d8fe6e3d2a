#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "discord/bot/dienst/dienst.h"
#include "discord/bot/schluesselspeicher.h"

// The service's fields, shared by its source files and no one else.
namespace quorvel::discord_bot::dienst {

using Kinder = std::vector<std::shared_ptr<kind::Kind>>;

struct DiscordBotDienst::Zustand {
  explicit Zustand(Optionen o)
      : pfade(o.basis),
        speicher(pfade.schluessel()),
        rest(std::move(o.discord)),
        uhr(std::move(o.uhr)),
        gpu_messen(std::move(o.gpu_messen)) {}

  pfade::Pfade pfade;
  schluesselspeicher::Schluesselspeicher speicher;
  discord_rest::DiscordRest rest;

  // The settings cache and the start and stop bookkeeping.
  std::recursive_mutex lock;
  std::optional<nlohmann::ordered_json> einst;

  std::atomic<Phase> phase{Phase::aus};
  std::atomic<std::shared_ptr<const Melder>> melden;
  // Registration and clean-up swap in a new list and never change one in
  // place, so readers take the list of the moment without a lock.
  std::recursive_mutex aufraeum_sperre;
  std::atomic<std::shared_ptr<const Kinder>> kinder{std::make_shared<const Kinder>()};
  std::atomic<std::shared_ptr<steuerung::Steuerung>> steuerung;
  std::atomic<std::shared_ptr<logdatei::Logdatei>> dienstlog;

  std::function<double()> uhr;
  std::function<ampel::Gpu()> gpu_messen;
  struct GpuStand {
    double zeit;
    ampel::Gpu gpu;
  };
  std::atomic<std::shared_ptr<const GpuStand>> gpu_stand;
  std::atomic<int> llm_port{0};
  std::atomic<std::shared_ptr<const std::string>> llm_key{std::make_shared<const std::string>()};
  std::atomic<std::shared_ptr<const nlohmann::ordered_json>> llm_plan;
  std::atomic<std::shared_ptr<job_objekt::JobObjekt>> job;
};

}  // namespace quorvel::discord_bot::dienst
