#include "account/geraete_fingerabdruck.h"

#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "account/dpapi_schutz.h"
#include "account/kontoablage.h"
#include "account/konstanten.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/sha256.h"
#include "core/text/utf8_text.h"
#include "platform/known_folders.h"
#include "platform/machine_facts.h"
#include "platform/machine_guid.h"

namespace quorvel::account::geraete_schutz {

struct Vorwaermung::Zustand {
  std::mutex m;
  std::condition_variable cv;
  bool fertig = false;
};

struct VorwaermungZugang {
  static std::shared_ptr<Vorwaermung> neu() {
    auto v = std::make_shared<Vorwaermung>();
    v->zustand_ = std::make_shared<Vorwaermung::Zustand>();
    return v;
  }
  static std::shared_ptr<Vorwaermung::Zustand> zustand(const Vorwaermung& v) { return v.zustand_; }
};

namespace {

using Json = nlohmann::ordered_json;

constexpr platform::Micros GUID_FRIST{4'000'000};

std::recursive_mutex fp_lock;
std::string fp_value;
std::mutex fp_memo_lock;  // lets the prewarm look at the memo without fp_lock

// Requested by the quit sequence: a GUID read ends at once.
std::mutex job_lock;
std::stop_source ende;
std::jthread job;
std::shared_ptr<Vorwaermung> job_griff;

std::string memo() {
  const std::lock_guard l(fp_memo_lock);
  return fp_value;
}

void memo_setzen(std::string wert) {
  const std::lock_guard l(fp_memo_lock);
  fp_value = std::move(wert);
}

std::string getrimmt(std::string_view text) { return std::string(text::strip_utf8(text)); }

bool oeffnet(const std::string& roh) { return _entschluessele(roh).first.has_value(); }

}  // namespace

bool Vorwaermung::warten(platform::Micros frist) {
  std::unique_lock l(zustand_->m);
  return zustand_->cv.wait_for(l, frist, [&] { return zustand_->fertig; });
}

bool Vorwaermung::fertig() {
  const std::lock_guard l(zustand_->m);
  return zustand_->fertig;
}

std::string _benutzerprofil() noexcept {
  try {
    std::string wert;
    for (const char* variable : {"USERPROFILE", "LOCALAPPDATA"}) {
      if (auto v = platform::raw_environment_variable(variable); v && !getrimmt(*v).empty()) {
        wert = getrimmt(*v);
        break;
      }
    }
    if (wert.empty()) wert = getrimmt(platform::home_folder().string());
    while (!wert.empty() && (wert.back() == '\\' || wert.back() == '/')) wert.pop_back();
    return text::lower_utf8(wert);
  } catch (...) {
    return "";
  }
}

std::vector<std::string> _fp_parts() {
  return {platform::host_name(), platform::processor_architecture(), platform::processor_identifier(),
          _benutzerprofil()};
}

std::string _fp_join(const std::vector<std::string>& teile) {
  std::string text;
  bool erstes = true;
  for (const auto& teil : teile) {
    if (teil.empty()) continue;
    if (!erstes) text += '|';
    text += teil;
    erstes = false;
  }
  return sha256::hex(text::repair_utf8(text, ""));
}

std::string _fp_seed(const std::vector<std::string>& parts) { return _fp_join(parts).substr(0, 16); }

std::filesystem::path _fp_cache_path() { return kontoablage::ordner() / "machine.bin"; }

std::string _fp_read(const std::string& seed) {
  try {
    const std::filesystem::path pfad = _fp_cache_path();
    (void)kontoablage::uebernehmen(pfad, oeffnet);
    std::string roh;
    if (file_ops::read(pfad, roh)) return "";
    auto [inhalt, form] = _entschluessele(roh);
    if (!inhalt) return "";
    const Json satz = json_text::parse(*inhalt);
    if (!satz.is_object()) return "";
    const Json v = satz.value("v", Json(0));
    if (!v.is_number_integer() || v.get<long long>() != FP_VER) return "";
    if (satz.value("seed", Json()) != seed) return "";
    const Json fp = satz.value("fp", Json(""));
    if (!fp.is_string() || fp.get<std::string>().size() != 32) return "";
    if (form != DPAPI_NEU && dpapi_verfuegbar()) {
      _fp_write(seed, fp.get<std::string>(), satz.value("guid", Json(false)) == true);
    }
    return fp.get<std::string>();
  } catch (...) {
    return "";
  }
}

void _fp_write(const std::string& seed, const std::string& fp, bool guid_ok) {
  try {
    const Json satz{{"v", FP_VER}, {"seed", seed}, {"fp", fp}, {"guid", guid_ok}, {"at", wand_jetzt()}};
    // Without protection nothing is written: never a readable copy.
    const auto blob = _dpapi(json_text::dump(satz), true);
    if (!blob) return;
    kontoablage::schreibe_atomar(_fp_cache_path(), *blob);
  } catch (...) {
    // The next start measures again and, on this PC, gets the same value.
  }
}

std::string _machine_guid() {
  std::stop_token stop;
  {
    const std::lock_guard l(job_lock);
    stop = ende.get_token();
  }
  return platform::machine_guid(*mono_uhr(), GUID_FRIST, stop);
}

std::string machine_fingerprint() noexcept {
  const std::lock_guard l(fp_lock);
  if (std::string m = memo(); !m.empty()) return m;
  std::vector<std::string> parts;
  try {
    parts = _fp_parts();
  } catch (...) {
  }
  const std::string seed = _fp_seed(parts);
  if (std::string gespeichert = _fp_read(seed); !gespeichert.empty()) {
    memo_setzen(gespeichert);
    return gespeichert;
  }
  const std::string guid = _machine_guid();
  std::vector<std::string> alle = parts;
  alle.push_back(guid);
  const std::string fp = _fp_join(alle).substr(0, 32);
  // A read cut short by the quit says nothing about this PC's GUID: such a
  // value is neither stored nor remembered, so no start keeps it.
  bool abgebrochen = false;
  {
    const std::lock_guard j(job_lock);
    abgebrochen = ende.stop_requested();
  }
  if (abgebrochen) return fp;
  _fp_write(seed, fp, !guid.empty());
  memo_setzen(fp);
  return fp;
}

std::shared_ptr<Vorwaermung> prewarm_fingerprint() {
  if (!memo().empty()) return nullptr;
  auto v = VorwaermungZugang::neu();
  auto zustand = VorwaermungZugang::zustand(*v);
  const std::lock_guard l(job_lock);
  if (ende.stop_requested()) return nullptr;
  if (job_griff && !job_griff->fertig()) return job_griff;
  // The earlier measurement has reported its end; its thread takes no lock
  // after that.
  if (job.joinable()) job.join();
  job_griff = v;
  job = std::jthread([zustand] {
    ::pthread_setname_np(::pthread_self(), "fingerprint-pre");
    (void)machine_fingerprint();
    const std::lock_guard f(zustand->m);
    zustand->fertig = true;
    zustand->cv.notify_all();
  });
  return v;
}

void prewarm_beenden() {
  std::jthread laufend;
  {
    const std::lock_guard l(job_lock);
    ende.request_stop();
    laufend = std::move(job);
    job_griff.reset();
  }
  if (laufend.joinable()) laufend.join();
}

void _fp_vergessen() {
  prewarm_beenden();
  const std::lock_guard l(fp_lock);
  memo_setzen("");
  const std::lock_guard j(job_lock);
  ende = std::stop_source();
}

}  // namespace quorvel::account::geraete_schutz
