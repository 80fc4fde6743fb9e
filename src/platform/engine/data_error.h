// The one error type for bad content: which file, where in it, and what was expected.
#pragma once

#include <stdexcept>
#include <string>

namespace tapes::engine {

/// Bad scene data, template, asset or build list. what() reads "FILE: PLACE: MESSAGE" (PLACE is a JSON
/// pointer, followed by the object path where there is one).
class DataError : public std::runtime_error {
public:
    DataError(std::string file, std::string place, std::string message)
        : std::runtime_error(compose(file, place, message)), m_file(std::move(file)), m_place(std::move(place)),
          m_message(std::move(message)) {}

    [[nodiscard]] const std::string& file() const { return m_file; }
    [[nodiscard]] const std::string& place() const { return m_place; }
    [[nodiscard]] const std::string& message() const { return m_message; }

private:
    static std::string compose(const std::string& file, const std::string& place, const std::string& message) {
        std::string text = file;
        if (!place.empty())
            text += ": " + place;
        return text + ": " + message;
    }
    std::string m_file;
    std::string m_place;
    std::string m_message;
};

} // namespace tapes::engine
