#include "dictation/engines/whispercpp/programm.h"

#include "core/zufall.h"

namespace quorvel::whispercpp {

bool ist_ladercode(std::int64_t code) {
  auto roh = static_cast<std::uint32_t>(code & 0xFFFFFFFF);
  return roh == LADER_FEHLT_DLL || roh == LADER_INIT_FEHLER || roh == LADER_KEIN_EINSPRUNG;
}

std::vector<std::string> befehlszeile(const Startwerte& w) {
  return {"-m", w.model, "--host", w.host, "--port", std::to_string(w.port), "-l", w.language,
          "-t", std::to_string(w.threads), "--split-on-word"};
}

std::vector<std::pair<std::string, std::string>> umgebung(const std::string& pfad) {
  if (pfad.empty()) return {};
  return {{PFAD_VARIABLE, pfad}};
}

std::string inference_url(const std::string& host, int port, const std::string& pfad) {
  return "http://" + host + ":" + std::to_string(port) + pfad + "/inference";
}

std::string geheimnis() { return zufall::hex(16); }

std::string geheimer_pfad() { return "/" + geheimnis(); }

bool ist_vulkan_build(const std::filesystem::path& exe) {
  std::error_code ec;
  return std::filesystem::is_regular_file(exe.parent_path() / "ggml-vulkan.dll", ec);
}

}  // namespace quorvel::whispercpp
