#include "discord/bot/sprache/piper_dienst.h"

#include <condition_variable>
#include <deque>
#include <fstream>
#include <iterator>

#include "core/text/chars.h"
#include "core/text/utf.h"
#include "discord/bot/fassade.h"
#include "discord/bot_kern/fehler.h"
#include "discord/bot_kern/kind.h"
#include "platform/clock.h"

namespace quorvel::discord_bot::sprache {

namespace fs = std::filesystem;
using fehler::DiscordBotFehler;

namespace {

// The folder as the system resolves it, without a trailing separator, so a
// path Piper prints below it compares equal however the folder was named.
fs::path aufgeloest(const fs::path& ordner) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::absolute(ordner), ec);
  if (ec) p = fs::absolute(ordner).lexically_normal();
  if (p.has_relative_path() && p.filename().empty()) p = p.parent_path();
  return p;
}

}  // namespace

struct PiperDienst::Warteschlange {
  fs::path ordner;
  std::mutex mx;
  std::condition_variable cv;
  std::deque<std::string> pfade;

  void zeile(const std::string& z) {
    const std::string t = text::to_utf8(text::strip(text::from_utf8(z)));
    if (t.size() < 4) return;
    std::string ende = t.substr(t.size() - 4);
    for (char& c : ende) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ende != ".wav") return;
    // Only a file directly in our own folder: a path elsewhere is never read
    // and never deleted.
    const fs::path p = fs::absolute(fs::path(t)).lexically_normal();
    if (p.parent_path() != ordner) return;
    {
      const std::lock_guard l(mx);
      pfade.push_back(t);
    }
    cv.notify_all();
  }
};

std::string piper_zeile(std::string_view text) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out = "{\"text\": \"";
  const auto einheit = [&](char16_t u) {
    out += "\\u";
    for (int s = 12; s >= 0; s -= 4) out += HEX[(u >> s) & 15];
  };
  for (const char16_t u : text::to_utf16(text::from_utf8(text))) {
    switch (u) {
      case u'"': out += "\\\""; break;
      case u'\\': out += "\\\\"; break;
      case u'\b': out += "\\b"; break;
      case u'\f': out += "\\f"; break;
      case u'\n': out += "\\n"; break;
      case u'\r': out += "\\r"; break;
      case u'\t': out += "\\t"; break;
      default:
        if (u >= 0x20 && u <= 0x7E) {
          out += static_cast<char>(u);
        } else {
          einheit(u);
        }
    }
  }
  out += "\"}\n";
  return out;
}

PiperDienst::PiperDienst(fs::path exe, fs::path onnx, fs::path ausgabe, std::shared_ptr<logdatei::Logdatei> log,
                         std::shared_ptr<job_objekt::JobObjekt> job, PiperOptionen o)
    : exe_(std::move(exe)),
      onnx_(std::move(onnx)),
      ausgabe_(aufgeloest(ausgabe)),
      log_(std::move(log)),
      job_(std::move(job)),
      bei_start_(std::move(o.bei_start)),
      popen_(std::move(o.popen)),
      uhr_(o.uhr ? std::move(o.uhr) : platform::system_clock()),
      pfade_(std::make_shared<Warteschlange>()) {
  pfade_->ordner = ausgabe_;
}

PiperDienst::~PiperDienst() { stoppen(); }

bool PiperDienst::geladen() const {
  const auto k = kind_.load();
  return k && k->lebt();
}

void PiperDienst::zeile(const std::string& z) { pfade_->zeile(z); }

void PiperDienst::starten(const core::CancelEvent&) { starten(); }

void PiperDienst::starten() {
  const std::lock_guard l(sperre_);
  starten_ohne_sperre();
}

void PiperDienst::stoppen() noexcept {
  const std::lock_guard l(sperre_);
  beenden_ohne_sperre();
}

std::string PiperDienst::sprechen(std::string_view text) {
  const std::lock_guard l(sperre_);
  if (!geladen()) starten_ohne_sperre();
  return synth(text);
}

void PiperDienst::starten_ohne_sperre() {
  if (geladen()) return;
  beenden_ohne_sperre();
  fs::create_directories(ausgabe_);
  std::error_code ec;
  for (fs::directory_iterator it(ausgabe_, ec), ende; !ec && it != ende; it.increment(ec)) {
    std::string endung = it->path().extension().string();
    for (char& c : endung) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::error_code weg;
    if (endung == ".wav" && it->is_regular_file(weg)) fs::remove(it->path(), weg);
  }
  {
    const std::lock_guard q(pfade_->mx);
    pfade_->pfade.clear();
  }
  kind::Optionen ko;
  ko.cwd = exe_.parent_path();
  ko.log = log_;
  ko.job = job_;
  ko.popen = popen_;
  ko.stdin_pipe = true;
  ko.on_zeile = [q = pfade_](const std::string& z) { q->zeile(z); };
  auto k = std::make_shared<kind::Kind>(
      "piper", std::vector<std::string>{exe_.string(), "-m", onnx_.string(), "--json-input", "--output_dir", ausgabe_.string()},
      std::move(ko));
  try {
    k->start();
  } catch (const kind::StartFehler&) {
    throw DiscordBotFehler("start", "Die Sprachausgabe konnte nicht starten.");
  }
  kind_.store(k);
  if (bei_start_) bei_start_(k);
  synth(PIPER_AUFWAERMEN);
}

void PiperDienst::beenden_ohne_sperre() noexcept {
  if (auto k = kind_.exchange(nullptr)) k->stoppen();
}

std::string PiperDienst::synth(std::string_view text) {
  const auto k = kind_.load();
  if (!k || !k->lebt()) throw fassade::BackendFehler(503, "Die Sprachausgabe läuft nicht");
  if (!k->eingeben(piper_zeile(text))) {
    beenden_ohne_sperre();
    throw fassade::BackendFehler(503, "Die Sprachausgabe antwortet nicht");
  }
  std::string pfad;
  {
    std::unique_lock l(pfade_->mx);
    const bool da = uhr_->wait_for(pfade_->cv, l, std::chrono::duration_cast<platform::Micros>(
                                                      std::chrono::duration<double>(PIPER_ZEIT)),
                                   [&] { return !pfade_->pfade.empty(); });
    if (da) {
      pfad = std::move(pfade_->pfade.front());
      pfade_->pfade.pop_front();
    }
  }
  if (pfad.empty()) {
    beenden_ohne_sperre();
    throw fassade::BackendFehler(503, "Die Sprachausgabe antwortet nicht");
  }
  std::ifstream in(pfad, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), {}};
  const bool gelesen = static_cast<bool>(in) || in.eof();
  in.close();
  std::error_code ec;
  fs::remove(pfad, ec);
  if (!gelesen || bytes.empty()) throw fassade::BackendFehler(503, "Die Sprachausgabe lieferte nichts");
  return bytes;
}

}  // namespace quorvel::discord_bot::sprache
