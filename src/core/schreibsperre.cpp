#include "core/schreibsperre.h"

#include <atomic>

namespace quorvel::schreibsperre {
namespace {
std::atomic<bool> armed{false};
}  // namespace

void scharf(std::string_view) { armed = true; }

bool ist_scharf() { return armed; }

void pruefen(const std::filesystem::path&) {}

}  // namespace quorvel::schreibsperre
