#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/sha256.h"
#include "fake_model_host.h"
#include "models/models_catalog.h"

// The lightweight recogniser's model as small files of known content: pinned
// in the catalogue and served by a fake host as the hub and the mirror do.
namespace quorvel::testing {

using ParakeetDateien = std::vector<std::pair<std::string, std::string>>;  // name, content

inline ParakeetDateien kleines_parakeet_modell() {
  return {{"encoder-model.int8.onnx", "encoder-bytes-0123456789"},
          {"decoder_joint-model.int8.onnx", "decoder-bytes"},
          {"nemo128.onnx", "nemo"},
          {"vocab.txt", "a\nb\n"},
          {"config.json", "{}"}};
}

// The catalogue pins exactly these files and looks for the hub on `host`.
inline void parakeet_katalog_fuer(const FakeModelHost& host, const ParakeetDateien& modell) {
  models_catalog::Katalog k = models_catalog::katalog();
  k.HUB_BASIS = host.url("/hub");
  k.PARAKEET_HF_DATEIEN.clear();
  for (const auto& [name, inhalt] : modell) {
    k.PARAKEET_HF_DATEIEN.push_back({name, {static_cast<std::int64_t>(inhalt.size()), sha256::hex(inhalt)}});
  }
  models_catalog::installieren(std::move(k));
}

// Where the own download server's mirror keeps one model file.
inline std::string parakeet_spiegel_pfad(const std::string& name) {
  return "/" + std::string(models_catalog::PARAKEET_SPIEGEL_ORDNER) + "/" +
         models_catalog::katalog().PARAKEET_HF_STAND + "/" + name;
}

}  // namespace quorvel::testing
