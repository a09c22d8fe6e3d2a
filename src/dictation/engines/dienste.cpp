#include "dictation/engines/dienste.h"

#include <malloc.h>

#include <mutex>
#include <stdexcept>

#include "core/branding.h"
#include "core/paths.h"

namespace quorvel::engines {
namespace {

struct Dienste {
  std::function<std::filesystem::path()> appdata;
  std::function<int()> threads;
  std::function<void(const std::filesystem::path&, std::string_view)> speicher;
  std::function<std::vector<float>(std::span<const float>)> pegel;
  std::function<void()> sammeln;
  std::function<void(const std::string&, const std::vector<Meldewert>&)> melden;
  std::function<void(const std::string&, const std::string&, const std::string&)> zeigen;
  std::function<std::string()> sprache;
  LogBegrenzer begrenzen;
  std::function<std::vector<std::string>()> vc;
  std::function<std::filesystem::path()> llama;
};

std::mutex mutex;
Dienste dienste;

// A copy, so no lock is held while a service runs.
Dienste jetzt() {
  std::lock_guard lock(mutex);
  return dienste;
}

template <class F>
void setzen(F Dienste::*feld, F wert) {
  std::lock_guard lock(mutex);
  dienste.*feld = std::move(wert);
}

}  // namespace

std::filesystem::path appdata_dir() {
  if (auto quelle = jetzt().appdata) return quelle();
  return paths::nutzerordner("APPDATA", branding::APP_NAME);
}
void set_appdata_dir(std::function<std::filesystem::path()> quelle) { setzen(&Dienste::appdata, std::move(quelle)); }

int thread_count() {
  auto quelle = jetzt().threads;
  if (!quelle) throw std::runtime_error("no thread count handed in");
  return quelle();
}
void set_thread_count(std::function<int()> quelle) { setzen(&Dienste::threads, std::move(quelle)); }

void speicher_abwarten(const std::filesystem::path& model, std::string_view schritt) {
  if (auto wache = jetzt().speicher) wache(model, schritt);
}
void set_speicher_abwarten(std::function<void(const std::filesystem::path&, std::string_view)> wache) {
  setzen(&Dienste::speicher, std::move(wache));
}

void sammeln() noexcept {
  try {
    if (auto sammler = jetzt().sammeln) {
      sammler();
      return;
    }
  } catch (...) {
  }
  ::malloc_trim(0);
}
void set_sammeln(std::function<void()> sammler) { setzen(&Dienste::sammeln, std::move(sammler)); }

std::vector<float> normalisiere_pegel(std::span<const float> audio) {
  if (auto pegel = jetzt().pegel) return pegel(audio);
  return {audio.begin(), audio.end()};
}
void set_normalisiere_pegel(std::function<std::vector<float>(std::span<const float>)> pegel) {
  setzen(&Dienste::pegel, std::move(pegel));
}

void fehler_melden(const std::string& kennung, const std::vector<Meldewert>& werte) noexcept {
  try {
    if (auto melden = jetzt().melden) melden(kennung, werte);
  } catch (...) {
  }
}
void fehlerhinweis_zeigen(const std::string& code, const std::string& kennung,
                          const std::string& schluessel) noexcept {
  try {
    if (auto zeigen = jetzt().zeigen) zeigen(code, kennung, schluessel);
  } catch (...) {
  }
}
void set_fehlermelder(std::function<void(const std::string&, const std::vector<Meldewert>&)> melden,
                      std::function<void(const std::string&, const std::string&, const std::string&)> zeigen) {
  std::lock_guard lock(mutex);
  dienste.melden = std::move(melden);
  dienste.zeigen = std::move(zeigen);
}

std::string sprache() {
  auto quelle = jetzt().sprache;
  if (!quelle) throw std::runtime_error("no interface language handed in");
  return quelle();
}
void set_sprache(std::function<std::string()> quelle) { setzen(&Dienste::sprache, std::move(quelle)); }

std::int64_t log_begrenzen(const std::filesystem::path& pfad, std::int64_t max_bytes, std::int64_t behalten_bytes,
                           bool nur_ohne_schreiber) {
  auto begrenzer = jetzt().begrenzen;
  return begrenzer ? begrenzer(pfad, max_bytes, behalten_bytes, nur_ohne_schreiber) : -1;
}
void set_log_begrenzen(LogBegrenzer begrenzer) { setzen(&Dienste::begrenzen, std::move(begrenzer)); }

std::vector<std::string> vc_laufzeit() {
  if (auto quelle = jetzt().vc) return quelle();
  return {"vcruntime140.dll", "vcruntime140_1.dll", "msvcp140.dll", "msvcp140_1.dll", "msvcp140_2.dll", "vcomp140.dll"};
}
void set_vc_laufzeit(std::function<std::vector<std::string>()> quelle) { setzen(&Dienste::vc, std::move(quelle)); }

std::optional<std::filesystem::path> llama_server_bereitstellen() {
  if (auto quelle = jetzt().llama) return quelle();
  return std::nullopt;
}
void set_llama_server_bereitstellen(std::function<std::filesystem::path()> quelle) {
  setzen(&Dienste::llama, std::move(quelle));
}

void dienste_zuruecksetzen() {
  std::lock_guard lock(mutex);
  dienste = Dienste{};
}

}  // namespace quorvel::engines
