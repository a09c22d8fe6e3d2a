#include "discord/bot/modelle.h"

#include <cmath>

namespace quorvel::discord_bot::modelle {
namespace {

struct Quelle {
  const char* repo;
  const char* rev;
};

Stufe baue(Stufe s, Quelle q) {
  s.url = hf(std::string(HERAUSGEBER) + "/" + q.repo, q.rev, s.datei);
  return s;
}

bool tag_passt(std::string_view tag, const Stufe& s) {
  for (const auto& t : s.ollama_tags) {
    if (tag == t || (tag.size() > t.size() && tag.starts_with(t) && tag[t.size()] == '-')) return true;
  }
  return false;
}

bool gleicher_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

std::string hf(std::string_view repo, std::string_view rev, std::string_view datei) {
  return std::string(HUB_BASIS) + std::string(repo) + "/resolve/" + std::string(rev) + "/" + std::string(datei);
}

const std::vector<Stufe>& STUFEN() {
  static const std::vector<Stufe> stufen = {
      baue({"leicht", "Leicht", "Qwen3-4B-Instruct-2507", "Qwen3-4B-Instruct-2507-Q4_K_M.gguf", "",
            "3605803b982cb64aead44f6c1b2ae36e3acdb41d8e46c8a94c6533bc4c67e597", 2497281120, {"4b-instruct"}, 4.5,
            false, {}},
           {"Qwen3-4B-Instruct-2507-GGUF", "a06e946bb6b655725eafa393f4a9745d460374c9"}),
      baue({"mittel", "Mittel", "Qwen3-8B", "Qwen3-8B-Q4_K_M.gguf", "",
            "120307ba529eb2439d6c430d94104dabd578497bc7bfe7e322b5d9933b449bd4", 5027784512, {"8b"}, 7.5, true, {}},
           {"Qwen3-8B-GGUF", "a6adef130ffb23ddaf1a62fec9dced968c9bc482"}),
      baue({"stark", "Stark", "Qwen3-30B-A3B-Instruct-2507", "Qwen3-30B-A3B-Instruct-2507-Q4_K_M.gguf", "",
            "6c997b8af17debdfb01d890214400ccbab00db6acc0ba8da5de1cc906c4774d0", 18556686752,
            {"30b-instruct", "30b-a3b-instruct-2507"}, 20.0, false, {}},
           {"Qwen3-30B-A3B-Instruct-2507-GGUF", "eea7b2be5805a5f151f8847ede8e5f9a9284bf77"}),
  };
  return stufen;
}

const Stufe* stufe(std::string_view id) {
  for (const auto& s : STUFEN()) {
    if (s.id == id) return &s;
  }
  return nullptr;
}

std::string empfehlung(double grafik_gb, double ram_gb) {
  if (grafik_gb >= stufe("stark")->grafik_gb) return "stark";
  if (grafik_gb >= stufe("mittel")->grafik_gb && ram_gb >= 16) return "mittel";
  return "leicht";
}

std::optional<std::filesystem::path> stufe_vorhanden(const Stufe& s, const std::optional<std::filesystem::path>& gegeben) {
  const auto h = gegeben ? *gegeben : home();
  const auto unten = static_cast<std::int64_t>(static_cast<double>(s.bytes) * 0.97);
  const auto oben = static_cast<std::int64_t>(static_cast<double>(s.bytes) * 1.03);
  for (const auto& m : ollama_manifeste(h)) {
    if (!m.name.starts_with("qwen3:")) continue;
    if (!tag_passt(std::string_view(m.name).substr(m.name.find(':') + 1), s)) continue;
    if (unten <= m.bytes && m.bytes <= oben && ist_gguf(m.blob, unten, oben)) return m.blob;
  }
  for (const auto& laden : {h / ".lmstudio" / "models", h / ".cache" / "lm-studio" / "models",
                            h / ".cache" / "huggingface" / "hub"}) {
    std::optional<std::filesystem::path> fund;
    try {
      std::error_code ec;
      if (!std::filesystem::is_directory(laden, ec)) continue;
      for (std::filesystem::recursive_directory_iterator it(laden, ec), ende; !ec && it != ende; it.increment(ec)) {
        if (!gleicher_name(it->path().filename().string(), s.datei)) continue;
        // Following a file link for its size; links to folders are never walked.
        const auto groesse = std::filesystem::file_size(it->path());
        if (static_cast<std::int64_t>(groesse) == s.bytes && ist_gguf(it->path(), s.bytes)) {
          fund = it->path();
          break;
        }
      }
    } catch (const std::exception&) {
    }
    if (fund) return fund;
  }
  return std::nullopt;
}

}  // namespace quorvel::discord_bot::modelle
