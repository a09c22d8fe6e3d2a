#pragma once

#include <chrono>
#include <filesystem>

// The model server's PID file, kept apart from the engines' own, and the
// clean-up at program start of a server that a crashed run left behind.
namespace quorvel::nachbearbeitung_modell {

std::filesystem::path _pid_datei();

// Ends the recorded server when it still is that llama-server (ask, wait up
// to `warten`, then kill) and deletes the file on every path. Throws only
// when the app data folder cannot be determined.
void waisen_aufraeumen(std::chrono::milliseconds warten = std::chrono::seconds(3));

}  // namespace quorvel::nachbearbeitung_modell
