#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/config.h"
#include "core/einstellungen.h"
#include "models/downloader/fortschritt.h"

// What the controller's engine provisioning asks of the model management,
// the engine set-up and the Vulkan checks, one operation each. The defaults
// are those subsystems' own; tests hand in their answers, since nothing here
// may fetch from the real download servers.
namespace quorvel::app_engines {

struct Bereitstellung {
  // The installed, packaged program (a development run fetches no runtime).
  std::function<bool()> frozen;
  std::function<bool(const config::Quelle& cfg, bool frozen, bool pinned)> needs_provision;
  // Installs the server runtime for `cfg` and answers its program; records a
  // surely detected variant in `cfg`.
  std::function<std::string(config::Einstellungen& cfg, const downloader::Progress& progress, bool pinned)>
      provision_for_config;
  std::function<std::string(const config::Quelle& cfg)> chosen_variant;
  // The loader functions the runtime in a folder would miss.
  std::function<std::vector<std::string>(std::string_view engine_dir)> fehlende_funktionen;
  std::function<bool()> lader_tauglich;
  std::function<std::string()> lader_kennung;
  // The verified GGML file of a language and profile: present, its place,
  // fetched (resumed and checked there).
  std::function<bool(const std::string& sprache, const std::string& profil)> ggml_da;
  std::function<std::string(const std::string& sprache, const std::string& profil)> ggml_pfad;
  std::function<std::string(const std::string& sprache, const downloader::Progress& progress,
                            const std::string& profil)>
      ensure_ggml;
  // Where that file is fetched from.
  std::function<std::string(const std::string& sprache, const std::string& profil)> ggml_url;
  // The English recogniser's files and its llama.cpp runtime.
  std::function<bool()> qwen_modelle_da;
  std::function<bool(const std::string& variante)> qwen_runtime_da;
  std::function<void(const std::string& variante, const downloader::Progress& progress)> qwen_runtime_holen;
};

// A plain copy of the settings, never saved: what a provisioning was asked
// for, or a trial set-up proven before anything reaches the settings file.
// A runtime set-up may record a detected variant in it.
class Einstellungsabbild final : public config::Einstellungen {
 public:
  explicit Einstellungsabbild(config::Config& cfg) : daten_(*cfg.data()) {}
  nlohmann::ordered_json get(const std::string& key, const nlohmann::ordered_json& vorgabe) const override {
    return config::ObjektQuelle(daten_).get(key, vorgabe);
  }
  void set(const std::string& key, const nlohmann::ordered_json& wert) override { daten_[key] = wert; }
  std::error_code save() override { return {}; }

 private:
  nlohmann::ordered_json daten_;
};

// The subsystems' own operations.
Bereitstellung bereitstellung_vorgabe();

}  // namespace quorvel::app_engines
