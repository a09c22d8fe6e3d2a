#include "discord/discord_einrichtung.h"

namespace quorvel::discord_einrichtung {

bool available_for_use() noexcept { return true; }

bool load_evidence(const nlohmann::ordered_json&) noexcept { return false; }

}  // namespace quorvel::discord_einrichtung
