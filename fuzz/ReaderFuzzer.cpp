// libFuzzer entry for the readers of outside input. Built once per reader with FUZZ_READER
// naming it; each must answer any bytes with a result, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/MapSignature.h"
#include "core/VersionMap.h"
#include "core/VersionMapReader.h"
#include "data/CommonConfig.h"
#include "data/ServiceSettings.h"
#include "data/UserSettings.h"
#include "kit/Package.h"
#include "pipeline/States.h"
#include "platform/MessagePort.h"
#include "transfer/ResumeFile.h"
#include "util/Json.h"
#include "util/JsonRecovery.h"

// The numbers need only be distinct and not 0: the preprocessor reads an unknown READER_ name as
// 0, which matches no branch and ends at the #error.
#define READER_version_map 1
#define READER_apply_list 2
#define READER_map_version 3
#define READER_service_settings 4
#define READER_user_settings 5
#define READER_download_record 6
#define READER_common_config 7
#define READER_port_line 8
#define READER_resume_file 9
#define READER_gate_answer 10
#define READER_map_signature 11
#define READER_recovered_settings 12
#define READER_skin_package 13
#define CONCAT(a, b) a##b
// The extra step lets FUZZ_READER expand before ## pastes it: version_map becomes
// READER_version_map, then 1. Calling CONCAT directly would paste the literal word FUZZ_READER.
#define SELECT(name) CONCAT(READER_, name)

// Only the branch chosen at build time is compiled in. A broken rule traps, which libFuzzer
// reports as a crash and keeps the input; a reader refusing the text is a normal result and
// returns 0.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built from pointer and length, so zero bytes inside the input reach the reader.
  const std::string text(reinterpret_cast<const char*>(data), size);
#if SELECT(FUZZ_READER) == READER_version_map
  core::VersionMap map;
  std::string error;
  // The plain reader and jsoncpp's path give one outcome for every text.
  core::VersionMap throughJsoncpp;
  std::string jsoncppError;
  const bool read = core::ParseVersionMap(text, map, error);
  // The maps and error texts are compared after a refusal too, so both readers must leave the same
  // partial map and the same message.
  if (read != core::ParseVersionMapThroughJsoncpp(text, throughJsoncpp, jsoncppError) ||
      !(map == throughJsoncpp) || error != jsoncppError)
    __builtin_trap();
  if (read) {
    core::VersionMap local = map;
    core::VersionMap changed;
    std::vector<std::string> removed;
    (void)core::MapVersion(map);
    // Diffing the map against its own copy only exercises the code; the result is not checked.
    core::DiffVersionMaps(local, map, changed, removed);
    core::GameVersion version;
    const std::string v = core::MapVersion(map);
    core::ParseVersion(v, version);
    (void)core::CompareVersions(v, "1_0_0", v);
    (void)core::FormatDisplayVersion(v);
  }
#elif SELECT(FUZZ_READER) == READER_apply_list
  core::ApplyList list;
  (void)core::ParseApplyList(text, list);
#elif SELECT(FUZZ_READER) == READER_map_version
  if (core::MapVersionOfText(text, "1.0.0") != core::MapVersionOfTextThroughJsoncpp(text, "1.0.0"))
    __builtin_trap();
  // Both start as "-", so a reader that clears its output and one that leaves it alone count as
  // different even when their return values agree.
  std::string found = "-", foundThroughJsoncpp = "-";
  if (core::FindMapVersion(text, found) !=
          core::FindMapVersionThroughJsoncpp(text, foundThroughJsoncpp) ||
      found != foundThroughJsoncpp)
    __builtin_trap();
#elif SELECT(FUZZ_READER) == READER_service_settings
  data::ServiceSettings settings;
  (void)data::ParseServiceSettings(text, settings);
#elif SELECT(FUZZ_READER) == READER_user_settings
  data::UserSettings settings;
  // Writing back what was parsed runs the writer on values taken from arbitrary text; the output
  // is not compared with the input.
  if (data::ParseUserSettings(text, settings)) (void)data::WriteUserSettings(settings);
#elif SELECT(FUZZ_READER) == READER_download_record
  data::DownloadRecord record;
  if (data::ParseDownloadRecord(text, record)) (void)data::WriteDownloadRecord(record);
#elif SELECT(FUZZ_READER) == READER_common_config
  data::CommonConfig config;
  (void)data::ParseCommonConfig(text, "de", config);
#elif SELECT(FUZZ_READER) == READER_port_line
  std::uint32_t message;
  std::int64_t wParam, lParam;
  (void)platform::ParsePortLine(text, message, wParam, lParam);
#elif SELECT(FUZZ_READER) == READER_resume_file
  std::vector<transfer::SegmentRecord> records;
  if (transfer::ParseResumeText(text, "0123456789abcdef0123456789abcdef", 100000000, records) ==
      transfer::ResumeRead::kRecords) {
    // Offsets must lie inside the 100000000-byte file given above: a last of 99999999 passes,
    // 100000000 traps. next may equal last but not exceed it.
    for (const auto& record : records)
      if (record.next < 0 || record.last >= 100000000 || record.next > record.last)
        __builtin_trap();
  }
#elif SELECT(FUZZ_READER) == READER_gate_answer
  std::vector<std::string> addresses, preAddresses;
  std::string error;
  // An accepted answer must name at least one address; preAddresses may be empty.
  if (pipeline::ParseGameGateAnswer(text, addresses, preAddresses, error) && addresses.empty())
    __builtin_trap();
#elif SELECT(FUZZ_READER) == READER_map_signature
  core::MapSignature signature;
  std::string error;
  if (core::ParseMapSignature(text, signature, error)) {
    // These lengths are what later code may rely on once parsing succeeds; 64 bytes is the size of
    // an Ed25519 signature. signedText must be the exact beginning of the input, so that what gets
    // verified is the text as it arrived, not a rebuilt form.
    if (text.size() > core::kMaxSignatureFile || signature.keyId.size() != 16 ||
        signature.sha256.size() != 64 || signature.signature.size() != 64 ||
        text.compare(0, signature.signedText.size(), signature.signedText) != 0)
      __builtin_trap();
    // The whole check on a key of the right id: the signature must not hold.
    core::MapPublicKey key{std::string(32, '\x01'), signature.keyId};
    // Only kVerified traps; every other verdict is accepted, whatever its reason.
    if (core::CheckMapSignature("{}", text, {key}, 0).trust == core::MapTrust::kVerified)
      __builtin_trap();
  }
#elif SELECT(FUZZ_READER) == READER_recovered_settings
  // The tolerant reader of a damaged record: flat members only, within its limits, and for a
  // text that reads whole, only members the text has.
  const Json::Value members = util::LeadingMembers(text);
  // Even a text with nothing to recover must give an object, not a null value.
  if (!members.isObject() || members.size() > util::kMaxRecoveredMembers) __builtin_trap();
  for (const Json::Value& member : members)
    if (member.isArray() || member.isObject()) __builtin_trap();
  Json::Value whole;
  std::string error;
  if (util::ParseJsonText(text, whole, error) && whole.isObject()) {
    // The check goes one way and by name only: members may be missing from the recovered set, and
    // their values are not compared, but a name the whole text lacks traps.
    for (const std::string& name : members.getMemberNames())
      if (!whole.isMember(name)) __builtin_trap();
  }
  // Unlike the user_settings branch, this one writes the settings even when recovery reports
  // failure, so the writer must cope with whatever is left in them.
  data::UserSettings settings;
  (void)data::RecoverUserSettings(text, settings);
  (void)data::WriteUserSettings(settings);
#elif SELECT(FUZZ_READER) == READER_skin_package
  // The names of the seed archives: mutations keep most of them.
  if (auto package = kit::Package::OpenMemory(data, size)) {
    for (const char* path : {"a", "b", "resources/themes/default/main/skin.xml"}) {
      std::string bytes;
      // bytes is new for each path, so anything in it came from this read. A successful read must
      // stay within kMaxPackageEntry, and a failed one must leave no partial data behind.
      if (package->ReadFile(path, bytes) ? bytes.size() > kit::kMaxPackageEntry : !bytes.empty())
        __builtin_trap();
    }
  }
#else
#error "FUZZ_READER names no known reader"
#endif
  return 0;
}
