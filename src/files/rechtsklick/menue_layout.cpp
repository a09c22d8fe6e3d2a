#include "files/rechtsklick/menue_layout.h"

#include <openssl/evp.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdlib>

#include "core/json_text.h"
#include "core/paths.h"

namespace quorvel::rechtsklick::layout {
namespace {

std::atomic<std::uint64_t> meldungen{0};

bool gleich_ohne_fall(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

std::string sha1_hex(std::string_view daten) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_Digest(daten.data(), daten.size(), d, &n, EVP_sha1(), nullptr) != 1) throw std::runtime_error("SHA-1 not available");
  static const char* ZIFFERN = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < n; ++i) {
    out += ZIFFERN[d[i] >> 4];
    out += ZIFFERN[d[i] & 15];
  }
  return out;
}

}  // namespace

std::string Befund::zeile() const {
  std::string z = std::string("ok=") + (ok ? "True" : "False") + " geschrieben=" + std::to_string(geschrieben) +
                  " geloescht=" + std::to_string(geloescht) + " fehler=" + std::to_string(fehler);
  if (!grund.empty()) z += " grund=" + grund;
  return z;
}

EchteRegistrierungImTest::EchteRegistrierungImTest()
    : std::runtime_error("Test gegen die echte Registrierung abgewiesen (Wurzel angeben)") {}

bool ist_standard(std::string_view wurzel) { return gleich_ohne_fall(wurzel, STANDARD_WURZEL); }

std::string pfad(std::string_view wurzel, std::string_view endung) {
  return std::string(wurzel) + "\\" + std::string(ZWEIG) + "\\" + std::string(endung) + "\\shell\\" + std::string(VERB);
}

std::string menue_pfad(std::string_view wurzel, std::string_view fmt) {
  std::string p = std::string(wurzel) + "\\" + std::string(MENUE);
  if (!fmt.empty()) p += "\\" + std::string(fmt);
  return p;
}

bool im_test() { return paths::im_testlauf(); }

void schutz(std::string_view wurzel) {
  if (im_test() && ist_standard(wurzel)) throw EchteRegistrierungImTest();
}

void melde_aenderung(std::string_view wurzel) noexcept {
  if (!ist_standard(wurzel)) return;
  // SHChangeNotify(SHCNE_ASSOCCHANGED) has no counterpart on this system;
  // the file managers watch their menu folders themselves.
  meldungen.fetch_add(1);
}

std::uint64_t gemeldete_aenderungen() noexcept { return meldungen.load(); }

std::string fingerabdruck_text(const menue_plan::Plan& plan, std::string_view basis, std::string_view symbol,
                               std::string_view titel) {
  // nlohmann::json keeps object keys sorted by their bytes, which for UTF-8
  // is the order of the code points.
  nlohmann::json o = nlohmann::json::object();
  o["b"] = std::string(basis);
  o["s"] = std::string(symbol);
  o["t"] = std::string(titel);
  nlohmann::json e = nlohmann::json::object();
  for (const auto& [endung, fmt] : plan.endungen) e[endung] = fmt;
  o["e"] = std::move(e);
  nlohmann::json g = nlohmann::json::object();
  for (const auto& [fmt, eintraege] : plan.gruppen) {
    nlohmann::json liste = nlohmann::json::array();
    for (const auto& x : eintraege) liste.push_back(nlohmann::json::array({x.schluessel, x.ziel, x.text, x.trenner_davor}));
    g[fmt] = std::move(liste);
  }
  o["g"] = std::move(g);
  return json_text::dump(o, {.ensure_ascii = false, .sort_keys = true});
}

std::string fingerabdruck(const menue_plan::Plan& plan, std::string_view basis, std::string_view symbol,
                          std::string_view titel) {
  return sha1_hex(fingerabdruck_text(plan, basis, symbol, titel)).substr(0, 16);
}

}  // namespace quorvel::rechtsklick::layout
