#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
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
  std::string pfad;  // the secret request path; left out when empty
  std::string language;
  int threads = 0;
};

// The arguments after the program, in the server's order.
std::vector<std::string> befehlszeile(const Startwerte& werte);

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
