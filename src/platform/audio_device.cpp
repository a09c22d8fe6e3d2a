#include "platform/audio_device.h"

#include <algorithm>
#include <cctype>

namespace quorvel::platform::audio {

bool StatusFlags::any() const {
  return input_underflow || input_overflow || output_underflow || output_overflow ||
         priming_output;
}

std::uint8_t StatusFlags::bits() const {
  return static_cast<std::uint8_t>((input_underflow ? 1 : 0) | (input_overflow ? 2 : 0) |
                                   (output_underflow ? 4 : 0) | (output_overflow ? 8 : 0) |
                                   (priming_output ? 16 : 0));
}

StatusFlags StatusFlags::from_bits(std::uint8_t b) {
  StatusFlags s;
  s.input_underflow = (b & 1) != 0;
  s.input_overflow = (b & 2) != 0;
  s.output_underflow = (b & 4) != 0;
  s.output_overflow = (b & 8) != 0;
  s.priming_output = (b & 16) != 0;
  return s;
}

std::string StatusFlags::text() const {
  std::string out;
  auto add = [&out](bool set, const char* name) {
    if (!set) return;
    if (!out.empty()) out += ", ";
    out += name;
  };
  add(input_underflow, "input underflow");
  add(input_overflow, "input overflow");
  add(output_underflow, "output underflow");
  add(output_overflow, "output overflow");
  add(priming_output, "priming output");
  return out;
}

std::string wasapi_ersatz(const std::string& hostapi_name) {
  return hostapi_name == "ALSA" ? std::string("Windows WASAPI") : hostapi_name;
}

std::optional<int> AudioSystem::preferred_input_host_api() {
  const auto apis = host_apis();
  for (std::size_t i = 0; i < apis.size(); ++i) {
    std::string lower = apis[i].name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower.find("wasapi") != std::string::npos) return static_cast<int>(i);
  }
  return std::nullopt;
}

Result<bool> AudioSystem::play(std::span<const float>, double) {
  return Result<bool>::failure(ERROR_CALL_NOT_IMPLEMENTED, "No output device");
}

Result<bool> AudioSystem::play_blocking(std::span<const float>, int, std::optional<int>) {
  return Result<bool>::failure(ERROR_CALL_NOT_IMPLEMENTED, "No output device");
}

Result<std::unique_ptr<OutputStream>> AudioSystem::open_output(double, int, OutputCallback) {
  return Result<std::unique_ptr<OutputStream>>::failure(ERROR_CALL_NOT_IMPLEMENTED, "No output device");
}

}  // namespace quorvel::platform::audio
