#include "account/signatur_ring.h"

#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "core/bau_einstellungen.h"
#include "core/crypto_store_intern.h"
#include "core/paths.h"
#include "core/sha256.h"

namespace quorvel::signatur_ring {
namespace {

constexpr std::size_t SCHLUESSEL_LAENGE = 32;

struct PkeyFrei {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Schluessel = std::shared_ptr<EVP_PKEY>;

class KaputterSchluessel : public std::runtime_error {
 public:
  KaputterSchluessel() : std::runtime_error("ring key does not parse") {}
};

// Both maps and the test keys; held only for map work, never while a key is
// parsed or a signature verified.
std::mutex merk_lock;
std::atomic<std::uint64_t> ring_stand_{0};
std::vector<std::string> test_schluessel;
std::list<std::string> treffer_folge;  // least recently used first
std::unordered_map<std::string, std::list<std::string>::iterator> treffer;
std::map<std::string, Schluessel> schluessel_objekte;

std::vector<std::string> gesetzte_texte() {
  {
    const std::lock_guard l(merk_lock);
    if (!test_schluessel.empty()) return test_schluessel;
  }
  // A test run's own service signs with a key made for that run.
  static const std::string aus_testlauf = paths::testlauf_einstellung("QUORVEL_TEST_KONTO_SCHLUESSEL").value_or("");
  std::vector<std::string> texte;
  std::string_view rest = aus_testlauf.empty() ? branding::KONTO_SCHLUESSEL_B64 : std::string_view(aus_testlauf);
  while (!rest.empty()) {
    const auto komma = rest.find(',');
    texte.emplace_back(rest.substr(0, komma));
    rest = komma == std::string_view::npos ? std::string_view() : rest.substr(komma + 1);
  }
  return texte;
}

// Raises KaputterSchluessel for a text that does not decode or is no
// 32-byte key; only good keys are remembered.
Schluessel geparst(const std::string& k) {
  {
    const std::lock_guard l(merk_lock);
    if (const auto it = schluessel_objekte.find(k); it != schluessel_objekte.end()) return it->second;
  }
  const auto roh = crypto_store::intern::base64_aus(k);
  if (!roh || roh->size() != SCHLUESSEL_LAENGE) throw KaputterSchluessel();
  EVP_PKEY* p = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, roh->data(), roh->size());
  if (!p) throw KaputterSchluessel();
  Schluessel s(p, PkeyFrei{});
  const std::lock_guard l(merk_lock);
  schluessel_objekte[k] = s;
  return s;
}

bool passt(EVP_PKEY* k, std::span<const std::uint8_t> signatur, std::span<const std::uint8_t> daten) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, k) != 1) return false;
  return EVP_DigestVerify(ctx.get(), signatur.data(), signatur.size(), daten.data(), daten.size()) == 1;
}

// The memo key: a digest of the ring, the signature and the data, each
// with its length in front, so no two triples share one.
std::string merk_schluessel(const std::vector<std::string>& ring, std::span<const std::uint8_t> signatur,
                            std::span<const std::uint8_t> daten) {
  sha256::Stream s;
  const auto teil = [&](std::string_view bytes) {
    s.update(std::to_string(bytes.size()) + ":");
    s.update(bytes);
  };
  for (const auto& k : ring) teil(k);
  teil("|");
  teil({reinterpret_cast<const char*>(signatur.data()), signatur.size()});
  teil({reinterpret_cast<const char*>(daten.data()), daten.size()});
  return s.hex();
}

}  // namespace

std::vector<std::string> schluessel_b64() {
  const std::vector<std::string> texte = gesetzte_texte();
  std::vector<std::string> ring;
  if (texte.empty()) return ring;
  ring.push_back(texte.front());
  for (std::size_t i = 1; i < texte.size(); ++i) {
    if (texte[i].empty() || std::find(ring.begin(), ring.end(), texte[i]) != ring.end()) continue;
    ring.push_back(texte[i]);
  }
  return ring;
}

bool pruefe_signatur(std::span<const std::uint8_t> signatur, std::span<const std::uint8_t> daten) noexcept {
  try {
    const std::vector<std::string> ring = schluessel_b64();
    const std::string merk = merk_schluessel(ring, signatur, daten);
    {
      const std::lock_guard l(merk_lock);
      if (const auto it = treffer.find(merk); it != treffer.end()) {
        treffer_folge.splice(treffer_folge.end(), treffer_folge, it->second);
        return true;
      }
    }
    for (const auto& k : ring) {
      try {
        if (!passt(geparst(k).get(), signatur, daten)) continue;
      } catch (...) {
        continue;
      }
      const std::lock_guard l(merk_lock);
      if (!treffer.contains(merk)) {
        treffer_folge.push_back(merk);
        treffer[merk] = std::prev(treffer_folge.end());
      }
      while (treffer.size() > MERK_GRENZE) {
        treffer.erase(treffer_folge.front());
        treffer_folge.pop_front();
      }
      return true;
    }
  } catch (...) {
  }
  return false;
}

std::uint64_t ring_stand() noexcept { return ring_stand_.load(); }

void speicher_leeren() {
  const std::lock_guard l(merk_lock);
  ring_stand_.fetch_add(1);
  treffer.clear();
  treffer_folge.clear();
  schluessel_objekte.clear();
}

std::size_t gemerkt_anzahl() {
  const std::lock_guard l(merk_lock);
  return treffer.size();
}

void setze_schluessel(std::vector<std::string> schluessel) {
  const std::lock_guard l(merk_lock);
  ring_stand_.fetch_add(1);
  test_schluessel = std::move(schluessel);
}

}  // namespace quorvel::signatur_ring
