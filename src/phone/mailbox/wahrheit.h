#pragma once

#include <nlohmann/json.hpp>

// The truth of a stored or received JSON value as the files and providers
// were first written to be read: null, false, 0, 0.0, "" and empty arrays and
// objects are false, everything else true. One rule for every lenient reader.
namespace quorvel::handy::briefkasten {

template <class Json>
bool wahr(const Json& v) {
  if (v.is_null()) return false;
  if (v.is_boolean()) return v.template get<bool>();
  if (v.is_number_integer()) return v.is_number_unsigned() ? v.template get<std::uint64_t>() != 0 : v.template get<std::int64_t>() != 0;
  if (v.is_number_float()) return v.template get<double>() != 0.0;
  if (v.is_string()) return !v.template get_ref<const std::string&>().empty();
  if (v.is_array() || v.is_object()) return !v.empty();
  return false;
}

}  // namespace quorvel::handy::briefkasten
