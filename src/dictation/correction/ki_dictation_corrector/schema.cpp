#include "dictation/correction/ki_dictation_corrector/schema.h"

namespace quorvel::ki_dictation_corrector {
namespace {

using ojson = nlohmann::ordered_json;

ojson string_type() { return ojson{{"type", "string"}}; }

ojson plain_schema() {
  const ojson edit = {
      {"type", "object"},
      {"properties",
       {{"segment_id", string_type()}, {"source", string_type()}, {"replacement", string_type()}}},
      {"required", {"segment_id", "source", "replacement"}},
      {"additionalProperties", false}};
  return {{"type", "object"},
          {"properties", {{"complete", {{"type", "boolean"}}}, {"edits", {{"type", "array"}, {"items", edit}}}}},
          {"required", {"complete", "edits"}},
          {"additionalProperties", false}};
}

ojson manual_schema(ojson schema) {
  ojson& edit = schema["properties"]["edits"]["items"];
  edit["properties"]["occurrence"] = {{"type", "integer"}, {"minimum", 0}};
  edit["required"].push_back("occurrence");
  return schema;
}

}  // namespace

const nlohmann::ordered_json SCHEMA = plain_schema();
const nlohmann::ordered_json MANUAL_SCHEMA = manual_schema(SCHEMA);

}  // namespace quorvel::ki_dictation_corrector
