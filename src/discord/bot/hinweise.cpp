#include "discord/bot/hinweise.h"

#include <fstream>
#include <iterator>
#include <string>

#include "core/atomic_file.h"
#include "core/paths.h"
#include "core/schreibsperre.h"

namespace quorvel::discord_bot::hinweise {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view TEXT =
    "Lizenzen der Bausteine des Quorvel-Discord-Bots\n"
    "===============================================\n"
    "\n"
    "Diese Programme und Daten werden beim Einrichten des Bots auf deinen PC\n"
    "geladen und laufen nur dort. Jeder Baustein gehört seinen Urhebern.\n"
    "\n"
    "Piper (piper.exe), MIT-Lizenz\n"
    "  Copyright (c) 2022 Michael Hansen, https://github.com/rhasspy/piper\n"
    "  Volltext: MIT.txt\n"
    "\n"
    "espeak-ng (in piper.exe enthalten), GNU GPL Version 3\n"
    "  https://github.com/espeak-ng/espeak-ng\n"
    "  Quorvel startet piper.exe nur als eigenes, getrenntes Programm und bindet\n"
    "  espeak-ng nicht in Quorvel ein. Den Quelltext von espeak-ng und von Piper\n"
    "  findest du unter den Adressen oben. Volltext: GPL-3.0.txt\n"
    "\n"
    "Stimme \"de_DE-thorsten-medium\" (Deutsch)\n"
    "  Daten: Thorsten-Voice-Datensatz von Thorsten Müller, CC0 1.0 (gemeinfrei).\n"
    "  https://www.thorsten-voice.de\n"
    "  Training des Modells: Piper-Stimmensammlung (rhasspy/piper-voices), MIT-Lizenz\n"
    "\n"
    "KI-Modell Qwen3-4B-Instruct-2507 (Q4_K_M, GGUF), Apache-2.0\n"
    "  Copyright 2025 Alibaba Cloud (Qwen), https://huggingface.co/Qwen/Qwen3-4B-Instruct-2507\n"
    "  Quantisierung: Qwen, https://huggingface.co/Qwen/Qwen3-4B-Instruct-2507-GGUF\n"
    "  Volltext: Apache-2.0.txt\n"
    "\n"
    "KI-Modell Qwen3-8B (Q4_K_M, GGUF, nur bei Wahl \"Mittel\"), Apache-2.0\n"
    "  Copyright 2025 Alibaba Cloud (Qwen), https://huggingface.co/Qwen/Qwen3-8B\n"
    "  Quantisierung: Qwen, https://huggingface.co/Qwen/Qwen3-8B-GGUF\n"
    "  Volltext: Apache-2.0.txt\n"
    "\n"
    "KI-Modell Qwen3-30B-A3B-Instruct-2507 (Q4_K_M, GGUF, nur bei Wahl \"Stark\"), Apache-2.0\n"
    "  Copyright 2025 Alibaba Cloud (Qwen), https://huggingface.co/Qwen/Qwen3-30B-A3B-Instruct-2507\n"
    "  Quantisierung: Qwen, https://huggingface.co/Qwen/Qwen3-30B-A3B-Instruct-2507-GGUF\n"
    "  Volltext: Apache-2.0.txt\n"
    "\n"
    "Eigene KI-Modelle (Wahl \"Eigene\")\n"
    "  Quorvel nutzt ein Modell, das schon auf deinem PC liegt (Datei, Ollama, LM Studio),\n"
    "  an seinem Ort und lädt nichts dazu. Für dieses Modell gilt seine eigene Lizenz.\n"
    "\n"
    "llama.cpp (llama-server), MIT-Lizenz\n"
    "  Copyright (c) The ggml authors, https://github.com/ggml-org/llama.cpp\n"
    "\n"
    "whisper.cpp (Spracherkennung, aus Quorvel), MIT-Lizenz\n"
    "  Copyright (c) 2023 The ggml authors, https://github.com/ggml-org/whisper.cpp\n"
    "\n"
    "Bot-Paket: Node.js (MIT und Drittlizenzen), discord.js und @discordjs/voice\n"
    "  (Apache-2.0) und weitere Bibliotheken. Ihre Lizenzdateien liegen im\n"
    "  Ordner \"licenses\" im Bot-Paket.\n";

std::optional<fs::path> app_lizenzen_ordner() {
  try {
    const auto ordner = paths::app_root() / "licenses";
    std::error_code ec;
    if (fs::is_directory(ordner, ec)) return ordner;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

}  // namespace

std::string_view HINWEISE() { return TEXT; }

void ablegen(const fs::path& ordner, const std::optional<fs::path>& gegeben) {
  try {
    schreibsperre::pruefen(ordner, "Ordner anlegen");
    std::error_code ec;
    fs::create_directories(ordner, ec);
    if (ec) return;
    std::string crlf;
    for (char c : TEXT) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    if (atomic_file::replace(ordner / "HINWEISE.txt", crlf)) return;
    const auto quelle = gegeben ? std::optional<fs::path>(*gegeben) : app_lizenzen_ordner();
    if (!quelle) return;
    for (const auto name : VOLLTEXTE) {
      const auto von = *quelle / std::string(name);
      const auto nach = ordner / std::string(name);
      if (!fs::is_regular_file(von, ec) || fs::exists(fs::symlink_status(nach, ec))) continue;
      std::ifstream ein(von, std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(ein)), std::istreambuf_iterator<char>());
      if (!ein.good() && !ein.eof()) return;
      atomic_file::Options nie_ersetzen;
      nie_ersetzen.no_replace = true;
      if (atomic_file::replace(nach, bytes, nie_ersetzen)) return;
    }
  } catch (const schreibsperre::SperreVerletzt&) {
    throw;
  } catch (...) {
  }
}

bool vorhanden(const fs::path& ordner) {
  std::error_code ec;
  return fs::is_regular_file(ordner / "HINWEISE.txt", ec);
}

}  // namespace quorvel::discord_bot::hinweise
