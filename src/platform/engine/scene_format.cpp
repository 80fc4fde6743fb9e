/*
 * Translates faults found in a converted scene document back to the source they came from.
 * placedError sends the thrown error and each of its further faults through placedFault, which
 * picks the longest recorded pointer leading to the fault's own pointer, and joins the results
 * into one DataError again.
 */
#include "platform/engine/scene_format.h"

#include <optional>

namespace tapes::engine {

namespace {

/// The rest of `pointer` below `prefix` ("" when they are equal), or nothing when `prefix` does not lead to it.
std::optional<std::string_view> below(std::string_view pointer, std::string_view prefix) {
    if (!pointer.starts_with(prefix))
        return std::nullopt;
    const std::string_view rest = pointer.substr(prefix.size());
    if (!rest.empty() && rest.front() != '/')
        return std::nullopt; // "/objects/10" is not below "/objects/1"
    return rest;
}

DataError placedFault(const DataError& error, const std::vector<std::pair<std::string, SourcePlace>>& places) {
    if (error.line() > 0 || error.pointer().empty())
        return error;
    const SourcePlace* best = nullptr;
    std::size_t bestLength = 0;
    std::string_view rest;
    for (const auto& [pointer, place] : places) {
        const auto tail = below(error.pointer(), pointer);
        // An exact match gives an empty tail that still counts, so presence is tested, not length.
        // Among entries with equal pointers the first one stays.
        if (tail && (!best || pointer.size() > bestLength)) {
            best = &place;
            bestLength = pointer.size();
            rest = *tail;
        }
    }
    if (!best)
        return error;
    if (best->position.line > 0)
        return DataError::atLine(best->file, best->position.line, best->position.column, error.message());
    // For an entry "/objects/1" whose source pointer is "/rows/4", a fault at "/objects/1/name" is
    // reported at "/rows/4/name".
    return DataError(best->file, best->pointer + std::string(rest), error.message(), error.objectPath());
}

} // namespace

DataError placedError(const DataError& error, const std::vector<std::pair<std::string, SourcePlace>>& places) {
    std::vector<DataError> faults{placedFault(error, places)};
    for (const DataError& further : error.further())
        faults.push_back(placedFault(further, places));
    return DataError::several(std::move(faults));
}

} // namespace tapes::engine
