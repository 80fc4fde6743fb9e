// What a component that plays a story tells the tools that read its scene: which texts its typed answers
// accept, for the tools that walk every route (`tapes explore`), and the outline of its story (what starts what),
// for the checks that read a story without playing it (`tapes check`). Buttons carry their answers in their bound
// calls; a text field hands whatever was typed to an operation, and only the component behind it knows which texts
// it takes, so that component names them; and only it knows which of its references is a prompt, a hint or a clip.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tapes::engine {

class SceneObject;

/// The texts one text operation takes.
struct TextAnswers {
    /// The texts that move the story on, as the operation compares them (after its own normalising, such as
    /// lower-casing).
    std::vector<std::string> accepted;
    /// The length gate in characters (code points), if there is one: texts of any other length are ignored,
    /// texts of this length that are not accepted are wrong answers.
    std::optional<std::size_t> length;
};

/// The story a component plays, as the objects of its scene it names: its stages (a clip whose end shows a prompt,
/// whose answers start other clips), the hint the help button shows at each, the end clip and the object it hides
/// when offline. Each object comes with the field of the component's data that names it, so that a message can
/// point at that field.
struct StoryOutline {
    struct Named {
        const SceneObject* object = nullptr; ///< null: none
        /// The field naming it, as JSON pointer tokens below the component's own data joined by "/":
        /// "stages/1/hint", "helpAds2".
        std::string field;
    };
    struct Stage {
        std::string name;          ///< how a message calls it: "the stage \"doors\"", "stage 2"
        Named clip;                ///< the stage's main clip; its end shows `prompt`
        Named prompt;              ///< the object that holds the stage's answer controls
        Named hint;                ///< what the help button shows while the player is at this stage; may be none
        std::vector<Named> starts; ///< the clips its answers start: the next stage's (or the end clip), failed clips
    };

    std::vector<Stage> stages; ///< in story order
    Named endClip;             ///< the story's last clip: its end leaves the scene
    Named offlineHidden;       ///< hidden at start when no network is reachable; may be none
};

/// A component that drives a branching story in its scene (a chain of clips and answer prompts) derives from
/// this beside Component. The explorer asks each component bound to a shown text field what the field's
/// operation takes; the static checks ask for the outline. Whatever else the component does stays its own: the
/// explorer plays the scene through the engine, pressing, typing and waiting.
class AnswerKey {
public:
    /// What the text operation bound by the name `operation` takes, called with `argument` (the bound call's
    /// argument from data, a stage's name; empty when the call has none), or nothing when this component has no
    /// such text operation.
    [[nodiscard]] virtual std::optional<TextAnswers> describeAnswers(std::string_view operation,
                                                                     std::string_view argument) const = 0;
    /// The outline of its story, from its data as loaded (read by the checks before anything plays).
    [[nodiscard]] virtual StoryOutline describeStory() const = 0;

protected:
    AnswerKey() = default;
    AnswerKey(const AnswerKey&) = default;
    AnswerKey& operator=(const AnswerKey&) = default;
    ~AnswerKey() = default;
};

} // namespace tapes::engine
