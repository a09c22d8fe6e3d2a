#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// What the engine fixes about the whisper.cpp server program: its command
// line, its request address, its Vulkan build and the loader's exit codes.
namespace quorvel::whispercpp {

// The Windows loader's codes, as 32-bit unsigned exit codes.
inline constexpr std::uint32_t LADER_FEHLT_DLL = 0xC0000135;
inline constexpr std::uint32_t LADER_INIT_FEHLER = 0xC0000142;
inline constexpr std::uint32_t LADER_KEIN_EINSPRUNG = 0xC0000139;

bool ist_ladercode(std::int64_t code);

// The server's name part; an orphan's image name contains it.
inline constexpr const char* PID_BASENAME = "whisper-server";

struct Startwerte {
  std::string exe;
  std::string model;
  std::string host;
  int port = 0;
  std::string language;
  int threads = 0;
};

// The arguments after the program, in the server's order. The secret
// request path is never among them: every local user can read a process's
// command line.
std::vector<std::string> befehlszeile(const Startwerte& werte);

// The server takes its request path from this variable of its environment,
// which only its own user can read.
inline constexpr const char* PFAD_VARIABLE = "WHISPER_ARG_REQUEST_PATH";

// What the server's environment gets for the secret request path `pfad`:
// nothing when it is empty.
std::vector<std::pair<std::string, std::string>> umgebung(const std::string& pfad);

// "http://" host ":" port request-path "/inference".
std::string inference_url(const std::string& host, int port, const std::string& pfad);

// 32 lower-case hex digits from the system's strong random source: a secret
// that only this object and its server know.
std::string geheimnis();

// "/" and a fresh secret.
std::string geheimer_pfad();

// A Vulkan build carries ggml-vulkan.dll beside the program.
bool ist_vulkan_build(const std::filesystem::path& exe);

}  // namespace quorvel::whispercpp
