#pragma once

// Names of the product; written nowhere else.
namespace quorvel::branding {

// The program's folder name below the data folders.
inline constexpr const char* APP_NAME = "Quorvel";

}  // namespace quorvel::branding
