#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>

// Set once the account server answered that the legal terms must be accepted
// first: until then nothing more is sent there. Memory only, no network, no
// disk, any thread.
namespace quorvel::account::rechtsstand_sperre {

bool gesperrt() noexcept;
void sperren() noexcept;
// Records a 403 or 409 answer whose "code" is "legal_acceptance_required"
// as such a refusal; true then. Never raises.
bool aus_antwort(std::optional<int> status, const nlohmann::ordered_json& body) noexcept;
// The acceptance was given again.
void freigeben() noexcept;

}  // namespace quorvel::account::rechtsstand_sperre
