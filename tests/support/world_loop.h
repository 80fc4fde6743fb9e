// A main loop for services made before the test World's engine exists (the registry's factories need the
// services first): it forwards to the engine once the World has started, and keeps every trace line with its
// game time.
#pragma once

#include "platform/engine/main_loop.h"
#include "support/world.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tapes::testing {

class WorldLoop final : public engine::MainLoop {
public:
    struct Line {
        double time;
        std::string text;
    };

    explicit WorldLoop(World& world) : m_world(world) {}

    [[nodiscard]] double now() const override { return m_world.started() ? m_world.engine().now() : 0.0; }
    void post(double delaySeconds, std::function<void()> work) override {
        if (!m_world.started()) {
            ADD_FAILURE() << "a service posted work before the engine started";
            return;
        }
        m_world.engine().post(delaySeconds, std::move(work));
    }
    void trace(std::string_view line) override {
        lines.push_back(Line{now(), std::string(line)});
        if (m_world.started())
            m_world.engine().trace(line);
    }

    std::vector<Line> lines;

private:
    World& m_world;
};

} // namespace tapes::testing
