// Engine benchmarks: building a 1,000-object scene from JSON, dispatching a million events, running 100,000 routines
// with random waits through the game clock, and the frame's description a frontend reads each frame.
#include "platform/engine/clip_player.h"
#include "platform/engine/component.h"
#include "platform/engine/controls.h"
#include "platform/engine/data_set.h"
#include "platform/engine/engine.h"
#include "platform/engine/engine_types.h"
#include "platform/engine/event.h"
#include "platform/engine/field_codec.h"
#include "platform/engine/frame_view.h"
#include "platform/engine/registry.h"
#include "platform/engine/routine.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

namespace engine = tapes::engine;

/// A component that runs routines for the routine benchmark and has an operation for bindings.
class Worker : public engine::Component {
public:
    // The names given here are the keys the scene JSON uses: thousandObjectScene writes "target"
    // and "count" on its workers, and its buttons bind onClick to the operation "Poke". Renaming
    // one means changing the JSON strings with it.
    static void describe(engine::TypeBuilder<Worker>& b) {
        b.field("target", &Worker::target);
        b.field("count", &Worker::count);
        b.operation("Poke", &Worker::Poke);
    }
    void Poke() { ++count; }

    engine::ObjectRef target;
    std::int32_t count = 0;
};

// Built on the first call and kept for the whole process: the object is never deleted, so data
// sets made by different benchmarks can all refer to it. Worker is added after the engine's own
// types, and without it the scenes below would name a type the registry does not have.
const engine::Registry& registry() {
    static const engine::Registry* instance = [] {
        auto* r = new engine::Registry;
        engine::registerEngineTypes(*r);
        r->add<Worker>("Worker");
        return r;
    }();
    return *instance;
}

/// 100 groups of one parent and 9 children (1,000 objects, 1,900 components): buttons bound to workers,
/// labels, images, clips, and workers referring to their parent.
std::string thousandObjectScene() {
    std::string objects;
    for (int g = 0; g < 100; ++g) {
        const std::string group = "Group" + std::to_string(g);
        std::string children;
        for (int c = 0; c < 9; ++c) {
            const std::string name = "Item" + std::to_string(c);
            std::string components;
            // Items 0, 3 and 6 are buttons, 1, 4 and 7 images with a worker, and 2, 5 and 8 clips.
            // Each case gives two components, so a group has 9 * 2 plus its own Worker, 19 in all,
            // and 100 groups make 1,900.
            switch (c % 3) {
            case 0:
                components = R"({"type": "Button", "onClick": {"target": ")" + group + R"(", "op": "Poke"}},
                                {"type": "Label", "text": "Answer )" +
                             std::to_string(c) + R"(", "fontSize": 24})";
                break;
            case 1:
                components = R"({"type": "Image", "colour": [0.2, 0.3, 0.4, 1]},
                                {"type": "Worker", "target": ")" +
                             group + R"(", "count": 3})";
                break;
            default:
                components = R"({"type": "ClipPlayer", "source": "clips/)" + group + name +
                             R"(.mp4", "duration": 12.5, "loop": false},
                                {"type": "Label", "text": "Hint"})";
                break;
            }
            // Only odd items are shown: 1, 3, 5 and 7, four in each group. With the group objects
            // themselves that gives 100 * (4 + 1) = 500 shown objects. Item names repeat from
            // group to group, so a lookup needs the path, such as "Group50/Item1".
            children += std::string(c ? "," : "") + R"({"name": ")" + name + R"(", "rect": [10, 20, 300, 80],
                "shown": )" +
                        (c % 2 ? "true" : "false") + R"(, "components": [)" + components + "]}";
        }
        objects += std::string(g ? "," : "") + R"({"name": ")" + group +
                   R"(", "components": [{"type": "Worker"}], "children": [)" + children + "]}";
    }
    return R"({"name": "big", "objects": [)" + objects + "]}";
}

// The scene text is made once, before the loop, so its string building is not timed. Each
// iteration makes a new source and data set so that the JSON is parsed again, and the time
// includes destroying them and the built scene.
void BM_LoadThousandObjectScene(benchmark::State& state) {
    const std::string sceneText = thousandObjectScene();
    for (auto _ : state) {
        auto source = std::make_shared<engine::MemoryDataSource>();
        source->add("build.json", R"({"scenes": ["big.json"]})");
        source->add("big.json", sceneText);
        engine::DataSet data(registry(), source, "media");
        data.loadBuildList(); // parses the JSON
        auto root = data.buildScene(0, nullptr);
        benchmark::DoNotOptimize(root.get());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    state.SetLabel("objects");
}
BENCHMARK(BM_LoadThousandObjectScene)->Unit(benchmark::kMillisecond);

// Items are counted as invocations, not listener calls: with 4 listeners an iteration makes 4
// million calls but still reports 1 million items. One listener adds 499,999,500,000 to the sum in
// an iteration, which is why it is a long long.
void BM_DispatchMillionEvents(benchmark::State& state) {
    const int listeners = static_cast<int>(state.range(0));
    engine::Event<int> event;
    long long sum = 0;
    for (int i = 0; i < listeners; ++i)
        event.add([&sum](int value) { sum += value; });
    for (auto _ : state) {
        for (int i = 0; i < 1000000; ++i)
            event.invoke(i);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
    state.SetLabel("invocations");
}
BENCHMARK(BM_DispatchMillionEvents)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// The coroutine keeps only the pointers, so the random source and the counter must outlive every
// routine still waiting. A step is counted after its wait ends, so a routine that finishes has
// added exactly `waits`.
engine::Routine randomWaits(engine::Random* random, int waits, long long* steps) {
    for (int i = 0; i < waits; ++i) {
        co_await engine::WaitForSeconds{10.0 * random->value()};
        ++*steps;
    }
}

/// 100,000 routines of three random waits (0 to 10 s each), spread over `range(0)` components, run to
/// their end through Engine::advance.
void BM_HundredThousandRoutines(benchmark::State& state) {
    const int components = static_cast<int>(state.range(0));
    constexpr int kRoutines = 100000;
    std::string objects;
    for (int i = 0; i < components; ++i)
        objects += std::string(i ? "," : "") + R"({"name": "W)" + std::to_string(i) +
                   R"(", "components": [{"type": "Worker"}]})";
    auto source = std::make_shared<engine::MemoryDataSource>();
    source->add("build.json", R"({"scenes": ["work.json"]})");
    source->add("work.json", R"({"name": "work", "objects": [)" + objects + "]}");
    auto data = std::make_shared<engine::DataSet>(registry(), source, "media");
    data->loadBuildList();

    long long steps = 0;
    std::uint64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The clock and the trace are declared before the engine that is given them, and so
        // outlive it. Each iteration starts from a new engine, with no routines left from the one
        // before.
        engine::GameClock clock;
        engine::Trace trace;
        auto eng = std::make_unique<engine::Engine>(data, clock, trace);
        eng->start();
        std::vector<Worker*> workers;
        for (const auto& object : eng->sceneRoot().children())
            workers.push_back(object->getComponent<Worker>());
        state.ResumeTiming();

        // Routines are dealt out in turn: 100 to each worker with 1,000 components, all 100,000 to
        // the same worker with one.
        for (int i = 0; i < kRoutines; ++i)
            workers[static_cast<std::size_t>(i % components)]->startRoutine(randomWaits(&eng->random(), 3, &steps));
        const std::uint64_t before = eng->frame();
        // Three waits of at most 10 s add up to no more than 30 s, so 31 s leaves a second over
        // for waits that end between frames. More waits or longer ones in randomWaits need a
        // larger value here.
        eng->advance(31.0);
        frames += eng->frame() - before;

        // Tearing down the engine is left out of the time. The worker pointers dangle after the
        // reset and must not be used again, and timing has to be running again before the loop
        // goes round.
        state.PauseTiming();
        eng.reset();
        state.ResumeTiming();
    }
    // The counter runs over all iterations, so each must have added 300,000. The cast comes first
    // to keep the whole product in 64 bits.
    if (steps != static_cast<long long>(state.iterations()) * kRoutines * 3)
        state.SkipWithError("not every routine ran to its end");
    state.SetItemsProcessed(state.iterations() * kRoutines);
    state.counters["frames"] =
        benchmark::Counter(static_cast<double>(frames) / static_cast<double>(state.iterations()));
    state.SetLabel("routines");
}
BENCHMARK(BM_HundredThousandRoutines)->Arg(1000)->Arg(1)->Unit(benchmark::kMillisecond);

/// What a frontend pays each frame for the frame's description (Engine::frameView, with the clips ahead read as the
/// page and the window read them) on the 1,000-object scene (500 objects shown), after a frame in which
/// `range(0)` says what changed: 0 nothing, 1 an object hidden or shown again, 2 a label's text.
void BM_FrameViewEachFrame(benchmark::State& state) {
    auto source = std::make_shared<engine::MemoryDataSource>();
    source->add("build.json", R"({"scenes": ["big.json"]})");
    source->add("big.json", thousandObjectScene());
    auto data = std::make_shared<engine::DataSet>(registry(), source, "media");
    data->loadBuildList();
    engine::GameClock clock;
    engine::Trace trace;
    engine::Engine eng(data, clock, trace);
    eng.start();
    eng.runFrame(engine::Engine::kFrameStep);
    // Both objects are odd items and so shown at the start, which makes a change to them a change
    // to the visible scene. Item3 is a button whose label reads "Answer 3".
    engine::SceneObject* toggled = eng.find("Group50/Item1");
    engine::Label* label = eng.find("Group50/Item3")->getComponent<engine::Label>();
    std::size_t listed = 0;
    bool flip = false;
    for (auto _ : state) {
        // The first pass sets flip to true, which hides the object or shortens the text to
        // "Answer"; the next puts back the starting state. Each pass therefore makes a real
        // change, never setting a value already there.
        flip = !flip;
        if (state.range(0) == 1)
            toggled->setShown(!flip);
        else if (state.range(0) == 2)
            label->setText(flip ? "Answer" : "Answer 3");
        eng.runFrame(engine::Engine::kFrameStep);
        const engine::FrameView& view = eng.frameView();
        benchmark::DoNotOptimize(view.ahead().size());
        benchmark::DoNotOptimize(view.version());
        // Holds the count of the last iteration only, so with argument 1 it depends on whether
        // that pass hid the object or showed it.
        listed = view.objects().size();
    }
    state.counters["listed"] = static_cast<double>(listed);
    state.SetLabel("frames");
}
BENCHMARK(BM_FrameViewEachFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace
