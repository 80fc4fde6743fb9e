#include "game/answer_judging.h"

#include "platform/engine/text.h"

#include <utility>

namespace tapes::game {

JudgedText judgeGatedWord(std::string_view text, std::string_view word) {
    JudgedText judged;
    auto lowered = engine::text::toLower(text);
    if (!lowered)
        return judged;
    judged.lowered = std::move(*lowered);
    if (engine::text::codePointCount(judged.lowered) != engine::text::codePointCount(word))
        return judged;
    judged.verdict = judged.lowered == word ? TextVerdict::Right : TextVerdict::Wrong;
    return judged;
}

JudgedText judgeWords(std::string_view text, std::initializer_list<std::string_view> words) {
    JudgedText judged;
    auto lowered = engine::text::toLower(text);
    if (!lowered)
        return judged;
    judged.lowered = std::move(*lowered);
    for (std::string_view word : words)
        if (judged.lowered == word)
            judged.verdict = TextVerdict::Right;
    return judged;
}

} // namespace tapes::game
