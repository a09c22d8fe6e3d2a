#include "dictation/engines/qwen_engine/engine.h"

#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "core/json_text.h"
#include "core/text/regex.h"
#include "core/text/utf.h"
#include "core/text/utf8_text.h"
#include "dictation/engines/dienste.h"
#include "dictation/engines/fehlerart.h"
#include "core/formular.h"
#include "core/http_client.h"
#include "dictation/engines/ladepruefung/ladepruefung.h"
#include "dictation/engines/qwen_engine/pid.h"
#include "dictation/engines/wav.h"
#include "dictation/engines/whispercpp/job.h"
#include "dictation/engines/whispercpp/port.h"
#include "dictation/engines/whispercpp/programm.h"
#include "platform/tcp.h"

namespace quorvel::qwen_engine {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::chrono::milliseconds ms(double s) { return std::chrono::milliseconds(static_cast<long long>(s * 1000.0)); }

const text::Regex& AUSGABE() {
  static const text::Regex regex(U"^language\\s+([^<\\r\\n]+)<asr_text>", {.caseless = true});
  return regex;
}

}  // namespace

const std::map<std::string, std::string> DEV_LANGUAGE_NAMES{{"th", "Thai"}, {"hi", "Hindi"}};

QwenEngine::QwenEngine(Optionen o, Zeiten zeiten)
    : exe_(std::move(o.exe)),
      model_(std::move(o.model)),
      mmproj_(std::move(o.mmproj)),
      language_(std::move(o.language)),
      threads_(std::max(1, o.threads)),
      variant_(std::move(o.variant)),
      beam_size_(o.beam_size),
      experimental_languages_(std::move(o.experimental_languages)),
      zeiten_(zeiten),
      api_key_(whispercpp::geheimnis()) {}

QwenEngine::~QwenEngine() { stop(); }

std::shared_ptr<platform::Child> QwenEngine::kind_prozess() const {
  std::lock_guard lock(proc_mutex_);
  return proc_;
}

bool QwenEngine::loaded() const {
  auto kind = kind_prozess();
  return kind && !kind->exit_code();
}

std::vector<std::string> QwenEngine::befehlszeile(int port) const {
  return {exe_,
          "-m",           model_,
          "--mmproj",     mmproj_,
          "--host",       "127.0.0.1",
          "--port",       std::to_string(port),
          "--ctx-size",   "4096",
          "--threads",    std::to_string(threads_),
          "--n-gpu-layers", variant_ == "vulkan" ? "99" : "0"};
}

void QwenEngine::ensure_loaded() {
  std::unique_lock lock(lock_);
  if (loaded()) return;
  const std::uint64_t gen = abbruch_.load();
  stop_unlocked();
  for (const auto& pfad : {exe_, model_, mmproj_}) {
    std::error_code ec;
    if (!fs::is_regular_file(pfad, ec)) throw engines::DateiFehlt(pfad);
  }
  auto port = platform::free_loopback_port();
  if (!port.ok()) throw std::runtime_error("Qwen: kein freier Port (" + port.error_text + ")");
  port_.store(port.value);
  auto args = befehlszeile(port.value);
  ladepruefung::fehlermodus_still();
  const std::string ordner = fs::path(exe_).parent_path().string();
  if (variant_ == "vulkan") {
    if (auto fehlt = ladepruefung::fehlende_funktionen(ordner); !fehlt.empty()) {
      throw ladepruefung::VulkanUntauglich(fehlt, ordner);
    }
  }
  platform::ChildRequest anfrage{exe_, {args.begin() + 1, args.end()}, ordner, nullptr, true, false, true};
  // The key goes through the environment, which only this user can read;
  // every local user can read a command line.
  anfrage.set_environment = {{std::string(API_KEY_VARIABLE), api_key_}};
  auto kind = platform::start_child(anfrage);
  if (!kind.ok()) throw engines::DateiFehlt(kind.error_text);
  {
    std::lock_guard p(proc_mutex_);
    proc_ = kind.value;
  }
  whispercpp::pid_datei_schreiben(pid_file(), kind.value->pid());
  whispercpp::assign_to_kill_job(kind.value->pid());
  warten_bis_bereit(gen);
}

void QwenEngine::warten_bis_bereit(std::uint64_t gen) {
  const auto start = Clock::now();
  const std::string url = "http://127.0.0.1:" + std::to_string(port_.load()) + "/health";
  while (Clock::now() - start < ms(zeiten_.bereit_s)) {
    auto kind = kind_prozess();
    if (abbruch_.load() != gen) {
      stop_unlocked();
      throw std::runtime_error("Qwen-Start abgebrochen");
    }
    if (!kind) break;
    if (auto code = kind->exit_code()) start_gescheitert(code);
    try {
      // A program that took the port first answers too: only our own child
      // may get the audio.
      if (http::get(url, zeiten_.health_s).status == 200 &&
          whispercpp::listener_ist_unserer(kind->pid(), port_.load())) {
        return;
      }
    } catch (const http::Verbindungsfehler&) {
    } catch (const http::Zeitueberschreitung&) {
    }
    std::unique_lock warten(wecker_mutex_);
    wecker_.wait_for(warten, ms(zeiten_.takt_s), [&] { return abbruch_.load() != gen; });
  }
  stop_unlocked();
  const std::string ordner = fs::path(exe_).parent_path().string();
  if (variant_ == "vulkan") throw ladepruefung::VulkanUntauglich({"Qwen nicht rechtzeitig bereit"}, ordner, "vulkan_start");
  throw std::system_error(std::make_error_code(std::errc::timed_out), "Qwen-Laufzeit wurde nicht bereit");
}

void QwenEngine::start_gescheitert(std::optional<std::int64_t> code) {
  stop_unlocked();
  const std::string wert = std::to_string(code.value_or(0));
  if (variant_ == "vulkan") {
    throw ladepruefung::VulkanUntauglich({"Qwen-Start endete (" + wert + ")"}, fs::path(exe_).parent_path().string(),
                                         "vulkan_start");
  }
  throw std::runtime_error("Qwen-Laufzeit endete beim Start (" + wert + ")");
}

void QwenEngine::stop_unlocked() {
  std::shared_ptr<platform::Child> kind;
  {
    std::lock_guard p(proc_mutex_);
    kind.swap(proc_);
  }
  port_.store(0);
  if (!kind) return;
  whispercpp::pid_datei_freigeben(pid_file(), kind->pid());
  if (kind->exit_code()) return;
  kind->terminate();
  if (kind->wait(ms(zeiten_.ende_warten_s))) return;
  kind->kill();
  if (!kind->wait(ms(zeiten_.ende_warten_s))) {
    throw std::system_error(std::make_error_code(std::errc::timed_out), "Qwen-Laufzeit endet nicht");
  }
}

void QwenEngine::stop(std::chrono::milliseconds budget) noexcept {
  {
    std::lock_guard w(wecker_mutex_);
    abbruch_.fetch_add(1);
  }
  wecker_.notify_all();
  try {
    std::unique_lock lock(lock_, std::defer_lock);
    if (!lock.try_lock_for(budget)) {
      // The start holds the lock: end its child, the start then gives up.
      if (auto kind = kind_prozess()) kind->kill();
      return;
    }
    stop_unlocked();
  } catch (...) {
  }
}

std::string QwenEngine::sprachcode(const std::optional<std::string>& language) const {
  std::string code = language && !language->empty() ? *language : language_;
  code = text::lower_ascii(code.substr(0, code.find('-')));
  bool frei = code == "en" || (DEV_LANGUAGE_NAMES.contains(code) && experimental_languages_.contains(code));
  if (!frei) throw std::invalid_argument("Qwen ist in Quorvel nur für Englisch freigegeben");
  return code;
}

std::string QwenEngine::anweisung(const std::string& code, const std::optional<std::string>& initial_prompt) {
  std::u32string hinweise = text::from_utf8(text::strip_utf8(initial_prompt.value_or("")));
  if (hinweise.size() > 800) hinweise.resize(800);
  std::string name = code == "en" ? "English" : DEV_LANGUAGE_NAMES.at(code);
  std::string text = "Transcribe the following audio exactly in " + name + ".";
  if (!hinweise.empty()) text += " Spelling hints, only when spoken: " + text::to_utf8(hinweise);
  return text;
}

std::string QwenEngine::ohne_marker(std::string text) {
  std::u32string weit = text::from_utf8(text);
  if (auto treffer = AUSGABE().match(weit)) {
    return std::string(text::strip_utf8(text::to_utf8(weit.substr(treffer->end()))));
  }
  return text;
}

recogniser::Ergebnis QwenEngine::transcribe_segmente(std::span<const float> audio, const recogniser::Aufruf& aufruf) {
  const std::string code = sprachcode(aufruf.language);
  if (audio.empty()) return {{}, code, std::nullopt};
  ensure_loaded();
  return {anfrage(code, aufruf.initial_prompt, audio), code, std::nullopt};
}

std::string QwenEngine::anfrage(const std::string& code, const std::optional<std::string>& prompt,
                                std::span<const float> audio) const {
  const std::string wav = engines::to_wav_bytes(engines::normalisiere_pegel(audio));
  const formular::Koerper k = formular::bauen({{"model", "qwen3-asr"},
                                               {"language", code},
                                               {"response_format", "json"},
                                               {"prompt", anweisung(code, prompt)},
                                               {"temperature", "0"}},
                                              {.feld = "file", .name = "audio.wav", .typ = "audio/wav", .inhalt = wav},
                                              formular::neue_grenze());
  auto antwort = http::post("http://127.0.0.1:" + std::to_string(port_.load()) + "/v1/audio/transcriptions",
                            k.inhalt, k.typ, zeiten_.anfrage_s, api_key_);
  http::status_pruefen(antwort);
  auto j = json_text::parse_unordered_or_discarded(antwort.body, {.reject_bom = false});
  if (j.is_discarded()) throw std::runtime_error("Qwen: Antwort ist kein JSON");
  // A status below 400 with an error report is still no transcript.
  if (j.is_object() && j.contains("error")) throw std::runtime_error("Qwen: Server meldete einen Fehler");
  const auto& text = j.is_object() ? j.value("text", nlohmann::json()) : nlohmann::json();
  if (text.is_null() || (text.is_string() && text.get_ref<const std::string&>().empty())) return {};
  std::string roh = text.is_string() ? text.get<std::string>() : text.dump();
  return ohne_marker(std::string(text::strip_utf8(roh)));
}

}  // namespace quorvel::qwen_engine
