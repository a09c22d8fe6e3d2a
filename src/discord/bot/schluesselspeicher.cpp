#include "discord/bot/schluesselspeicher.h"

#include <system_error>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "discord/bot/rest/token_form.h"
#include "discord/bot_kern/fehler.h"
#include "platform/data_protection.h"

namespace quorvel::discord_bot::schluesselspeicher {
namespace {

using fehler::DiscordBotFehler;
namespace dpapi = platform::dpapi;

// Binds the seal to this use: a blob of another part of the program does
// not open as a bot key.
constexpr std::string_view ZWECK = "quorvel-discord-bot-schluessel";

}  // namespace

Schluesselspeicher::Schluesselspeicher(std::filesystem::path datei) : datei_(std::move(datei)) {}

void Schluesselspeicher::speichern(std::string_view eingabe) const {
  const std::string token = token_form::bereinigen(eingabe);
  const std::string format = token_form::format_pruefen(token);
  if (format != "ok") throw DiscordBotFehler("token_format", token_form::text(format));
  const auto versiegelt = dpapi::protect(dpapi::as_bytes(token), dpapi::as_bytes(ZWECK));
  constexpr std::string_view NICHT_GESPEICHERT = "Der Bot-Schlüssel konnte nicht gespeichert werden.";
  if (!versiegelt.ok()) throw DiscordBotFehler("schluessel_speichern", NICHT_GESPEICHERT);
  if (file_ops::create_directories(datei_.parent_path())) throw DiscordBotFehler("schluessel_speichern", NICHT_GESPEICHERT);
  const std::string_view bytes(reinterpret_cast<const char*>(versiegelt.value.data()), versiegelt.value.size());
  if (atomic_file::replace(datei_, bytes)) throw DiscordBotFehler("schluessel_speichern", NICHT_GESPEICHERT);
}

std::optional<std::string> Schluesselspeicher::lesen() const {
  std::string blob;
  if (file_ops::read(datei_, blob)) return std::nullopt;
  const auto offen = dpapi::unprotect(dpapi::as_bytes(blob), dpapi::as_bytes(ZWECK));
  if (!offen.ok() || offen.value.empty()) return std::nullopt;
  return std::string(offen.value.begin(), offen.value.end());
}

void Schluesselspeicher::loeschen() const {
  const std::error_code ec = file_ops::remove(datei_);
  if (ec && ec != std::errc::no_such_file_or_directory) {
    throw DiscordBotFehler("schluessel_loeschen", "Der Bot-Schlüssel konnte nicht gelöscht werden.");
  }
}

}  // namespace quorvel::discord_bot::schluesselspeicher
