/*
 * Builds the error that bad data is reported with and words its text once, at construction. The
 * public constructor and the two text factories differ in which parts of the place they fill; all
 * end in the private constructor, where describePlace() words the place and compose() joins it to
 * the file and the message. Since what() is fixed from then on, further faults are kept beside it
 * and come out through lines().
 */
#include "platform/engine/data_error.h"

#include "platform/engine/shown_value.h"

#include <iterator>

namespace tapes::engine {

DataError::DataError(std::string file, std::string pointer, std::string message, std::string objectPath)
    : DataError(std::move(file), 0, 0, std::move(pointer), std::move(objectPath), std::move(message)) {}

DataError DataError::inText(std::string file, std::size_t line, std::size_t column, std::string message) {
    return DataError(std::move(file), line, column, {}, {}, std::move(message));
}

DataError DataError::atLine(std::string file, std::size_t line, std::size_t column, std::string message) {
    return DataError(std::move(file), line, column, {}, {}, std::move(message), true);
}

DataError DataError::several(std::vector<DataError> faults) {
    // Copies the first fault so that the rest of the list can be moved in behind it; on an empty
    // list at() throws std::out_of_range.
    DataError first = faults.at(0);
    first.m_further.assign(std::make_move_iterator(faults.begin() + 1), std::make_move_iterator(faults.end()));
    return first;
}

std::vector<std::string> DataError::lines() const {
    std::vector<std::string> out{what()};
    for (const DataError& fault : m_further)
        out.emplace_back(fault.what());
    return out;
}

// The base class is initialised first, so compose() reads the parameters before the members move
// from them. m_place is worked out from the members, which therefore have to be declared ahead of
// it.
DataError::DataError(std::string file, std::size_t line, std::size_t column, std::string pointer,
                     std::string objectPath, std::string message, bool lineForm)
    : std::runtime_error(compose(file, describePlace(line, column, pointer, objectPath, lineForm), message, lineForm)),
      m_file(std::move(file)), m_line(line), m_column(column), m_pointer(std::move(pointer)),
      m_objectPath(std::move(objectPath)), m_place(describePlace(m_line, m_column, m_pointer, m_objectPath, lineForm)),
      m_message(std::move(message)) {}

std::string DataError::describePlace(std::size_t line, std::size_t column, const std::string& pointer,
                                     const std::string& objectPath, bool lineForm) {
    if (line > 0 && lineForm)
        return std::to_string(line) + ":" + std::to_string(column);
    if (line > 0)
        return "line " + std::to_string(line) + ", column " + std::to_string(column);
    // Each token of the pointer is a value of its own (a key may be of any length).
    std::string place;
    const std::string_view tokens(pointer);
    // "/objects/0" gives an empty token, "objects" and "0"; a slash is put back only where one
    // ended the token, so shownValue() never receives it.
    for (std::size_t start = 0; start < tokens.size();) {
        const std::size_t slash = tokens.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? tokens.size() : slash;
        place += shownValue(tokens.substr(start, end - start));
        if (end < tokens.size())
            place += '/';
        start = end + 1;
    }
    if (!objectPath.empty())
        place += " (object " + quotedValue(objectPath) + ")";
    return place;
}

std::string DataError::compose(const std::string& file, const std::string& place, const std::string& message,
                               bool lineForm) {
    // The file and the place are shown here; the message quotes its values itself (with quotedValue()), and is made
    // printable as a whole in case one came in as it was.
    std::string text = shownValue(file);
    if (!place.empty())
        text += (lineForm ? ":" : ": ") + place;
    return text + ": " + shownValue(message, kShownLineLimit);
}

} // namespace tapes::engine
