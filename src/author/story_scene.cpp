/*
 * Turns a parsed story and a JSON layout into one scene document, with a list that ties JSON
 * pointers in that document to the story position or layout part behind them. LayoutChecker runs
 * first and throws on the first fault, so SceneMaker can index the layout's parts without testing
 * for each again. SceneMaker copies the episode's object, notes in m_groups where the clips,
 * prompts and hints go, fills those places from copies of the matching layout parts, and appends
 * the EpisodePlayer component last. The builders look up m_groups, so the search for the slots has
 * to come before them. readStoryScene joins reading, checking and building.
 */
#include "author/story_scene.h"

#include "platform/engine/data_source.h"
#include "platform/engine/json_file.h"
#include "platform/engine/json_place.h"
#include "platform/engine/registry.h"
#include "platform/engine/shown_value.h"

#include <map>

namespace tapes::author {

namespace {

using engine::DataError;
using engine::SourcePlace;
using nlohmann::json;

/// The layout's parts, with what each is for (for the message about an unknown one).
const std::vector<std::pair<std::string, std::string>> kLayoutParts{
    {"about", "what the file is"},
    {"episode", "the episode's object, holding \"{clips}\", \"{prompts}\" and \"{hints}\""},
    {"adsObject", "the path of the object hidden when offline"},
    {"clip", "each clip's object"},
    {"buttonPrompt", "a prompt of answer buttons, holding \"{buttons}\""},
    {"button", "an answer button"},
    {"buttonRects", "where the buttons go, for 1, 2, ... buttons"},
    {"textPrompt", "a prompt with a text field"},
    {"field", "what an empty text field shows: \"gated\" and \"open\""},
    {"hint", "each hint's object"},
};

/// The placeholders of story texts that a layout's strings may be.
const std::vector<std::string> kTextSlots{"{question}", "{label}", "{field}", "{hint}"};

// The key goes through jsonPointerToken because "/" and "~" have a meaning of their own in a JSON
// pointer; a raw key holding one would point somewhere else.
std::string pointerTo(const std::string& base, const std::string& key) {
    return base + "/" + engine::jsonPointerToken(key);
}

// An index needs no escaping: "/objects/0/children" and 2 give "/objects/0/children/2".
std::string pointerTo(const std::string& base, std::size_t index) {
    return base + "/" + std::to_string(index);
}

/// Walks `node` and calls `visit(node, pointer)` for every value, parents first.
template <class Visit> void walk(json& node, const std::string& pointer, Visit&& visit) {
    // The visit comes before the type is tested and before any iterator exists, so a visitor may
    // replace the value or add keys to it. The walk then goes down into what the visitor left
    // there, as fillSlot and the onSubmit step in makePrompts rely on.
    visit(node, pointer);
    if (node.is_object()) {
        for (auto it = node.begin(); it != node.end(); ++it)
            walk(it.value(), pointerTo(pointer, it.key()), visit);
    } else if (node.is_array()) {
        for (std::size_t i = 0; i < node.size(); ++i)
            walk(node[i], pointerTo(pointer, i), visit);
    }
}

// The whole string has to be one lowercase word in braces. For "{hint}" the first character after
// the brace that is no lowercase letter is at 5, which is size - 1, so it counts. "{gate} letters"
// fails on its last character, and "{}" on the size test.
bool isSlot(const json& value) {
    if (!value.is_string())
        return false;
    const std::string& text = value.get_ref<const std::string&>();
    return text.size() > 2 && text.front() == '{' && text.back() == '}' &&
           text.find_first_not_of("abcdefghijklmnopqrstuvwxyz", 1) == text.size() - 1;
}

/// How many strings of `node` are `slot`.
std::size_t countSlot(json node, const std::string& slot) {
    // `node` is a copy because walk takes a json it may change, while the checker's document is
    // const. The comparison covers whole strings, so a slot inside a longer text is not counted.
    std::size_t count = 0;
    walk(node, "", [&](json& value, const std::string&) { count += value.is_string() && value == slot; });
    return count;
}

// Tests a layout for what SceneMaker takes for granted. The tests run in a fixed order and the
// first that fails throws, so later ones may index what earlier ones have proved to be there.
class LayoutChecker {
public:
    LayoutChecker(const json& document, std::string file) : m_document(document), m_file(std::move(file)) {}

    void check() {
        if (!m_document.is_object())
            fail("", "expected the layout of tapes: {\"episode\": OBJECT, \"clip\": OBJECT, ...}");
        std::vector<std::string> known;
        for (const auto& [part, what] : kLayoutParts)
            known.push_back(part + " (" + what + ")");
        for (auto it = m_document.begin(); it != m_document.end(); ++it) {
            bool isKnown = false;
            for (const auto& [part, what] : kLayoutParts)
                isKnown = isKnown || part == it.key();
            if (!isKnown) {
                std::string list;
                for (const std::string& each : known)
                    list += (list.empty() ? "" : ", ") + each;
                fail(pointerTo("", it.key()),
                     "unknown part " + engine::quotedValue(it.key()) + "; a layout has " + list);
            }
        }
        // This has to stand before the lines below: operator[] on a const json has undefined
        // behaviour for a key that is absent, and from here on these six parts are indexed
        // directly.
        for (const char* part : {"episode", "clip", "buttonPrompt", "button", "textPrompt", "hint"})
            if (!m_document.contains(part) || !m_document[part].is_object())
                fail(pointerTo("", part), std::string("the layout needs \"") + part + "\": an object");
        if (!m_document["episode"].contains("name") || !m_document["episode"]["name"].is_string())
            fail("/episode/name", "the episode's object needs a name (its path begins every path of the tape)");
        if (!m_document.contains("adsObject") || !m_document["adsObject"].is_string())
            fail("/adsObject", "the layout needs \"adsObject\": the path of the object the tape hides when offline");
        // Exactly one of each, because m_groups keeps a single Group per slot: with two, the later
        // would overwrite the earlier one's pointer and path, while fillSlot would put the same
        // children under both.
        for (const char* slot : {"{clips}", "{prompts}", "{hints}"})
            if (countSlot(m_document["episode"], slot) != 1)
                fail("/episode", std::string("the episode's object holds \"") + slot +
                                     "\" once, as the \"children\" of the object its parts go under");
        // A second "{buttons}" in the same list would make placeButtons set the whole row of
        // answers again, on the same rects.
        if (countSlot(m_document["buttonPrompt"], "{buttons}") != 1)
            fail("/buttonPrompt", "a button prompt holds \"{buttons}\" once, among its \"children\"");
        // One or more is enough here, since fillTexts replaces every string that equals the
        // placeholder. The same goes for the label and the hint below.
        for (const char* part : {"buttonPrompt", "textPrompt"})
            if (countSlot(m_document[part], "{question}") == 0)
                fail(pointerTo("", part), "a prompt shows its question: a label's text \"{question}\"");
        if (countSlot(m_document["button"], "{label}") == 0)
            fail("/button", "a button shows its label: a label's text \"{label}\"");
        if (countSlot(m_document["hint"], "{hint}") == 0)
            fail("/hint", "a hint shows its text: a label's text \"{hint}\"");
        bool field = false;
        json textPrompt = m_document["textPrompt"];
        // The TextField may sit at any depth. makePrompts later hangs the onSubmit action on it,
        // and without one the typed answer would have no way to the player.
        walk(textPrompt, "", [&](json& value, const std::string&) {
            field = field || (value.is_object() && value.value("type", "") == "TextField");
        });
        if (!field)
            fail("/textPrompt", "a text prompt holds a component of type TextField");
        // An absent part becomes a null json here, which fails the is_object test and so gets the
        // same message as a malformed one. The reference keeps the returned temporary alive to the
        // end of the function.
        const json& fields = m_document.value("field", json());
        if (!fields.is_object() || !fields.contains("gated") || !fields["gated"].is_string() ||
            !fields.contains("open") || !fields["open"].is_string())
            fail("/field", "expected {\"gated\": TEXT, \"open\": TEXT}: what an empty text field shows, with "
                           "\"{gate}\" for the gate's length");
        const json& rects = m_document.value("buttonRects", json());
        if (!rects.is_array() || rects.empty())
            fail("/buttonRects", "expected the places of 1, 2, ... buttons: [[RECT], [RECT, RECT], ...]");
        // Row i holds the places for i + 1 buttons, so rects[2] must have exactly three rects.
        // placeButtons relies on this when it picks row answers.size() - 1 and indexes it by
        // answer.
        for (std::size_t i = 0; i < rects.size(); ++i) {
            if (!rects[i].is_array() || rects[i].size() != i + 1)
                fail(pointerTo("/buttonRects", i), "expected the places of " + std::to_string(i + 1) + " buttons");
            for (std::size_t j = 0; j < rects[i].size(); ++j) {
                const json& rect = rects[i][j];
                bool numbers = rect.is_array() && rect.size() == 4;
                // `numbers` also guards the loop: when the rect is no array of four, no element is
                // touched.
                for (std::size_t k = 0; numbers && k < 4; ++k)
                    numbers = rect[k].is_number();
                if (!numbers)
                    fail(pointerTo(pointerTo("/buttonRects", i), j), "expected a rect [x, y, width, height]");
            }
        }
        // Catches misspelt placeholders, which would otherwise reach the screen as they stand. A
        // string that only contains a placeholder, such as a gated text with "{gate}" among other
        // words, is no slot and passes.
        json whole = m_document;
        walk(whole, "", [&](json& value, const std::string& pointer) {
            if (!isSlot(value))
                return;
            const std::string& text = value.get_ref<const std::string&>();
            const bool isKnownSlot = text == "{clips}" || text == "{prompts}" || text == "{hints}" ||
                                     text == "{buttons}" ||
                                     std::find(kTextSlots.begin(), kTextSlots.end(), text) != kTextSlots.end();
            if (!isKnownSlot)
                fail(pointer, "unknown placeholder " + engine::quotedValue(text) +
                                  "; a layout's texts may be {question}, {label}, {field} or {hint}");
        });
    }

private:
    // Being noreturn and throwing, it ends the check at the first fault; the code after each call
    // counts on the tested condition.
    [[noreturn]] void fail(const std::string& pointer, const std::string& message) const {
        throw DataError(m_file, pointer, message);
    }

    // Only a reference, so the document must outlive the checker; readStoryLayout moves it on only
    // after check() has returned.
    const json& m_document;
    std::string m_file;
};

/// Builds the scene document of one story and where its parts came from.
class SceneMaker {
public:
    // The story and the layout's document are held by reference and must live until make()
    // returns.
    SceneMaker(const Story& story, const StoryLayout& layout)
        : m_story(story), m_layout(layout.document), m_layoutFile(layout.file) {}

    // Call it once per SceneMaker: it moves m_places out into the result.
    engine::ConvertedScene make() {
        json episode = m_layout["episode"];
        // The root name must be set before the walk below, because groupPath starts each path with
        // it.
        m_root = episode["name"].get<std::string>();
        const std::string episodePointer = "/objects/0";
        layoutPlace(episodePointer, "/episode");

        // The slots of the episode's object, with the paths of the objects that will hold the parts.
        walk(episode, episodePointer, [&](json& value, const std::string& pointer) {
            if (!value.is_object() || !value.contains("children") || !isSlot(value["children"]))
                return;
            const std::string slot = value["children"].get<std::string>();
            // For a slot in the episode's first child, the pointer is
            // "/objects/0/children/0/children" and the path is the episode's name, "/" and that
            // child's name.
            m_groups[slot] = Group{pointerTo(pointer, "children"), groupPath(episode, pointer)};
        });
        // Filling a slot swaps a string for an array in the same spot, so the pointers noted for
        // the other two slots stay right whatever the order of these three calls.
        fillSlot(episode, "{clips}", makeClips());
        fillSlot(episode, "{prompts}", makePrompts());
        fillSlot(episode, "{hints}", makeHints());

        // operator[] adds a null entry when the layout's episode has no components, and the test
        // below turns that into an empty array.
        json& components = episode["components"];
        if (!components.is_array())
            components = json::array();
        // The size before the push is the index the player will get: with two components from the
        // layout, it is "/objects/0/components/2".
        const std::string playerPointer = pointerTo(pointerTo(episodePointer, "components"), components.size());
        components.push_back(makePlayer(playerPointer));

        engine::ConvertedScene scene;
        scene.document = json{{"name", m_story.scene}, {"title", m_story.title.text}, {"objects", json::array()}};
        scene.document["objects"].push_back(std::move(episode));
        scene.places = std::move(m_places);
        return scene;
    }

private:
    struct Group {
        std::string pointer; ///< of its "children" array in the scene document
        std::string path;    ///< of its object
    };

    // A part from the story carries a line and column and an empty layout pointer; layoutPlace
    // does the reverse, with position 0, 0 and a pointer into the layout.
    void storyPlace(const std::string& pointer, TextPosition at) {
        m_places.emplace_back(pointer, SourcePlace{m_story.file, at, {}});
    }
    void layoutPlace(const std::string& pointer, const std::string& layoutPointer) {
        m_places.emplace_back(pointer, SourcePlace{m_layoutFile, TextPosition{0, 0}, layoutPointer});
    }

    /// The object path of the object at `pointer` (under the episode's object) in `episode`.
    std::string groupPath(const json& episode, const std::string& pointer) const {
        std::string path = m_root;
        const json* node = &episode;
        // pointer: /objects/0/children/I/children/J...
        std::size_t start = std::string("/objects/0").size();
        // Each turn eats one "/children/INDEX" pair. For "/objects/0/children/2/children/0", start
        // is 10, the index read is 2 and that child's name is added; the next turn reads 0 inside
        // that child. A pointer of just "/objects/0" skips the loop and gives the root's name. The
        // pointer must hold nothing but such pairs, and each object on the way needs a name.
        while (start < pointer.size()) {
            const std::size_t keyEnd = pointer.find('/', start + 1);
            const std::size_t indexEnd = pointer.find('/', keyEnd + 1);
            const std::size_t index = std::stoul(
                pointer.substr(keyEnd + 1, (indexEnd == std::string::npos ? pointer.size() : indexEnd) - keyEnd - 1));
            node = &(*node)["children"][index];
            path += "/" + (*node)["name"].get<std::string>();
            start = indexEnd == std::string::npos ? pointer.size() : indexEnd;
        }
        return path;
    }

    // `children` arrives complete, since the argument is built before the call, and the array then
    // replaces the slot's string in the episode.
    void fillSlot(json& episode, const std::string& slot, json children) {
        walk(episode, "", [&](json& value, const std::string&) {
            if (value.is_object() && value.contains("children") && value["children"] == slot)
                value["children"] = children;
        });
    }

    // These three paths have to agree with the "name" that makeClips, makePrompts and makeHints
    // give their objects, because makePlayer refers to the objects by path alone.
    std::string clipPath(const std::string& name) const { return m_groups.at("{clips}").path + "/" + name; }
    std::string promptPath(const std::string& name) const { return m_groups.at("{prompts}").path + "/" + name; }
    std::string hintPath(const std::string& name) const { return m_groups.at("{hints}").path + "/" + name; }

    /// Puts the story's texts in for their placeholders in `node` (at `pointer` of the scene), each with its place.
    void fillTexts(json& node, const std::string& pointer, const std::map<std::string, StoryLine>& texts) {
        walk(node, pointer, [&](json& value, const std::string& at) {
            if (!value.is_string())
                return;
            // The lookup takes the entire string, so a placeholder within a longer text is left
            // alone.
            const auto it = texts.find(value.get<std::string>());
            if (it == texts.end())
                return;
            // The new text is a string with nothing below it, so this walk does not look at it
            // again: a question that reads "{field}" is not replaced in turn.
            value = it->second.text;
            storyPlace(at, it->second.at);
        });
    }

    json makeClips() {
        json clips = json::array();
        const Group& group = m_groups.at("{clips}");
        for (std::size_t i = 0; i < m_story.clips.size(); ++i) {
            const StoryClip& clip = m_story.clips[i];
            json object = m_layout["clip"];
            // front() needs at least one stage. The clip of the first stage is the one shown and
            // set to play on awake; clips with another name start hidden.
            const bool first = clip.name == m_story.stages.front().clip; // the story starts with it
            object["name"] = clip.name;
            object["shown"] = first;
            json player = {{"type", "ClipPlayer"}, {"source", clip.media}, {"narration", clip.narration}};
            if (first)
                player["playOnAwake"] = true;
            // The ClipPlayer always takes index 0 and the layout's own components follow, each one
            // place further down. The places noted below with "/0" depend on that order.
            json components = json::array({player});
            for (const json& each : object.value("components", json::array()))
                components.push_back(each);
            object["components"] = components;
            const std::string pointer = pointerTo(group.pointer, i);
            storyPlace(pointer, clip.at);
            storyPlace(pointerTo(pointer, "components") + "/0", clip.mediaAt);
            storyPlace(pointerTo(pointer, "components") + "/0/narration", clip.narrationAt);
            clips.push_back(std::move(object));
        }
        return clips;
    }

    json makePrompts() {
        json prompts = json::array();
        const Group& group = m_groups.at("{prompts}");
        for (std::size_t i = 0; i < m_story.stages.size(); ++i) {
            const StoryStage& stage = m_story.stages[i];
            const std::string pointer = pointerTo(group.pointer, i);
            // A copy of the layout part per stage, so that filling one prompt leaves the layout as
            // it was for the next.
            json prompt = m_layout[stage.isTextStage() ? "textPrompt" : "buttonPrompt"];
            prompt["name"] = stage.name;
            prompt["shown"] = false;
            storyPlace(pointer, stage.at);
            std::map<std::string, StoryLine> texts{{"{question}", StoryLine{stage.question, stage.questionAt}}};
            if (stage.isTextStage()) {
                std::string field = stage.field;
                if (field.empty()) {
                    // Without a field text of its own, a stage takes the layout's: "gated" when it
                    // asks for a minimum length, otherwise "open".
                    field = m_layout["field"][stage.gate > 0 ? "gated" : "open"].get<std::string>();
                    // Only the first "{gate}" is replaced, and 6 is its length: with a gate of 4,
                    // "at least {gate} letters" becomes "at least 4 letters".
                    if (const auto at = field.find("{gate}"); at != std::string::npos)
                        field.replace(at, 6, std::to_string(stage.gate));
                }
                // A text taken from the layout has no position in the story, so the stage's own
                // stands in for it.
                texts["{field}"] = StoryLine{field, stage.field.empty() ? stage.at : stage.fieldAt};
                fillTexts(prompt, pointer, texts);
                walk(prompt, pointer, [&](json& value, const std::string& at) {
                    // An onSubmit already in the layout is kept. Otherwise the field sends
                    // ReadInput with the stage's name to the episode's object, which holds the
                    // EpisodePlayer.
                    if (value.is_object() && value.value("type", "") == "TextField" && !value.contains("onSubmit")) {
                        value["onSubmit"] = {{"target", m_root}, {"op", "ReadInput"}, {"argument", stage.name}};
                        storyPlace(pointerTo(at, "onSubmit"), stage.at);
                    }
                });
            } else {
                // The buttons go in before the texts are filled, because they shift the children
                // after them. With children [label, "{buttons}", footer] and three answers, the
                // footer moves from index 2 to 4, and a place noted earlier would point at a
                // button.
                placeButtons(prompt, pointer, stage);
                fillTexts(prompt, pointer, texts);
            }
            prompts.push_back(std::move(prompt));
        }
        return prompts;
    }

    void placeButtons(json& prompt, const std::string& pointer, const StoryStage& stage) {
        const json& rects = m_layout["buttonRects"];
        // The number of rows equals the largest number of buttons the layout has places for, so
        // this test keeps the row index below within range.
        if (stage.answers.size() > rects.size())
            throw DataError::atLine(m_story.file, stage.at.line, stage.at.column,
                                    "the stage " + engine::quotedValue(stage.name) + " has " +
                                        std::to_string(stage.answers.size()) + " answers; the layout (" + m_layoutFile +
                                        ") has places for at most " + std::to_string(rects.size()) + " buttons");
        json& children = prompt["children"];
        // Built apart from `children`, since adding to an array while looping over it would
        // invalidate the loop's iterators.
        json placed = json::array();
        for (const json& child : children) {
            if (child != "{buttons}") {
                placed.push_back(child);
                continue;
            }
            for (std::size_t j = 0; j < stage.answers.size(); ++j) {
                const StoryAnswer& answer = stage.answers[j];
                // placed.size() is the index this button is about to get: after one label, two
                // answers land at children/1 and children/2.
                const std::string at = pointerTo(pointerTo(pointer, "children"), placed.size());
                json button = m_layout["button"];
                button["name"] = answer.name;
                // The row is chosen by the number of answers and the rect by the answer's
                // position, so three answers use rects[2][0] to rects[2][2].
                button["rect"] = rects[stage.answers.size() - 1][j];
                // The argument joins stage and answer, as in "door/open", so that one Answer
                // operation can tell apart answers of the same name in different stages.
                json components = json::array(
                    {json{{"type", "Button"},
                          {"onClick",
                           {{"target", m_root}, {"op", "Answer"}, {"argument", stage.name + "/" + answer.name}}}}});
                for (const json& each : button.value("components", json::array()))
                    components.push_back(each);
                button["components"] = components;
                storyPlace(at, answer.at);
                fillTexts(button, at, {{"{label}", StoryLine{answer.label, answer.at}}});
                placed.push_back(std::move(button));
            }
        }
        children = placed;
    }

    json makeHints() {
        json hints = json::array();
        const Group& group = m_groups.at("{hints}");
        for (std::size_t i = 0; i < m_story.hints.size(); ++i) {
            const StoryHint& hint = m_story.hints[i];
            const std::string pointer = pointerTo(group.pointer, i);
            json object = m_layout["hint"];
            object["name"] = hint.name;
            // Hints, like prompts, start hidden; the player gets their paths in makePlayer.
            object["shown"] = false;
            storyPlace(pointer, hint.at);
            fillTexts(object, pointer, {{"{hint}", StoryLine{hint.text, hint.at}}});
            hints.push_back(std::move(object));
        }
        return hints;
    }

    // Describes the course of the story as data: per stage its clip, prompt and hint, and what a
    // right or wrong reply leads to. `pointer` must be the place where the caller then puts the
    // component, since the places noted here build on it.
    json makePlayer(const std::string& pointer) {
        storyPlace(pointer, m_story.title.at);
        json stages = json::array();
        for (std::size_t i = 0; i < m_story.stages.size(); ++i) {
            const StoryStage& stage = m_story.stages[i];
            const std::string at = pointerTo(pointerTo(pointer, "stages"), i);
            storyPlace(at, stage.at);
            json entry = {{"name", stage.name}, {"clip", clipPath(stage.clip)}, {"prompt", promptPath(stage.name)}};
            // The result is dereferenced untested, so each stage's clip, and the end clip below,
            // must be among the story's clips. The place noted is that of the clip, not of the
            // stage.
            storyPlace(pointerTo(at, "clip"), m_story.findClip(stage.clip)->at);
            if (!stage.hint.empty()) {
                entry["hint"] = hintPath(stage.hint);
                storyPlace(pointerTo(at, "hint"), stage.hintAt);
            }
            if (stage.isTextStage()) {
                json words = json::array();
                for (std::size_t j = 0; j < stage.words.size(); ++j) {
                    words.push_back(stage.words[j].word);
                    storyPlace(pointerTo(pointerTo(at, "words"), j), stage.words[j].at);
                }
                entry["words"] = words;
                // "gate" and "failedClip" are written together or not at all; a text stage without
                // a gate has neither.
                if (stage.gate > 0) {
                    entry["gate"] = stage.gate;
                    entry["failedClip"] = clipPath(stage.gateClip);
                    storyPlace(pointerTo(at, "gate"), stage.gateAt);
                    storyPlace(pointerTo(at, "failedClip"), stage.gateClipAt);
                }
            } else {
                json answers = json::array();
                for (std::size_t j = 0; j < stage.answers.size(); ++j) {
                    const StoryAnswer& answer = stage.answers[j];
                    const std::string answerAt = pointerTo(pointerTo(at, "answers"), j);
                    storyPlace(answerAt, answer.at);
                    json each = {{"name", answer.name}};
                    // A right answer carries "right" and no failedClip; a wrong one carries the
                    // clip to play and no "right", so absence means wrong.
                    if (answer.right) {
                        each["right"] = true;
                    } else {
                        each["failedClip"] = clipPath(answer.failedClip);
                        storyPlace(pointerTo(answerAt, "failedClip"), answer.clipAt);
                    }
                    answers.push_back(std::move(each));
                }
                entry["answers"] = answers;
            }
            stages.push_back(std::move(entry));
        }
        storyPlace(pointerTo(pointer, "endClip"), m_story.findClip(m_story.endClip)->at);
        storyPlace(pointerTo(pointer, "storeLinkUrl"), m_story.store.at);
        return json{{"type", "EpisodePlayer"},
                    {"stages", stages},
                    {"endClip", clipPath(m_story.endClip)},
                    {"adsObject", m_layout["adsObject"]},
                    {"storeLinkUrl", m_story.store.text}};
    }

    const Story& m_story;
    const json& m_layout;
    std::string m_layoutFile;
    std::string m_root;
    // Keyed by the slot with its braces, such as "{clips}". Filled by the first walk in make();
    // the at() lookups throw if a slot was not found by then.
    std::map<std::string, Group> m_groups;
    // Pointers refer to the finished scene document, so each must be worked out from the index a
    // part ends up with.
    std::vector<std::pair<std::string, SourcePlace>> m_places;
};

} // namespace

StoryLayout readStoryLayout(json document, const std::string& file) {
    // The check works on the parameter itself, and the document is moved into the result only once
    // it has passed.
    LayoutChecker(document, file).check();
    return StoryLayout{file, std::move(document)};
}

engine::ConvertedScene storyScene(const Story& story, const StoryLayout& layout) {
    return SceneMaker(story, layout).make();
}

engine::ConvertedScene readStoryScene(const std::string& file, std::string_view text,
                                      const engine::DataSource& source) {
    // The story is read first, so an exception from it ends the call before the layout is looked
    // for.
    const Story story = readStory(text, source.displayName(file), storySceneName(file));
    const std::string layoutName = source.displayName(kStoryLayoutFile);
    const std::optional<std::string> layoutText = source.read(kStoryLayoutFile);
    if (!layoutText)
        throw DataError(layoutName, "",
                        "file not found: it is the look of every tape written as a story file, and " +
                            engine::quotedValue(source.displayName(file)) + " is one");
    // The layout is a temporary that lives to the end of this statement, which is long enough for
    // the references SceneMaker keeps; the scene holds copies.
    engine::ConvertedScene scene =
        storyScene(story, readStoryLayout(engine::parseJson(*layoutText, layoutName), layoutName));
    // Records that the scene also depends on the layout, a file the caller did not name.
    scene.readFiles.push_back(kStoryLayoutFile);
    return scene;
}

void registerStoryFormat(engine::Registry& registry) {
    registry.addSceneFormat(engine::SceneFormat{kStoryFileEnding, "a story file", &readStoryScene});
}

} // namespace tapes::author
