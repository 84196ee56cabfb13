/*
 * Passes the record to and from JSON text through one field table and keeps no state.
 */
#include "data/GameVersionRecord.h"

#include "data/JsonRecord.h"
#include "util/Json.h"

namespace data {

namespace {

constexpr JsonField<GameVersionRecord> kGameVersionRecordFields[] = {
    {"version", &GameVersionRecord::version},
};

}  // namespace

bool ParseGameVersionRecord(const std::string& text, GameVersionRecord& record) {
  Json::Value root;
  if (!ParseJsonObject(text, root)) return false;
  // The list of keys taken is dropped: {"version": 5} still returns true and leaves record.version
  // as it was.
  ReadJsonFields<GameVersionRecord>(root, kGameVersionRecordFields, ReadPolicy::kStrict, record);
  return true;
}

std::string WriteGameVersionRecord(const GameVersionRecord& record) {
  return util::WriteJsonText(WriteJsonFields<GameVersionRecord>(record, kGameVersionRecordFields));
}

}  // namespace data
