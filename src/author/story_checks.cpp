/*
 * Looks for places where a story could get stuck, reading the scene tree as built and running none
 * of it. Each scene is searched for components that can describe a story; the first is read and
 * the later ones are reported as extra. The reader takes the story's outline once and, in its
 * constructor, turns it into tables keyed by object: prompts, clips, lasting controls, and what
 * each object holds of them. The checks then consult those tables, walk the tree again for clip
 * players, and append to one shared list of findings, which is mapped back to story-file positions
 * where a scene has them.
 */
#include "author/story_checks.h"

#include "platform/engine/answer_key.h"
#include "platform/engine/clip_player.h"
#include "platform/engine/component.h"
#include "platform/engine/controls.h"
#include "platform/engine/data_set.h"
#include "platform/engine/json_place.h"
#include "platform/engine/registry.h"
#include "platform/engine/scene_format.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/shown_value.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>

namespace tapes::author {

namespace {

using engine::quotedValue;
using engine::SceneObject;
using engine::StoryOutline;

/// Whether `holder` is `object` or one of its ancestors.
bool isOrHolds(const SceneObject& holder, const SceneObject& object) {
    // The walk goes up from `object`, so it costs the depth of the tree and not the size of what
    // `holder` holds. It starts at the object itself, which is why an object counts as holding
    // itself.
    for (const SceneObject* node = &object; node; node = node->parent())
        if (node == &holder)
            return true;
    return false;
}

/// The JSON pointer of `component` in its scene file's document: its object found by name from the top of the
/// scene, then its place among the object's components (a tree as built holds them in the data's order). Empty
/// when the document does not hold it there.
std::string pointerOf(const nlohmann::json& document, const engine::Component& component) {
    // The walk up stops before the topmost object, which has no parent, so the root adds no step
    // to the pointer. The names come out innermost first and are reversed to be followed from the
    // top down.
    std::vector<const SceneObject*> chain;
    for (const SceneObject* node = component.object(); node && node->parent(); node = node->parent())
        chain.push_back(node);
    std::reverse(chain.begin(), chain.end());
    std::string pointer;
    // `level` is the JSON value whose list is searched next. It moves to the matched item at each
    // step, so a name is looked for only among the children of the object matched before it.
    const nlohmann::json* level = &document;
    // The top list is called "objects" and the deeper ones "children". An object that is the
    // second child of the first top object, with the component first on it, gives
    // "/objects/0/children/1/components/0".
    const char* key = "objects";
    for (const SceneObject* node : chain) {
        const auto list = level->find(key);
        if (list == level->end() || !list->is_array())
            return {};
        bool found = false;
        // The pointer carries the item's index, not its name, and the search ends at the first
        // item that matches. Items that are not objects, or that lack a string name, are passed
        // over but still count towards the index.
        for (std::size_t i = 0; i < list->size() && !found; ++i) {
            const nlohmann::json& item = (*list)[i];
            const auto name = item.find("name");
            if (item.is_object() && name != item.end() && name->is_string() && *name == node->name()) {
                pointer += "/" + std::string(key) + "/" + std::to_string(i);
                level = &item;
                found = true;
            }
        }
        if (!found)
            return {};
        key = "children";
    }
    // The component is found by its address, not its type, so two components of one type on the
    // same object get different pointers.
    const auto& held = component.object()->components();
    for (std::size_t i = 0; i < held.size(); ++i)
        if (held[i].get() == &component)
            return pointer + "/components/" + std::to_string(i);
    return {};
}

/// What a control is, for messages: `the button "Menu"`, `a text field`.
std::string controlNamed(const engine::Component& control) {
    // Anything that is not a Button is called a text field. This holds because the constructor
    // notes just these two types as controls; noting a third type there needs a branch here.
    if (const auto* button = dynamic_cast<const engine::Button*>(&control)) {
        const std::string label = button->labelText();
        return label.empty() ? "a button" : "the button " + quotedValue(label);
    }
    return "a text field";
}

/// How `holder` stands to `object`, which `what` describes: `is the prompt of ...`, or `holds "PATH", the prompt
/// of ...`.
std::string relation(const SceneObject& holder, const SceneObject& object, const std::string& what) {
    // The two forms differ so that a message gives the inner object's path only when it is another
    // object than the one already named.
    if (&holder == &object)
        return "is " + what;
    return "holds " + quotedValue(object.path()) + ", " + what;
}

/// One scene's story component, read through its outline.
class StoryReader {
public:
    // The order of the steps in the body matters: `m_prompts` must be full before the tree walk,
    // since isUnderPrompt reads it, and `m_clips` before the last loop turns it into
    // `m_heldClips`.
    StoryReader(const engine::DataSet& data, std::size_t index, SceneObject& root, const engine::Component& story,
                const engine::AnswerKey& key, std::vector<engine::DataError>& findings)
        : m_data(data), m_entry(data.scene(index)), m_root(root), m_story(story), m_outline(key.describeStory()),
          m_findings(findings) {
        for (const StoryOutline::Stage& stage : m_outline.stages) {
            if (stage.prompt.object)
                m_prompts.emplace(stage.prompt.object, &stage);
            // The stage's main clip is noted with its stage, the clips its answers start with
            // null. A clip that is started by one stage and is the main clip of another ends up
            // with the latter, whichever is noted first.
            noteClip(stage.clip, &stage);
            for (const StoryOutline::Named& clip : stage.starts)
                noteClip(clip, nullptr);
        }
        noteClip(m_outline.endClip, nullptr);
        // The controls shown throughout: those the scene shows at start outside every prompt (the bar's menu, help
        // and store buttons). A control inside a hint or another hidden object is not among them.
        m_root.forEachInTree([&](SceneObject& object) {
            if (!object.isActive() || isUnderPrompt(object))
                return;
            for (const auto& component : object.components())
                if (dynamic_cast<const engine::Button*>(component.get()) ||
                    dynamic_cast<const engine::TextField*>(component.get()))
                    noteHeld(m_heldControls, object, component.get());
        });
        // Stages are taken in the outline's order, so an object that holds several prompts is
        // reported with the earliest stage's prompt.
        for (const StoryOutline::Stage& stage : m_outline.stages)
            if (stage.prompt.object)
                noteHeld(m_heldPrompts, *stage.prompt.object, &stage);
        for (const SceneObject* clip : m_clips)
            noteHeld(m_heldClips, *clip, clip);
    }

    void checkHints() {
        // Several stages may show the same hint object. It is judged once, and the finding points
        // at the field of the first stage that names it.
        std::set<const SceneObject*> seen;
        for (const StoryOutline::Stage& stage : m_outline.stages) {
            const SceneObject* hint = stage.hint.object;
            if (!hint || !seen.insert(hint).second)
                continue;
            const auto held = firstHeld(*hint);
            if (!held)
                continue;
            // Indexed by Held::Kind, so these texts must stay in the order of that enum: own
            // object, prompt, clip, control. A new kind needs a text here and in
            // checkOfflineHidden.
            static const char* const kWhy[] = {
                "four seconds after the help button shows it, it is hidden, and with it everything the episode shows, "
                "the menu included",
                "the help button shows that prompt, so that its answers can be pressed before its stage, and four "
                "seconds later hides it, so that it is gone for good",
                "four seconds after the help button shows it, it is hidden, which stops the clip, and what comes at "
                "its end never comes",
                "a control shown throughout: four seconds after the help button shows the hint, it is hidden, and the "
                "control with it, for good",
            };
            report(stage.hint.field, "the hint of " + stage.name + ", " + quotedValue(hint->path()) + ", " +
                                         held->relation + ": " + kWhy[held->kind] +
                                         "; mend: give the hint an object of its own that holds only what the hint "
                                         "shows (its panel and text), hidden in the data");
        }
    }

    void checkOfflineHidden() {
        // A story that hides nothing when offline has a null object here and yields no finding.
        const SceneObject* hidden = m_outline.offlineHidden.object;
        const auto held = hidden ? firstHeld(*hidden) : std::nullopt;
        if (!held)
            return;
        // Same index order as the texts in checkHints, but the harm differs: here the object is
        // hidden from the start, not after it has been shown for a while.
        static const char* const kWhy[] = {
            "without a network the start hides everything the episode shows, and the screen stays black",
            "without a network that prompt never shows, and the story stops there",
            "without a network that clip never plays, and the story stops there",
            "a control shown throughout: without a network it is gone",
        };
        report(m_outline.offlineHidden.field, "the object hidden when offline, " + quotedValue(hidden->path()) + ", " +
                                                  held->relation + ": " + kWhy[held->kind] +
                                                  "; mend: hide when offline only what needs the network (the ad "
                                                  "badge), an object that holds no clip, prompt or control of the "
                                                  "episode");
    }

    /// Every clip object of the scene is played by something: it plays by itself when the scene starts (shown,
    /// `playOnAwake`), or the end of a clip that plays shows a prompt whose answers start it.
    void checkEveryClipPlays() {
        std::set<const SceneObject*> reached;
        std::vector<const SceneObject*> todo;
        const auto reach = [&](const SceneObject* clip) {
            if (clip && reached.insert(clip).second)
                todo.push_back(clip);
        };
        std::vector<const engine::ClipPlayer*> players;
        m_root.forEachInTree([&](SceneObject& object) {
            for (const auto& component : object.components())
                if (const auto* player = dynamic_cast<const engine::ClipPlayer*>(component.get())) {
                    players.push_back(player);
                    // These are the starting points. A player that plays on awake but sits on an
                    // object that is not active does not start the search.
                    if (player->playsOnAwake() && object.isActive())
                        reach(&object);
                }
        });
        // A multimap, since one clip may be the main clip of several stages; the starts of each of
        // them are then followed. Stages without a clip object land under null, which is never
        // looked up because `reach` drops null.
        std::multimap<const SceneObject*, const StoryOutline::Stage*> stagesOf;
        for (const StoryOutline::Stage& stage : m_outline.stages)
            stagesOf.emplace(stage.clip.object, &stage);
        // Example: clip A plays at start and is stage 1's clip; stage 1 starts B and C, so both
        // are reached. If C is stage 2's clip, what stage 2 starts follows. A clip that no stage
        // has as its own leads no further. Taking from the back or the front gives the same set.
        while (!todo.empty()) {
            const SceneObject* clip = todo.back();
            todo.pop_back();
            const auto [first, last] = stagesOf.equal_range(clip);
            for (auto it = first; it != last; ++it)
                for (const StoryOutline::Named& next : it->second->starts)
                    reach(next.object);
        }
        // Keeps an object with more than one clip player from being reported twice.
        std::set<const SceneObject*> named;
        for (const engine::ClipPlayer* player : players) {
            const SceneObject* object = player->object();
            if (reached.count(object) || !named.insert(object).second)
                continue;
            // Three cases with different remedies: a stage's main clip that no reached stage
            // starts, a clip the outline names but only from places not reached, and a clip the
            // outline does not name at all. The null stage in `m_clipStage` tells the second from
            // the first.
            const auto stage = m_clipStage.find(object);
            if (stage != m_clipStage.end() && stage->second) {
                report(*player, "the clip of " + stage->second->name + ", " + quotedValue(object->path()) +
                                    ", never plays: no answer starts it (no stage before it is reached) and it does "
                                    "not play when the scene starts; mend: the first stage's clip plays by itself: "
                                    "show its object in the data and give its ClipPlayer \"playOnAwake\": true");
            } else if (stage != m_clipStage.end()) {
                report(*player, "the clip " + quotedValue(object->path()) +
                                    " never plays: only answers of stages that are never reached start it; mend: "
                                    "make the stages before it reachable");
            } else {
                report(*player, "the clip " + quotedValue(object->path()) +
                                    " never plays: no stage, answer or end of " + typeName(m_story) +
                                    " starts it, and it does not play when the scene starts; mend: name it where "
                                    "it plays (a stage's clip, a wrong answer's failed clip, the end clip), or take "
                                    "it out of the scene");
            }
        }
    }

private:
    /// What an object that a hint or an offline start hides takes with it, the first of these it is or holds.
    struct Held {
        // The values index the text tables of the two checks that use firstHeld, so their order is
        // part of the contract.
        enum Kind { OwnObject, Prompt, Clip, Control } kind;
        std::string relation; ///< "is the prompt of ...", "holds \"PATH\", the prompt of ..."
    };
    // The first match wins, so one holder gives one finding even when it holds several of these.
    // The episode's own object comes first: hiding it hides the whole episode, which makes the
    // rest beside the point.
    [[nodiscard]] std::optional<Held> firstHeld(const SceneObject& holder) const {
        if (isOrHolds(holder, ownObject()))
            return Held{Held::OwnObject, relation(holder, ownObject(), "the episode's own object")};
        // The prompt can be dereferenced because the constructor notes only stages that have a
        // prompt object.
        if (const auto* stage = promptHeldBy(holder))
            return Held{Held::Prompt, relation(holder, *stage->prompt.object, "the prompt of " + stage->name)};
        if (const auto* clip = clipHeldBy(holder))
            return Held{Held::Clip, relation(holder, *clip, "a clip of the story")};
        if (const auto* control = controlHeldBy(holder))
            return Held{Held::Control, relation(holder, *control->object(), controlNamed(*control))};
        return std::nullopt;
    }

    [[nodiscard]] const SceneObject& ownObject() const { return *m_story.object(); }

    // Fills both clip tables. A clip joins `m_clips` once, at its first mention, while its stage
    // may be set later: noted with null as an answer's clip, it gets stage 2 when stage 2 names it
    // as its own. A null never replaces a stage already set.
    void noteClip(const StoryOutline::Named& clip, const StoryOutline::Stage* stage) {
        if (!clip.object)
            return;
        auto [it, added] = m_clipStage.emplace(clip.object, stage);
        if (added)
            m_clips.push_back(clip.object);
        else if (stage)
            it->second = stage;
    }

    [[nodiscard]] bool isUnderPrompt(const SceneObject& object) const {
        // The object itself is tested too, so a button that sits directly on a prompt object
        // counts as under it.
        for (const SceneObject* node = &object; node; node = node->parent())
            if (m_prompts.count(node))
                return true;
        return false;
    }

    /// Notes `what` (sitting on `object`) as held by `object` and each of its ancestors that holds nothing of its
    /// kind yet: the first in the order noted is the one a message names.
    template <class T>
    static void noteHeld(std::map<const SceneObject*, T>& held, const SceneObject& object,
                         std::type_identity_t<T> what) {
        // Stopping early is sound because each call fills a whole path up to the root. With Canvas
        // holding PromptA and PromptB, noting A marks PromptA, Canvas and what is above; noting B
        // marks PromptB and stops at Canvas, which keeps A.
        for (const SceneObject* node = &object; node; node = node->parent())
            if (!held.emplace(node, what).second)
                return; // noted for this one, so for every one above it too
    }
    // T is a pointer type in each table, so nullptr can stand for an object that holds nothing of
    // the kind.
    template <class T> static T heldBy(const std::map<const SceneObject*, T>& held, const SceneObject& holder) {
        const auto it = held.find(&holder);
        return it == held.end() ? nullptr : it->second;
    }

    [[nodiscard]] const StoryOutline::Stage* promptHeldBy(const SceneObject& holder) const {
        return heldBy(m_heldPrompts, holder);
    }
    [[nodiscard]] const SceneObject* clipHeldBy(const SceneObject& holder) const { return heldBy(m_heldClips, holder); }
    [[nodiscard]] const engine::Component* controlHeldBy(const SceneObject& holder) const {
        return heldBy(m_heldControls, holder);
    }

    [[nodiscard]] std::string typeName(const engine::Component& component) const { return component.type().name; }

    // Places the finding at a field of the story component. When the component cannot be found in
    // the document the pointer stays empty, and the field is not added, since a field alone would
    // point at the wrong level.
    void report(const std::string& field, const std::string& message) {
        std::string pointer = pointerOf(m_entry.document, m_story);
        if (!pointer.empty())
            for (std::size_t start = 0; start <= field.size();) {
                // `find` gives npos after the last slash, and the minimum turns that into the end
                // of the field. For "stages/2/hint" the parts are "stages", "2" and "hint", each
                // put through jsonPointerToken by itself with the joining slashes added here.
                const std::size_t slash = std::min(field.find('/', start), field.size());
                pointer += "/" + engine::jsonPointerToken(std::string_view(field).substr(start, slash - start));
                start = slash + 1;
            }
        m_findings.emplace_back(m_data.source().displayName(m_entry.file), pointer, message, ownObject().path());
    }

    // Places the finding at the component itself and names that component's object, where the
    // other overload names the story's object.
    void report(const engine::Component& component, const std::string& message) {
        m_findings.emplace_back(m_data.source().displayName(m_entry.file), pointerOf(m_entry.document, component),
                                message, component.object()->path());
    }

    // The reader keeps references to the data, the tree, the story and the findings list, so all
    // of them must outlive it.
    const engine::DataSet& m_data;
    const engine::DataSet::SceneEntry& m_entry;
    SceneObject& m_root;
    const engine::Component& m_story;
    // Held by value. The tables below store pointers to its stages, so it must not be changed once
    // the constructor has run, and a copied reader would still point into the first one's outline.
    StoryOutline m_outline;
    std::vector<engine::DataError>& m_findings;
    // Used to ask whether an object is a prompt; where two stages share a prompt object, the first
    // stage stays.
    std::map<const SceneObject*, const StoryOutline::Stage*> m_prompts;
    /// Every clip the outline names, with the stage it is the main clip of (null: a failed clip, the end clip).
    std::map<const SceneObject*, const StoryOutline::Stage*> m_clipStage;
    std::vector<const SceneObject*> m_clips; ///< the same clips in the outline's order, for messages
    /// By object: the first prompt, clip of the story and control shown throughout that it is or holds.
    std::map<const SceneObject*, const StoryOutline::Stage*> m_heldPrompts;
    std::map<const SceneObject*, const SceneObject*> m_heldClips;
    std::map<const SceneObject*, const engine::Component*> m_heldControls;
};

} // namespace

std::vector<engine::DataError> checkStoryScene(const engine::DataSet& data, std::size_t index, SceneObject& root) {
    // Both pointers lead to the same thing: the component gives its object and type for messages,
    // the key gives the outline. They come in the order of the tree walk, which decides which
    // story counts as the first.
    std::vector<std::pair<const engine::Component*, const engine::AnswerKey*>> stories;
    root.forEachInTree([&](SceneObject& object) {
        for (const auto& component : object.components())
            if (const auto* key = dynamic_cast<const engine::AnswerKey*>(component.get()))
                stories.emplace_back(component.get(), key);
    });
    std::vector<engine::DataError> findings;
    if (stories.empty())
        return findings;
    const engine::DataSet::SceneEntry& entry = data.scene(index);
    // Starts at 1 because the first story is the one kept. Each further one is compared with the
    // first, so three stories give two findings.
    for (std::size_t i = 1; i < stories.size(); ++i) {
        const engine::Component& first = *stories.front().first;
        const engine::Component& other = *stories[i].first;
        findings.emplace_back(data.source().displayName(entry.file), pointerOf(entry.document, other),
                              "a second episode controller in the scene, " + other.type().name + " on " +
                                  quotedValue(other.object()->path()) + ", beside " + first.type().name + " on " +
                                  quotedValue(first.object()->path()) +
                                  ": both would play their stories at once, over the same screen; mend: a scene "
                                  "plays one episode, so take this one out or give it a scene of its own",
                              other.object()->path());
    }
    // The reader appends to the same list, so its findings follow those about extra stories. Only
    // the first story's outline is checked; the others are to be taken out or moved first.
    StoryReader reader(data, index, root, *stories.front().first, *stories.front().second, findings);
    reader.checkHints();
    reader.checkOfflineHidden();
    reader.checkEveryClipPlays();
    return findings;
}

// Gathers the findings scene by scene, so their order follows the build index and, within a scene,
// the order of the checks.
std::vector<engine::DataError> checkStories(engine::DataSet& data) {
    std::vector<engine::DataError> findings;
    for (std::size_t i = 0; i < data.sceneCount(); ++i) {
        // Held here until the scene's checks are done, since the reader works with plain pointers
        // into this tree.
        const std::shared_ptr<SceneObject> root = data.buildScene(i, nullptr);
        // A scene made from a story file names each finding at its place in that file.
        for (engine::DataError& finding : checkStoryScene(data, i, *root))
            findings.push_back(data.scene(i).places.empty() ? std::move(finding)
                                                            : engine::placedError(finding, data.scene(i).places));
    }
    return findings;
}

} // namespace tapes::author
