// The request handler over the built page's table, one benchmark per file; each iteration
// resolves, decodes and answers one request as the web engine would make it.
#include "assets/asset_handler.h"
#include "assets/page_assets.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

void handle_request(benchmark::State& state, const std::string& address) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    veloria::assets::AssetResponse response =
        veloria::assets::handle_asset_request(veloria::assets::page_assets(), address);
    bytes = response.body.size();
    benchmark::DoNotOptimize(response);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

}  // namespace

int main(int argc, char** argv) {
  for (const veloria::assets::AssetEntry& entry : veloria::assets::page_assets()) {
    const std::string key(entry.key);
    benchmark::RegisterBenchmark(("handle_asset_request" + key).c_str(), handle_request,
                                 std::string(veloria::assets::kOwnOrigin) + key);
  }
  benchmark::RegisterBenchmark("handle_asset_request/settings (entry page by fallback)",
                               handle_request,
                               std::string(veloria::assets::kOwnOrigin) + "/settings");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
