// Desktop drawing benchmarks: the first frame that draws a label of a few words, of SceneRenderer::kLongestText
// bytes, and of 40,000 and 200,000 bytes (what a careless note in data can hold; it took seconds, then minutes,
// before the window cut such a text).
#include "platform/desktop/desktop_player.h"
#include "platform/engine/data_set.h"
#include "platform/engine/engine.h"
#include "platform/engine/engine_types.h"
#include "platform/engine/game_clock.h"
#include "platform/engine/registry.h"
#include "platform/engine/trace.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

namespace engine = tapes::engine;

void BM_DrawALabel(benchmark::State& state) {
    std::string text;
    while (text.size() < static_cast<std::size_t>(state.range(0)))
        text += "word ";
    text.resize(static_cast<std::size_t>(state.range(0)));
    engine::Registry registry;
    engine::registerEngineTypes(registry);
    auto source = std::make_shared<engine::MemoryDataSource>();
    source->add("build.json", R"({"scenes": ["s.json"]})");
    source->add("s.json", R"({"name": "s", "objects": [{"name": "Note", "rect": [40, 40, 1200, 300],
                              "components": [{"type": "Label", "text": ")" +
                              text + R"("}]}]})");
    auto data = std::make_shared<engine::DataSet>(registry, source, "media");
    data->loadBuildList();
    engine::GameClock clock;
    engine::Trace trace;
    engine::Engine game(data, clock, trace);
    game.start(0);
    for (auto _ : state) {
        // A renderer of its own each time: the first frame that draws the text, with no texture cached.
        auto pixels = tapes::desktop::renderOffscreen(game, 1280, 720, {});
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetLabel(std::to_string(state.range(0)) + " bytes");
}
BENCHMARK(BM_DrawALabel)->Arg(30)->Arg(4000)->Arg(40000)->Arg(200000)->Unit(benchmark::kMillisecond);

} // namespace
