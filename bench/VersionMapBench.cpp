// Reading and comparing a large game version map, against jsoncpp parsing the same text.
// Goal: ParseVersionMap + DiffVersionMaps within 1.3 times jsoncpp's bare parse.
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DLAUNCHER_BENCH=ON
//   cmake --build build/bench --target version_map_bench && build/bench/bench/version_map_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>

#include "core/MapSignature.h"
#include "core/VersionMap.h"
#include "util/Json.h"
#include "util/Md5.h"

namespace {

constexpr int kEntries = 200000;

// A flat map with nested paths like a game's asset tree; every tenth file changes in the
// second release and a few files come and go.
std::string MakeMapText(int release) {
  std::mt19937 random(42);
  Json::Value root(Json::objectValue);
  Json::Value version(Json::objectValue);
  version["md5"] = "10203_" + std::to_string(release) + "_0";
  root["version"] = version;
  const char* areas[] = {"TALO_Data/StreamingAssets/aa/StandaloneWindows64",
                         "TALO_Data/StreamingAssets/audio/banks", "TALO_Data/Managed",
                         "TALO_Data/Plugins/x86_64", "TALO_Data/StreamingAssets/video"};
  for (int i = 0; i < kEntries; ++i) {
    const unsigned salt = static_cast<unsigned>(random());
    const auto size = static_cast<Json::Int64>(4096 + (random() % 50000000));
    if (release == 2 && i % 997 == 0) continue;  // removed in release 2
    char key[160];
    std::snprintf(key, sizeof key, "%s/group_%03d/bundle_%06d_%08x.bundle", areas[i % 5], i / 1000,
                  i, salt);
    const bool changed = release == 2 && i % 10 == 0;
    Json::Value entry(Json::objectValue);
    entry["md5"] = util::Md5OfBytes(std::to_string(i * 2 + (changed ? 1 : 0)));
    entry["size"] = size;
    root[key] = entry;
  }
  return util::WriteJsonText(root);
}

const std::string& Release1() {
  static const std::string text = MakeMapText(1);
  return text;
}
const std::string& Release2() {
  static const std::string text = MakeMapText(2);
  return text;
}

void BM_JsoncppParse(benchmark::State& state) {
  const std::string& text = Release2();
  Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  for (auto _ : state) {
    Json::Value root;
    std::string error;
    benchmark::DoNotOptimize(reader->parse(text.data(), text.data() + text.size(), &root, &error));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_ParseVersionMap(benchmark::State& state) {
  const std::string& text = Release2();
  for (auto _ : state) {
    core::VersionMap map;
    std::string error;
    benchmark::DoNotOptimize(core::ParseVersionMap(text, map, error));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_ParseAndDiff(benchmark::State& state) {
  core::VersionMap local;
  std::string error;
  core::ParseVersionMap(Release1(), local, error);
  const std::string& text = Release2();
  std::size_t changed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    core::VersionMap working = local;
    state.ResumeTiming();
    core::VersionMap remote;
    core::VersionMap update;
    std::vector<std::string> removed;
    core::ParseVersionMap(text, remote, error);
    core::DiffVersionMaps(working, remote, update, removed);
    changed = update.size();
    state.PauseTiming();
    working.clear();  // freeing the copy is not the diff's cost
    state.ResumeTiming();
  }
  state.counters["changed"] = static_cast<double>(changed);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

// Signing and checking the map's detached signature: SHA-256 of the bytes, Ed25519, and the
// reading of the map's version (one more JSON parse of the map).
const std::string& SigningKey() {
  static const std::string pem = [] {
    std::string text;
    std::string error;
    core::MakeMapKey(text, error);
    return text;
  }();
  return pem;
}

void BM_SignMap(benchmark::State& state) {
  const std::string& text = Release2();
  std::string signature;
  for (auto _ : state) {
    std::string error;
    benchmark::DoNotOptimize(core::SignMap(text, SigningKey(), 4102444800, signature, error));
  }
  state.counters["map_bytes"] = static_cast<double>(text.size());
  state.counters["sig_bytes"] = static_cast<double>(signature.size());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_CheckMapSignature(benchmark::State& state) {
  const std::string& text = Release2();
  std::string signature;
  std::string publicText;
  std::string error;
  core::SignMap(text, SigningKey(), 4102444800, signature, error);
  core::MapPublicKeyText(SigningKey(), publicText, error);
  core::MapPublicKey key;
  core::ParseMapPublicKey(publicText, key, error);
  for (auto _ : state) {
    const core::MapCheck check = core::CheckMapSignature(text, signature, {key}, 1800000000);
    if (check.trust != core::MapTrust::kVerified) state.SkipWithError(check.reason.c_str());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

// The part of both that reads the map's declared version.
void BM_MapVersionOfText(benchmark::State& state) {
  const std::string& text = Release2();
  for (auto _ : state) benchmark::DoNotOptimize(core::MapVersionOfText(text, ""));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

BENCHMARK(BM_JsoncppParse)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_ParseVersionMap)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_ParseAndDiff)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_SignMap)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_CheckMapSignature)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_MapVersionOfText)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace

BENCHMARK_MAIN();
