#include "phone/chat/zugang.h"

#include <system_error>

#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/logging.h"
#include "phone/annahme/saeubern.h"
#include "phone/handy/schluessel.h"

namespace quorvel::handy::chat {
namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {
logging::Channel& log() { return logging::get("quorvel.handy"); }
}  // namespace

ChatZugang::ChatZugang(const fs::path& basis, std::string weg)
    : weg_(std::move(weg)),
      ordner_(schluessel::handy_ordner(basis)),
      state_pfad_(ordner_ / ("chat-" + weg_ + ".json")),
      geheim_pfad_(ordner_ / ("chat-" + weg_ + ".bin")) {
  std::string inhalt;
  if (file_ops::read(state_pfad_, inhalt)) return;
  const ordered_json wert = json_text::parse_or_discarded(inhalt);
  if (wert.is_object()) state_ = wert;
}

ordered_json ChatZugang::get(const std::string& schluessel, const ordered_json& vorgabe) const {
  std::lock_guard l(lock_);
  const auto it = state_.find(schluessel);
  return it == state_.end() ? vorgabe : *it;
}

bool ChatZugang::setze_gesperrt(const ordered_json& felder) {
  ordered_json neu = state_;
  for (const auto& [k, v] : felder.items()) neu[k] = v;
  if (neu == state_) return false;
  schluessel::schreibe_atomar(state_pfad_,
                              json_text::dump(neu, {.indent = 1, .ensure_ascii = false, .item_separator = ",",
                                                    .key_separator = ": "}));
  state_ = std::move(neu);
  return true;
}

bool ChatZugang::setze(const ordered_json& felder) {
  std::lock_guard l(lock_);
  return setze_gesperrt(felder);
}

bool ChatZugang::setze_wenn(std::uint64_t version, const ordered_json& felder) {
  std::lock_guard l(lock_);
  // speichere and trenne raise the version under this lock, so the test and
  // the write are one step for them.
  if (version_.load() != version) return false;
  return setze_gesperrt(felder);
}

bool ChatZugang::gekoppelt() const {
  const ordered_json g = get("gekoppelt");
  if (g.is_boolean()) return g.get<bool>();
  if (g.is_number()) return g.get<double>() != 0;
  if (g.is_string()) return !g.get_ref<const std::string&>().empty();
  return !g.is_null() && !g.empty();
}

bool ChatZugang::eingerichtet() const {
  std::error_code ec;
  return fs::exists(geheim_pfad_, ec);
}

std::optional<std::string> ChatZugang::token() {
  std::lock_guard l(lock_);
  if (token_) return token_;
  std::string blob;
  const std::error_code ec = file_ops::read(geheim_pfad_, blob);
  if (ec == std::errc::no_such_file_or_directory) return std::nullopt;
  try {
    if (ec) throw std::system_error(ec);
    std::string klar = schluessel::entschuetzen(blob);
    if (!annahme::utf8_streng(klar)) throw std::invalid_argument("kein UTF-8");
    token_ = std::move(klar);
    return token_;
  } catch (...) {
    log().warning("Chat {}: Schluessel nicht lesbar", weg_);
    return std::nullopt;
  }
}

void ChatZugang::speichere(const std::string& token, const ordered_json& felder) {
  std::lock_guard l(lock_);
  schluessel::schreibe_atomar(geheim_pfad_, schluessel::schuetzen(token));
  token_ = token;
  state_ = ordered_json::object();
  setze_gesperrt(felder);
  ++version_;
}

void ChatZugang::trenne() {
  std::lock_guard l(lock_);
  for (const auto& p : {geheim_pfad_, state_pfad_}) {
    const std::error_code ec = file_ops::remove(p);
    if (ec && ec != std::errc::no_such_file_or_directory) {
      log().warning("Chat {}: {} nicht entfernt", weg_, p.filename().string());
    }
  }
  state_ = ordered_json::object();
  token_.reset();
  ++version_;
}

std::string text(const ChatZugang& z) {
  return "ChatZugang(weg='" + z.weg() + "', gekoppelt=" + (z.gekoppelt() ? "True" : "False") + ")";
}

}  // namespace quorvel::handy::chat
