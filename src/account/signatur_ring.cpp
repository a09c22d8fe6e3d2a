#include "account/signatur_ring.h"

#include <openssl/evp.h>

#include <memory>
#include <mutex>
#include <string_view>

#include "core/crypto_store_intern.h"

namespace quorvel::signatur_ring {
namespace {

constexpr std::string_view GEBAUT = QUORVEL_KONTO_SCHLUESSEL_B64;
constexpr std::size_t SCHLUESSEL_LAENGE = 32;

struct PkeyFrei {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Schluessel = std::unique_ptr<EVP_PKEY, PkeyFrei>;

struct Ring {
  std::mutex sperre;
  std::vector<std::string> texte;  // empty: the build's
  std::vector<std::shared_ptr<EVP_PKEY>> geparst;
  bool gelesen = false;
};

Ring& ring() {
  static Ring r;
  return r;
}

std::vector<std::string> gebaute_texte() {
  std::vector<std::string> texte;
  std::string_view rest = GEBAUT;
  while (!rest.empty()) {
    const auto komma = rest.find(',');
    texte.emplace_back(rest.substr(0, komma));
    rest = komma == std::string_view::npos ? std::string_view() : rest.substr(komma + 1);
  }
  return texte;
}

std::shared_ptr<EVP_PKEY> parsen(std::string_view b64) {
  const auto roh = crypto_store::intern::base64_aus(b64);
  if (!roh || roh->size() != SCHLUESSEL_LAENGE) return nullptr;
  EVP_PKEY* k = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, roh->data(), roh->size());
  return k ? std::shared_ptr<EVP_PKEY>(k, PkeyFrei{}) : nullptr;
}

// The parsed keys, read once per process (and again after the test seam).
std::vector<std::shared_ptr<EVP_PKEY>> schluessel() {
  Ring& r = ring();
  std::scoped_lock lock(r.sperre);
  if (!r.gelesen) {
    r.geparst.clear();
    for (const auto& text : r.texte.empty() ? gebaute_texte() : r.texte) {
      if (auto k = parsen(text)) r.geparst.push_back(std::move(k));
    }
    r.gelesen = true;
  }
  return r.geparst;
}

bool passt(EVP_PKEY* k, std::span<const std::uint8_t> signatur, std::span<const std::uint8_t> daten) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, k) != 1) return false;
  return EVP_DigestVerify(ctx.get(), signatur.data(), signatur.size(), daten.data(), daten.size()) == 1;
}

}  // namespace

bool pruefe_signatur(std::span<const std::uint8_t> signatur, std::span<const std::uint8_t> daten) noexcept {
  try {
    for (const auto& k : schluessel()) {
      if (passt(k.get(), signatur, daten)) return true;
    }
  } catch (...) {
  }
  return false;
}

void setze_schluessel(std::vector<std::string> schluessel_b64) {
  Ring& r = ring();
  std::scoped_lock lock(r.sperre);
  r.texte = std::move(schluessel_b64);
  r.gelesen = false;
}

}  // namespace quorvel::signatur_ring
