#include "discord/bot/sprache/whisper_dienst.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/cancel_event.h"
#include "core/formular.h"
#include "core/http_client.h"
#include "core/text/chars.h"
#include "core/text/utf.h"
#include "core/wav.h"
#include "core/zufall.h"
#include "discord/bot_kern/fehler.h"
#include "discord/bot_kern/kind.h"
#include "models/optimizer.h"
#include "platform/clock.h"
#include "platform/tcp.h"

namespace quorvel::discord_bot::sprache {

namespace fs = std::filesystem;
using fehler::DiscordBotFehler;

namespace {

std::u32string reduziert(std::string_view text) {
  std::u32string out;
  for (const char32_t c : text::lower(text::from_utf8(text))) {
    if (text::is_alnum(c)) out.push_back(c);
  }
  return out;
}

bool json_wahr(const nlohmann::json& w) {
  if (w.is_null()) return false;
  if (w.is_boolean()) return w.get<bool>();
  if (w.is_number()) return w.get<double>() != 0.0;
  if (w.is_string()) return !w.get_ref<const std::string&>().empty();
  return !w.empty();
}

}  // namespace

std::pair<std::string, std::string> multipart(const std::vector<std::pair<std::string, std::string>>& felder,
                                              std::string_view feld, std::string_view dateiname,
                                              std::string_view inhalt) {
  formular::Koerper k = formular::bauen(
      felder, {.feld = feld, .name = dateiname, .typ = "audio/wav", .inhalt = inhalt}, zufall::uuid4_hex());
  return {std::move(k.inhalt), std::move(k.typ)};
}

std::string wav(std::string_view pcm) {
  std::string out = ::quorvel::wav::kopf16(static_cast<std::uint32_t>(pcm.size()), 16000);
  out.append(pcm);
  return out;
}

bool ist_stille(std::string_view pcm) {
  if (pcm.size() < 2) return true;
  int spitze = 0;
  for (std::size_t i = 0; i + 1 < pcm.size(); i += 2) {
    const auto roh = static_cast<std::uint16_t>(static_cast<unsigned char>(pcm[i]) |
                                                (static_cast<unsigned char>(pcm[i + 1]) << 8));
    const int wert = static_cast<std::int16_t>(roh);
    spitze = std::max(spitze, wert < 0 ? -wert : wert);
    if (spitze >= STILLE_SPITZE) return false;
  }
  return true;
}

bool ist_hoerhilfe(std::string_view text) {
  const auto r = reduziert(text);
  return !r.empty() && r == reduziert(WHISPER_HOERHILFE);
}

std::string glaetten(std::string_view text) {
  std::u32string out;
  bool luecke = false;
  for (const char32_t c : text::from_utf8(text)) {
    if (text::is_space(c)) {
      luecke = !out.empty();
      continue;
    }
    if (luecke) out.push_back(U' ');
    luecke = false;
    out.push_back(c);
  }
  return text::to_utf8(out);
}

int whisper_threads() {
  try {
    return std::max(2, optimizer::thread_count());
  } catch (...) {
    return 4;
  }
}

WhisperDienst::WhisperDienst(fs::path exe, fs::path modell, std::shared_ptr<logdatei::Logdatei> log,
                             std::shared_ptr<job_objekt::JobObjekt> job, WhisperOptionen o)
    : exe_(std::move(exe)),
      modell_(std::move(modell)),
      log_(std::move(log)),
      job_(std::move(job)),
      threads_(o.threads > 0 ? o.threads : whisper_threads()),
      bei_start_(std::move(o.bei_start)),
      popen_(std::move(o.popen)),
      port_fn_(o.port_fn ? std::move(o.port_fn) : std::function<int()>(kind::freier_port)),
      uhr_(o.uhr ? std::move(o.uhr) : platform::system_clock()) {}

WhisperDienst::~WhisperDienst() { stoppen(); }

bool WhisperDienst::geladen() const {
  const auto k = kind_.load();
  return k && k->lebt() && port_.load() > 0;
}

void WhisperDienst::starten(const core::CancelEvent& abbruch) { starten(WHISPER_STARTFRIST, &abbruch); }

void WhisperDienst::starten(double frist, const core::CancelEvent* abbruch) {
  const std::lock_guard l(sperre_);
  if (geladen()) return;
  stoppen();
  const int port = port_fn_();
  port_.store(port);
  std::vector<std::string> args{exe_.string(), "-m", modell_.string(), "--host", "127.0.0.1", "--port",
                                std::to_string(port), "-l", "de", "-t", std::to_string(threads_)};
  kind::Optionen ko;
  ko.cwd = exe_.parent_path();
  ko.log = log_;
  ko.job = job_;
  ko.popen = popen_;
  auto k = std::make_shared<kind::Kind>("whisper", std::move(args), std::move(ko));
  try {
    k->start();
  } catch (const kind::StartFehler&) {
    throw DiscordBotFehler("start", "Die Spracherkennung konnte nicht starten.");
  }
  kind_.store(k);
  if (bei_start_) bei_start_(k);

  const double ende = uhr_->seconds() + frist;
  while (uhr_->seconds() < ende) {
    if (abbruch && abbruch->is_set()) {
      stoppen();
      throw DiscordBotFehler("abgebrochen", "Der Start wurde abgebrochen.");
    }
    if (!k->lebt()) {
      const auto code = k->code();
      stoppen();
      throw DiscordBotFehler("start", std::string("Die Spracherkennung ist beim Start abgebrochen") +
                                          (code && *code == EINSTIEG_FEHLT ? " (zu alter Grafiktreiber?)." : "."));
    }
    if (platform::port_reachable("127.0.0.1", port, std::chrono::milliseconds(500))) return;
    uhr_->sleep_for(std::chrono::milliseconds(150));
  }
  stoppen();
  throw DiscordBotFehler("start", "Die Spracherkennung wurde nicht rechtzeitig bereit.");
}

void WhisperDienst::stoppen() noexcept {
  std::shared_ptr<kind::Kind> k;
  {
    const std::lock_guard l(sperre_);
    k = kind_.exchange(nullptr);
    port_.store(0);
  }
  if (k) k->stoppen();
}

fassade::SttErgebnis WhisperDienst::erkennen(const std::string& pcm, const std::string& lang) {
  const auto anfang = std::chrono::steady_clock::now();
  const std::string sprache = lang == "auto" ? "de" : lang;
  const auto vergangen = [&] {
    return static_cast<long long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - anfang).count());
  };
  if (ist_stille(pcm)) return {"", sprache, 0};
  if (!geladen()) starten(WHISPER_STARTFRIST, nullptr);
  const int port = port_.load();
  nlohmann::json antwort;
  try {
    const auto [body, typ] = multipart({{"response_format", "json"},
                                        {"language", lang},
                                        {"temperature", "0.00"},
                                        {"temperature_inc", "0.20"},
                                        {"entropy_thold", "2.40"},
                                        {"beam_size", "1"},
                                        {"prompt", std::string(WHISPER_HOERHILFE)}},
                                       "file", "audio.wav", wav(pcm));
    http::Anfrage a;
    a.methode = "POST";
    a.url = "http://127.0.0.1:" + std::to_string(port) + "/inference";
    a.kopf = {{"Content-Type", typ}};
    a.body = body;
    a.frist_s = WHISPER_ZEIT;
    a.gesamt_s = std::nullopt;
    a.stille_s = WHISPER_ZEIT;
    a.hoechstens_bytes = WHISPER_ANTWORT_MAX;
    const auto roh = http::senden(a);
    if (roh.status < 200 || roh.status > 299) throw std::runtime_error("status");
    antwort = nlohmann::json::parse(text::to_utf8(text::from_utf8(roh.body)));
  } catch (const std::exception&) {
    throw fassade::BackendFehler(503, "Die Spracherkennung antwortet nicht");
  }
  std::string text;
  if (antwort.is_object() && antwort.contains("text") && json_wahr(antwort["text"])) {
    const auto& t = antwort["text"];
    text = glaetten(t.is_string() ? t.get<std::string>() : t.dump());
  }
  if (ist_hoerhilfe(text)) text.clear();
  return {text, sprache, vergangen()};
}

}  // namespace quorvel::discord_bot::sprache
