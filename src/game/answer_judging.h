// Judging a typed answer: lower-cased, compared with the accepted words, optionally gated by length.
#pragma once

#include "platform/engine/answer_key.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tapes::game {

enum class TextVerdict {
    Ignored, ///< not accepted: nothing at all happens (another length at a gated prompt, invalid UTF-8, ...)
    Right,   ///< an accepted word: the story moves on
    Wrong,   ///< a gated prompt's other word of the same length: the failed clip plays
};

struct JudgedText {
    TextVerdict verdict = TextVerdict::Ignored;
    std::string lowered; ///< the lower-cased text (empty when the text is not valid UTF-8)
};

/// A prompt with a length gate: the text is lower-cased (nothing else is normalised; spaces count) and its
/// length in code points must equal that of `word`, else it is ignored. Equal to `word`: right; another text
/// of that length: wrong. `word` is lower case. Text that is not valid UTF-8 is ignored.
[[nodiscard]] JudgedText judgeGatedWord(std::string_view text, std::string_view word);
/// The same with several accepted words, all of one length in code points (which is the gate): equal to one of
/// them is right, another text of that length wrong, any other length ignored.
[[nodiscard]] JudgedText judgeGatedWords(std::string_view text, const std::vector<std::string>& words);
/// A prompt without a gate: the lower-cased text equal to one of `words` is right; any other text, and text
/// that is not valid UTF-8, is ignored. Such a prompt has no wrong answer.
[[nodiscard]] JudgedText judgeWords(std::string_view text, std::initializer_list<std::string_view> words);
[[nodiscard]] JudgedText judgeWords(std::string_view text, const std::vector<std::string>& words);

/// What a prompt judged by judgeGatedWord(text, word) takes, as a controller tells the explorer
/// (engine::AnswerKey): the word, gated by its length.
[[nodiscard]] engine::TextAnswers gatedWordAnswers(std::string_view word);
/// What a prompt judged by judgeWords(text, words) takes: any of the words, no gate.
[[nodiscard]] engine::TextAnswers wordsAnswers(std::initializer_list<std::string_view> words);

} // namespace tapes::game
