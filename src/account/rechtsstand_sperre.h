#pragma once

// Set once the account server answered that the legal terms must be accepted
// first: until then nothing more is sent there. Memory only, no network, no
// disk, any thread.
namespace quorvel::account::rechtsstand_sperre {

bool gesperrt() noexcept;
void sperren() noexcept;
// The acceptance was given again.
void freigeben() noexcept;

}  // namespace quorvel::account::rechtsstand_sperre
