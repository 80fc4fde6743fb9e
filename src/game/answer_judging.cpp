/*
 * Judges typed text against accepted words and describes the same prompts to the explorer. The
 * judging functions share one template and differ in whether they hand it a length gate. The
 * descriptions are built separately, so a change to the gate or the comparison has to be made on
 * both sides.
 */
#include "game/answer_judging.h"

#include "platform/engine/text.h"

#include <optional>
#include <utility>

namespace tapes::game {

namespace {

/// Lower-cases `text` and compares it with each of `words` (lower case, all of `gateLength` code points when a
/// gate is given).
template <class Words>
JudgedText judge(std::string_view text, const Words& words, std::optional<std::size_t> gateLength) {
    JudgedText judged;
    auto lowered = engine::text::toLower(text);
    if (!lowered)
        return judged;
    judged.lowered = std::move(*lowered);
    // Measured after lower-casing, the form that is compared. With the word "apple" the gate is 5:
    // "pear" stops here as ignored, "Grape" goes on and ends as wrong.
    if (gateLength && engine::text::codePointCount(judged.lowered) != gateLength)
        return judged;
    for (const auto& word : words)
        if (judged.lowered == word)
            judged.verdict = TextVerdict::Right;
    if (gateLength && judged.verdict != TextVerdict::Right)
        judged.verdict = TextVerdict::Wrong;
    return judged;
}

} // namespace

JudgedText judgeGatedWord(std::string_view text, std::string_view word) {
    return judge(text, std::initializer_list<std::string_view>{word}, engine::text::codePointCount(word));
}

JudgedText judgeGatedWords(std::string_view text, const std::vector<std::string>& words) {
    // Guards front() below, which is undefined on an empty vector.
    if (words.empty())
        return {};
    // The first word sets the gate for the whole list, so a word of another length could never
    // match.
    return judge(text, words, engine::text::codePointCount(words.front()));
}

JudgedText judgeWords(std::string_view text, std::initializer_list<std::string_view> words) {
    return judge(text, words, std::nullopt);
}

JudgedText judgeWords(std::string_view text, const std::vector<std::string>& words) {
    return judge(text, words, std::nullopt);
}

engine::TextAnswers gatedWordAnswers(std::string_view word) {
    engine::TextAnswers answers;
    answers.accepted.emplace_back(word);
    answers.length = engine::text::codePointCount(word);
    return answers;
}

engine::TextAnswers wordsAnswers(std::initializer_list<std::string_view> words) {
    engine::TextAnswers answers;
    for (std::string_view word : words)
        answers.accepted.emplace_back(word);
    return answers;
}

} // namespace tapes::game
