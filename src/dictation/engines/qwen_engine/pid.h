#pragma once

#include <filesystem>

// The Qwen server's PID file, so a server left behind by a crash is ended at
// the next start like the whisper server.
namespace quorvel::qwen_engine {

inline constexpr const char* PID_BASENAME = "llama-server";

// llama-server.pid in the app-data folder.
std::filesystem::path pid_file();

}  // namespace quorvel::qwen_engine
