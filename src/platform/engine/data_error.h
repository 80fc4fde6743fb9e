// The one error type for bad content: which file, where in it, and what was expected.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace tapes::engine {

/// Bad content in a data file: scene data, template, asset, build list, service settings, ads profile or story
/// file. what() reads "FILE: PLACE: MESSAGE", where PLACE is "line L, column C" for text that is not JSON, or the
/// JSON pointer of the value that is wrong (followed by " (object PATH)" inside a tree of objects), or
/// nothing for the file as a whole; a fault in a file written as lines of text (a story file) reads
/// "FILE:L:C: MESSAGE", the form editors jump to. what() and place() show every value as shownValue() does
/// (control bytes escaped, long values cut); the accessors give them as they were. One error may carry further
/// faults found in the same reading (further()): a writer sees every mistake of a file at once.
class DataError : public std::runtime_error {
public:
    /// A value at `pointer` ("/objects/0/name"; empty: the whole file); `objectPath` names the object being
    /// read, where there is one.
    DataError(std::string file, std::string pointer, std::string message, std::string objectPath = {});

    /// Text that does not parse, at `line` and `column` (both counted from 1).
    [[nodiscard]] static DataError inText(std::string file, std::size_t line, std::size_t column, std::string message);
    /// A fault at `line` and `column` (both counted from 1, the column in characters) of a file of lines of text:
    /// what() is "FILE:L:C: MESSAGE".
    [[nodiscard]] static DataError atLine(std::string file, std::size_t line, std::size_t column, std::string message);
    /// The first of `faults` (at least one), carrying the others as further().
    [[nodiscard]] static DataError several(std::vector<DataError> faults);

    [[nodiscard]] const std::string& file() const { return m_file; }
    /// Line and column of a fault in the text; 0 when the fault is in a value (see pointer()).
    [[nodiscard]] std::size_t line() const { return m_line; }
    [[nodiscard]] std::size_t column() const { return m_column; }
    /// JSON pointer of the value at fault; empty for a fault in the text or in the file as a whole.
    [[nodiscard]] const std::string& pointer() const { return m_pointer; }
    /// Path of the object whose data was being read, or empty.
    [[nodiscard]] const std::string& objectPath() const { return m_objectPath; }
    /// The place as what() gives it (see the class comment).
    [[nodiscard]] const std::string& place() const { return m_place; }
    [[nodiscard]] const std::string& message() const { return m_message; }
    /// Further faults found with this one, in the order of their places; none usually.
    [[nodiscard]] const std::vector<DataError>& further() const { return m_further; }
    /// what() of this fault and of each further one: one line each.
    [[nodiscard]] std::vector<std::string> lines() const;

private:
    DataError(std::string file, std::size_t line, std::size_t column, std::string pointer, std::string objectPath,
              std::string message, bool lineForm = false);
    static std::string describePlace(std::size_t line, std::size_t column, const std::string& pointer,
                                     const std::string& objectPath, bool lineForm);
    static std::string compose(const std::string& file, const std::string& place, const std::string& message,
                               bool lineForm);

    std::string m_file;
    std::size_t m_line = 0;
    std::size_t m_column = 0;
    std::string m_pointer;
    std::string m_objectPath;
    std::string m_place;
    std::string m_message;
    std::vector<DataError> m_further;
};

} // namespace tapes::engine
