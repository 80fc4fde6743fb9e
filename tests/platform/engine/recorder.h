// A test component that writes every lifecycle hook it receives to a journal, for checking hook order.
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/field_codec.h"
#include "platform/engine/ref.h"
#include "platform/engine/registry.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tapes::testing {

/// Journal lines read "HOOK TAG" ("create a1", "start b"); TAG is the `tag` field, or the object path.
class Recorder : public engine::Component {
public:
    explicit Recorder(std::vector<std::string>* journal) : m_journal(journal) {}

    static void describe(engine::TypeBuilder<Recorder>& b) {
        b.field("tag", &Recorder::tag);
        b.field("buddy", &Recorder::buddy);
        b.operation("Note", &Recorder::Note);
        b.operation("Say", &Recorder::Say);
    }

    /// Registers "Recorder" with `registry`; every instance writes to `journal`, which must outlive them.
    static void registerWith(engine::Registry& registry, std::vector<std::string>& journal) {
        std::vector<std::string>* target = &journal;
        registry.add<Recorder>("Recorder", [target] { return std::make_shared<Recorder>(target); });
    }

    // Bound operations.
    void Note() { write("note"); }
    void Say(const std::string& text) { write("say [" + text + "]"); }

    std::string tag;
    engine::ObjectRef buddy;

    /// Extra work for a hook, set by a test before the hook runs.
    std::function<void(Recorder&)> whenStarted;

    [[nodiscard]] std::string name() const {
        if (!tag.empty())
            return tag;
        return object() ? object()->path() : std::string("?");
    }

protected:
    void onCreate() override { write("create"); }
    void onEnable() override { write("enable"); }
    void onStart() override {
        write("start");
        if (whenStarted)
            whenStarted(*this);
    }
    void onDisable() override { write("disable"); }
    void onDestroy() override { write("destroy"); }

private:
    void write(const std::string& hook) { m_journal->push_back(hook + " " + name()); }
    std::vector<std::string>* m_journal;
};

} // namespace tapes::testing
