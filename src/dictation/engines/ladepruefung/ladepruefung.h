#pragma once

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Whether the Vulkan loader that Windows would give an engine offers what the
// engine's ggml-vulkan.dll binds from it, read from the two files' tables and
// never by loading them, so no Windows box about a missing entry point can
// reach the user; plus the silent error mode for children, a loader identity
// that changes with every driver update, and the German-or-English choice.
namespace quorvel::ladepruefung {

inline constexpr std::array<std::string_view, 3> VULKAN_GRUNDBEDARF{
    "vkGetInstanceProcAddr", "vkGetPhysicalDeviceFeatures2", "vkCmdCopyBuffer"};

// The exception of every GPU engine that cannot use Vulkan on this PC; the
// application then moves recognition to the processor.
class VulkanUntauglich : public std::runtime_error {
 public:
  explicit VulkanUntauglich(std::vector<std::string> fehlt = {}, std::string engine_dir = {},
                            std::string grund = "vulkan_lader");
  const std::vector<std::string>& fehlt() const { return fehlt_; }
  const std::string& engine_dir() const { return engine_dir_; }
  const std::string& grund() const { return grund_; }
  // grund + ": " + the entries joined with ", ", for the log.
  std::string technisch() const;

 private:
  std::vector<std::string> fehlt_;
  std::string engine_dir_;
  std::string grund_;
};

// Children started afterwards show no loader boxes; crash reports stay as
// they were. False when the mode could not be set.
bool fehlermodus_still() noexcept;

// %WINDIR%\System32\vulkan-1.dll, whether it exists or not.
std::string system_lader();
// The vulkan-1.dll Windows loads for a program in `engine_dir`.
std::string lader_fuer(std::string_view engine_dir);
// "<size>|<mtime ns>#<driver manifests joined with |>" of `pfad`, or of the
// System32 loader when absent or empty.
std::string lader_kennung(std::optional<std::string> pfad = std::nullopt);

// What the engine in `engine_dir` would miss at load, sorted; empty when
// nothing is missing or nothing could be proved.
std::vector<std::string> fehlende_funktionen(std::string_view engine_dir);
// Whether the loader offers VULKAN_GRUNDBEDARF: false when it lacks one or
// does not exist, true when it cannot be read.
bool lader_tauglich(std::optional<std::string> pfad = std::nullopt);

// True when one of the last 60 lines reports an error of the Vulkan part.
bool vulkan_abbruch_im_protokoll(std::optional<std::string_view> text);

// `de` for a German interface or when the language cannot be asked.
std::string text_de_en(std::string de, std::string en);

}  // namespace quorvel::ladepruefung
