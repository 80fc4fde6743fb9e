#include "platform/engine/data_error.h"

namespace tapes::engine {

DataError::DataError(std::string file, std::string pointer, std::string message, std::string objectPath)
    : DataError(std::move(file), 0, 0, std::move(pointer), std::move(objectPath), std::move(message)) {}

DataError DataError::inText(std::string file, std::size_t line, std::size_t column, std::string message) {
    return DataError(std::move(file), line, column, {}, {}, std::move(message));
}

DataError::DataError(std::string file, std::size_t line, std::size_t column, std::string pointer,
                     std::string objectPath, std::string message)
    : std::runtime_error(compose(file, describePlace(line, column, pointer, objectPath), message)),
      m_file(std::move(file)), m_line(line), m_column(column), m_pointer(std::move(pointer)),
      m_objectPath(std::move(objectPath)), m_place(describePlace(m_line, m_column, m_pointer, m_objectPath)),
      m_message(std::move(message)) {}

std::string DataError::describePlace(std::size_t line, std::size_t column, const std::string& pointer,
                                     const std::string& objectPath) {
    if (line > 0)
        return "line " + std::to_string(line) + ", column " + std::to_string(column);
    std::string place = pointer;
    if (!objectPath.empty())
        place += " (object \"" + objectPath + "\")";
    return place;
}

std::string DataError::compose(const std::string& file, const std::string& place, const std::string& message) {
    std::string text = file;
    if (!place.empty())
        text += ": " + place;
    return text + ": " + message;
}

} // namespace tapes::engine
