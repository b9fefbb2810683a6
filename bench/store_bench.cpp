// Speed of the settings store: encoding the settings record, saving it to disk, and the page's
// get/set/save requests through the service.
#include "ipc/resource_table.h"
#include "store/settings_format.h"
#include "store/store_service.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

using veloria::store::Entries;
using veloria::store::Json;
using veloria::store::StoreService;

Entries settings_record() {
  return {{"url", "https://dashboard.example.org/board?screen=lobby&theme=dark"},
          {"autostart", true},
          {"intervalMin", "5"},
          {"intervalTime", 300000},
          {"power", true}};
}

// A private folder for the files the benchmarks write, removed afterwards.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/veloria-bench-XXXXXX";
    path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

Json call(StoreService& service, const std::string& command, Json args) {
  veloria::ipc::CommandArgs request;
  request.value = std::move(args);
  return service.handle(command, request)->value();
}

// The settings store opened on "store.json" in a scratch folder, as the page opens it.
struct OpenStore {
  explicit OpenStore(bool with_record) {
    rid = call(service, "load", {{"path", "store.json"}, {"options", {{"autoSave", false}}}});
    if (!with_record) return;
    for (const auto& [key, value] : settings_record()) {
      call(service, "set", {{"rid", rid}, {"key", key}, {"value", value}});
    }
  }

  ScratchFolder folder;
  StoreService service{std::make_shared<veloria::ipc::ResourceTable>(),
                       [this] { return std::optional<std::string>(folder.path()); }, nullptr};
  Json rid;
};

void BM_EncodeSettingsRecord(benchmark::State& state) {
  const Entries record = settings_record();
  for (auto _ : state) benchmark::DoNotOptimize(veloria::store::encode_settings(record));
}
BENCHMARK(BM_EncodeSettingsRecord);

void BM_DecodeSettingsRecord(benchmark::State& state) {
  const std::string bytes = *veloria::store::encode_settings(settings_record());
  for (auto _ : state) benchmark::DoNotOptimize(veloria::store::decode_settings(bytes));
}
BENCHMARK(BM_DecodeSettingsRecord);

// The whole save: encode, temporary file, flush, rename, flush the folder.
void BM_SaveSettingsRecord(benchmark::State& state) {
  OpenStore store(/*with_record=*/true);
  for (auto _ : state) benchmark::DoNotOptimize(call(store.service, "save", {{"rid", store.rid}}));
}
BENCHMARK(BM_SaveSettingsRecord)->Unit(benchmark::kMicrosecond);

// The start-up read: four gets through handle().
void BM_GetFourSettings(benchmark::State& state) {
  OpenStore store(/*with_record=*/true);
  for (auto _ : state) {
    for (const char* key : {"url", "autostart", "intervalMin", "intervalTime"}) {
      benchmark::DoNotOptimize(call(store.service, "get", {{"rid", store.rid}, {"key", key}}));
    }
  }
}
BENCHMARK(BM_GetFourSettings);

// The power toggle: set then save through handle().
void BM_SetAndSavePower(benchmark::State& state) {
  OpenStore store(/*with_record=*/false);
  bool power = false;
  for (auto _ : state) {
    power = !power;
    call(store.service, "set", {{"rid", store.rid}, {"key", "power"}, {"value", power}});
    benchmark::DoNotOptimize(call(store.service, "save", {{"rid", store.rid}}));
  }
}
BENCHMARK(BM_SetAndSavePower)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
