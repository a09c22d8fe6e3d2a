#include "dictation/textrules/whisper_tokenizer.h"

#include <openssl/evp.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

#include "core/json_text.h"
#include "core/text/regex.h"
#include "dictation/textrules/muster.h"

namespace quorvel::dictionary {
namespace {

// The pre-tokenizer of byte-level BPE: contractions, letters, numbers, other
// signs, each with one leading blank, and runs of white space.
const text::Regex PRE_TOKEN(
    U"'s|'t|'re|'ve|'m|'ll|'d| ?\\p{L}+| ?\\p{N}+| ?[^\\s\\p{L}\\p{N}]+|\\s+(?!\\S)|\\s+");

// Every byte as the printable character that stands for it in the vocabulary.
const std::vector<std::string>& BYTE_ZEICHEN() {
  static const std::vector<std::string> zeichen = [] {
    std::vector<std::string> out(256);
    int naechstes = 256;
    for (int b = 0; b < 256; ++b) {
      const bool selbst = (b >= 33 && b <= 126) || (b >= 161 && b <= 172) || (b >= 174 && b <= 255);
      const char32_t c = static_cast<char32_t>(selbst ? b : naechstes++);
      out[static_cast<std::size_t>(b)] = textrules::u8(std::u32string(1, c));
    }
    return out;
  }();
  return zeichen;
}

bool ist_byte_level(const nlohmann::json& j) {
  const auto model = j.find("model");
  if (model == j.end() || !model->is_object() || model->value("type", "") != "BPE") return false;
  const auto pre = j.find("pre_tokenizer");
  return pre != j.end() && pre->is_object() && pre->value("type", "") == "ByteLevel";
}

std::string merge_schluessel(const nlohmann::json& merge) {
  if (merge.is_string()) return merge.get<std::string>();
  if (merge.is_array() && merge.size() == 2 && merge[0].is_string() && merge[1].is_string()) {
    return merge[0].get<std::string>() + " " + merge[1].get<std::string>();
  }
  return {};
}

std::optional<std::string> lies(const std::string& datei) {
  std::ifstream in(datei, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream puffer;
  puffer << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return puffer.str();
}

}  // namespace

std::unique_ptr<WhisperTokenizer> WhisperTokenizer::aus_json(std::string_view definition) {
  try {
    const auto j = json_text::parse_unordered(definition, {.reject_bom = false});
    if (!ist_byte_level(j)) return nullptr;
    auto tok = std::unique_ptr<WhisperTokenizer>(new WhisperTokenizer());
    int rank = 0;
    for (const auto& merge : j["model"].value("merges", nlohmann::json::array())) {
      const std::string key = merge_schluessel(merge);
      if (!key.empty()) tok->ranks_.emplace(key, rank);
      ++rank;
    }
    for (const auto& added : j.value("added_tokens", nlohmann::json::array())) {
      if (added.is_object() && added.contains("content") && added["content"].is_string()) {
        const std::string content = added["content"].get<std::string>();
        if (!content.empty()) tok->added_.push_back(content);
      }
    }
    std::stable_sort(tok->added_.begin(), tok->added_.end(),
                     [](const auto& a, const auto& b) { return a.size() > b.size(); });
    return tok;
  } catch (const std::exception&) {
    return nullptr;
  }
}

std::size_t WhisperTokenizer::bpe(const std::string& stueck) const {
  std::vector<std::string> teile;
  for (const unsigned char b : stueck) teile.push_back(BYTE_ZEICHEN()[b]);
  while (teile.size() > 1) {
    int bester = INT_MAX;
    std::size_t wo = 0;
    for (std::size_t i = 0; i + 1 < teile.size(); ++i) {
      const auto it = ranks_.find(teile[i] + " " + teile[i + 1]);
      if (it != ranks_.end() && it->second < bester) {
        bester = it->second;
        wo = i;
      }
    }
    if (bester == INT_MAX) break;
    teile[wo] += teile[wo + 1];
    teile.erase(teile.begin() + static_cast<std::ptrdiff_t>(wo) + 1);
  }
  return teile.size();
}

std::size_t WhisperTokenizer::zaehle(std::string_view text) const {
  std::size_t anzahl = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // An added token in the text stands for itself, as one id.
    std::size_t naechstes = text.size();
    std::size_t laenge = 0;
    for (const auto& added : added_) {
      const std::size_t p = text.find(added, pos);
      if (p < naechstes) {
        naechstes = p;
        laenge = added.size();
      }
    }
    const std::u32string stueck = textrules::u32(text.substr(pos, naechstes - pos));
    for (const text::Match& m : PRE_TOKEN.find_all(stueck)) anzahl += bpe(textrules::u8(m.str()));
    if (laenge == 0) break;
    ++anzahl;
    pos = naechstes + laenge;
  }
  return anzahl;
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int laenge = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &laenge, EVP_sha256(), nullptr) != 1) return {};
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < laenge; ++i) {
    out += HEX[digest[i] >> 4];
    out += HEX[digest[i] & 0xF];
  }
  return out;
}

const WhisperTokenizer* tokenizer_fuer(const std::string& datei, const std::string& sha256) {
  // Loaded once per file and digest for the life of the process, also when
  // the load failed; callers on other threads wait for the first load.
  static std::mutex mutex;
  static std::map<std::pair<std::string, std::string>, std::unique_ptr<WhisperTokenizer>> geladen;
  std::lock_guard lock(mutex);
  const auto key = std::make_pair(datei, sha256);
  if (const auto it = geladen.find(key); it != geladen.end()) return it->second.get();
  std::unique_ptr<WhisperTokenizer> tok;
  const auto bytes = lies(datei);
  if (bytes && !sha256.empty() && sha256_hex(*bytes) == sha256) tok = WhisperTokenizer::aus_json(*bytes);
  return geladen.emplace(key, std::move(tok)).first->second.get();
}

}  // namespace quorvel::dictionary
