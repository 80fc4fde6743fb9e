// What a component that judges typed answers accepts, told to tools that walk every route of its scene
// (`tapes explore`). Buttons carry their answers in their bound calls; a text field hands whatever was typed to
// an operation, and only the component behind it knows which texts it takes, so that component names them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tapes::engine {

/// The texts one text operation takes.
struct TextAnswers {
    /// The texts that move the story on, as the operation compares them (after its own normalising, such as
    /// lower-casing).
    std::vector<std::string> accepted;
    /// The length gate in characters (code points), if there is one: texts of any other length are ignored,
    /// texts of this length that are not accepted are wrong answers.
    std::optional<std::size_t> length;
};

/// A component that drives a branching story in its scene (a chain of clips and answer prompts) derives from
/// this beside Component. The explorer asks each component bound to a shown text field what the field's
/// operation takes. Whatever else the component does stays its own: the explorer plays the scene through the
/// engine, pressing, typing and waiting.
class AnswerKey {
public:
    /// What the text operation bound by the name `operation` takes, called with `argument` (the bound call's
    /// argument from data, a stage's name; empty when the call has none), or nothing when this component has no
    /// such text operation.
    [[nodiscard]] virtual std::optional<TextAnswers> describeAnswers(std::string_view operation,
                                                                     std::string_view argument) const = 0;

protected:
    AnswerKey() = default;
    AnswerKey(const AnswerKey&) = default;
    AnswerKey& operator=(const AnswerKey&) = default;
    ~AnswerKey() = default;
};

} // namespace tapes::engine
