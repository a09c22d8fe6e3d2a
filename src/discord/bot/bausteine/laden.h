#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "discord/bot/bausteine/bausteine.h"
#include "discord/bot_kern/fehler.h"
#include "models/downloader/download.h"

namespace quorvel::core {
class CancelEvent;
}

// One blocking run that brings every missing component of the voice bot
// onto the PC, one step per component in a fixed order, with one overall
// progress, a report per component, cancel, and every failure turned into a
// DiscordBotFehler with one everyday sentence.
namespace quorvel::discord_bot::bausteine {

struct Fortschritt {
  // (share 0..1, status line); below 1.0 until the last report.
  std::function<void(double anteil, const std::string& text)> gesamt;
  // (component id, "laedt" or "fertig", share or -1.0); what it throws is dropped.
  std::function<void(const std::string& teil_id, const std::string& stand, double anteil)> teil;
};

// A step's progress: (done, total), total 0 when unknown.
using SchrittMeldung = std::function<void(std::int64_t done, std::int64_t total)>;
using Schritt = std::function<void(const SchrittMeldung& cb)>;

struct LadeOptionen {
  // The transfer of one file; empty: downloader::download.
  std::function<std::string(const std::string& url, const std::string& dest, const downloader::Optionen&)> download;
  // Lays the notice files into the given folder once everything is in place.
  std::function<void(const std::filesystem::path& lizenzen)> lizenzen_ablegen;
  // Steps by component id in place of the built-in ones (tests).
  std::map<std::string, Schritt> schritte;
};

void laden(const Bausteine& bausteine, const std::string& variante, const Fortschritt& fortschritt,
           const core::CancelEvent& abbruch, const nlohmann::ordered_json& ki, const LadeOptionen& optionen = {});

// The DiscordBotFehler of any failure of a run.
fehler::DiscordBotFehler fehler_aus(const std::exception_ptr& e);

// The archive steps (bot package and Piper), for the run and for tests.
void lade_paket(const Bausteine& bausteine, const LadeOptionen& optionen, const SchrittMeldung& cb,
                const core::CancelEvent& abbruch);
void lade_piper(const Bausteine& bausteine, const LadeOptionen& optionen, const SchrittMeldung& cb,
                const core::CancelEvent& abbruch);

}  // namespace quorvel::discord_bot::bausteine
