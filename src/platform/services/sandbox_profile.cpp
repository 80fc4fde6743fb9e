/*
 * Turns a sandbox profile, given as a short text or a JSON file, into a SandboxProfile, and
 * decides from it how each load ends. Text goes through parseProfile, which cuts it into pieces
 * that remember their column; files go through profileFromText and readProfileObject, and both
 * ways use parseRule for the rule. The text parser returns its messages, while the JSON side
 * throws DataError, which the loaders turn into the error of a ProfileResult. decideLoad keeps no
 * state: the caller counts the loads of each unit and passes the number in.
 */
#include "platform/services/sandbox_profile.h"

#include "platform/engine/data_error.h"
#include "platform/engine/data_source.h"
#include "platform/engine/json_file.h"
#include "platform/engine/json_place.h"
#include "platform/engine/shown_value.h"

#include <nlohmann/json.hpp>

#include <charconv>

namespace tapes::services {

namespace {

using engine::DataError;
using nlohmann::json;

// Views the text without owning it, so the profile text must outlive the pieces. The column
// travels along so that a nested part can still be located in the whole text.
struct Piece {
    std::string_view text;
    std::size_t column; ///< 1-based, in the whole profile text
};

/// Splits `piece` at `separator`; each part is trimmed of spaces.
std::vector<Piece> split(Piece piece, char separator) {
    // Gives one part more than there are separators, so the result is never empty and parts[0] can
    // be read without a check. A separator at the end adds an empty last part.
    std::vector<Piece> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = piece.text.find(separator, start);
        std::string_view part = piece.text.substr(start, end == std::string_view::npos ? end : end - start);
        // For "a; b" the second part starts at offset 2, which is column 3; trimming its leading
        // space moves it to 4, where the b stands. Trimming at the back leaves the column alone.
        std::size_t column = piece.column + start;
        while (!part.empty() && part.front() == ' ') {
            part.remove_prefix(1);
            ++column;
        }
        while (!part.empty() && part.back() == ' ')
            part.remove_suffix(1);
        parts.push_back(Piece{part, column});
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

template <class T> bool parseInteger(std::string_view text, T& value) {
    if (text.empty())
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: "12x" stops early and is refused, as is a number too large
    // for T. The value may already have been written by then, so it means nothing after a false
    // result.
    return ec == std::errc() && end == text.data() + text.size();
}

std::optional<LoadOutcome> outcomeByName(std::string_view name) {
    if (name == "fill")
        return LoadOutcome::Fill;
    if (name == "fail")
        return LoadOutcome::Fail;
    if (name == "broken")
        return LoadOutcome::Broken;
    return std::nullopt;
}

constexpr const char* kOutcomeChoices = "expected fill, fail or broken";

/// `what`, followed by the quoted `value` unless the text is named by its columns only.
std::string naming(const std::string& what, std::string_view value, ProfileQuoting quoting) {
    return quoting == ProfileQuoting::Values ? what + " " + engine::quotedValue(value) : what;
}

/// Parses the rule part; returns an error message, empty on success.
std::string parseRule(Piece piece, FillRule& rule, ProfileQuoting quoting = ProfileQuoting::Values) {
    // May leave `rule` partly filled when it returns an error, so callers must drop the profile
    // then.
    const std::vector<Piece> parts = split(piece, ':');
    const std::string_view kind = parts[0].text;
    if (kind == "fill" || kind == "nofill") {
        // Points at the value and not at the rule: "fill:3" is reported at column 6.
        if (parts.size() > 1)
            return "column " + std::to_string(parts[1].column) + ": " +
                   (quoting == ProfileQuoting::Values ? engine::quotedValue(kind) : std::string("the rule")) +
                   " takes no value";
        rule.kind = kind == "fill" ? FillRule::Kind::Fill : FillRule::Kind::NoFill;
        return {};
    }
    if (kind != "flaky")
        return "column " + std::to_string(parts[0].column) + ": " + naming("unknown rule", kind, quoting) +
               " (expected fill, nofill or flaky:SEED[:PERCENT])";
    // "flaky" alone stops here, while "flaky:" has two parts and fails below on its empty seed.
    if (parts.size() < 2 || parts.size() > 3)
        return "column " + std::to_string(parts[0].column) + ": flaky takes a seed and an optional percentage";
    rule.kind = FillRule::Kind::Flaky;
    if (!parseInteger(parts[1].text, rule.seed))
        return "column " + std::to_string(parts[1].column) + ": the seed must be an unsigned decimal integer";
    // Without a third part the rule keeps its default percentage.
    if (parts.size() == 3) {
        if (!parseInteger(parts[2].text, rule.fillPercent) || rule.fillPercent < 0 || rule.fillPercent > 100)
            return "column " + std::to_string(parts[2].column) + ": the percentage must be an integer 0..100";
    }
    return {};
}

std::uint64_t splitMix64(std::uint64_t x) {
    // Unsigned arithmetic wraps, which the mixing relies on. Each step can be undone, so two
    // different inputs never give the same result.
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

std::uint64_t fnv1a(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (char c : text) {
        // The cast keeps bytes above 127 from being sign-extended, which would make the hash
        // depend on whether char is signed. std::hash would not do here, as its values may differ
        // between standard libraries and the draws must repeat.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

int readInteger(const json& value, const std::string& file, const std::string& place) {
    // An unsigned value above the int64 range would read as a negative int64: compare it unsigned.
    bool fits = false;
    // Has to be tested first, because the JSON library also answers true to is_number_integer for
    // unsigned values. 3000000000 is refused here, and a value written as 204.0 is neither kind,
    // so it fails too.
    if (value.is_number_unsigned()) {
        fits = value.get<std::uint64_t>() <= INT32_MAX;
    } else if (value.is_number_integer()) {
        const std::int64_t wide = value.get<std::int64_t>();
        fits = wide >= INT32_MIN && wide <= INT32_MAX;
    }
    if (!fits)
        throw DataError(file, place, "expected a 32-bit integer");
    return value.get<int>();
}

void readProfileObject(const json& root, const std::string& file, SandboxProfile& profile) {
    if (!root.is_object())
        throw DataError(file, "", "expected an object");
    // Overwrites only the fields that are present, so the caller's name, timing and defaults stay
    // for the rest. The first problem throws and leaves the profile half filled.
    for (const auto& [key, value] : root.items()) {
        const std::string place = "/" + engine::jsonPointerToken(key);
        if (key == "rule") {
            if (!value.is_string())
                throw DataError(file, place, "expected a text");
            const std::string text = value.get<std::string>();
            // Columns in the message count from the start of the rule text, not of the file; the
            // place names the field.
            const std::string error = parseRule(Piece{text, 1}, profile.rule);
            if (!error.empty())
                throw DataError(file, place, error);
        } else if (key == "scripts") {
            if (!value.is_object())
                throw DataError(file, place, "expected an object of unit id to outcomes");
            for (const auto& [unit, outcomes] : value.items()) {
                const std::string unitPlace = place + "/" + engine::jsonPointerToken(unit);
                if (!outcomes.is_array())
                    throw DataError(file, unitPlace, "expected an array of outcomes");
                std::vector<LoadOutcome> script;
                for (std::size_t i = 0; i < outcomes.size(); ++i) {
                    const auto& entry = outcomes[i];
                    // An entry that is not a text ends up as no outcome, and so gets the same
                    // message as an unknown name.
                    const auto outcome = entry.is_string() ? outcomeByName(entry.get<std::string>()) : std::nullopt;
                    if (!outcome)
                        throw DataError(file, unitPlace + "/" + std::to_string(i), kOutcomeChoices);
                    script.push_back(*outcome);
                }
                // An empty array is accepted and leaves the unit to the rule from its first load.
                profile.scripts[unit] = std::move(script);
            }
        } else if (key == "noFillCode") {
            profile.noFillCode = readInteger(value, file, place);
        } else if (key == "showFailureLimit") {
            profile.showFailureLimit = readInteger(value, file, place);
            // At 0 the first failed show would already count as over the limit, and no failure
            // event would ever be raised.
            if (profile.showFailureLimit < 1)
                throw DataError(file, place, "must be at least 1");
        } else if (!readTimingField(key, value, file, place, profile.timing)) {
            // Reached when the key is not a timing field either, so a misspelt name stops the load
            // instead of being ignored.
            throw DataError(file, place,
                            "unknown field (expected rule, scripts, " + std::string(kTimingFieldNames) +
                                ", noFillCode, showFailureLimit)");
        }
    }
}

} // namespace

ProfileResult parseProfile(std::string_view text, const SandboxTiming& timing, ProfileQuoting quoting) {
    const auto fail = [&](const std::string& message) {
        // Builds a result without a profile, so whatever was parsed before the error is never
        // handed out.
        return ProfileResult{std::nullopt, naming("ads profile", text, quoting) + ": " + message};
    };
    SandboxProfile profile;
    profile.name = std::string(text);
    profile.timing = timing;

    const std::vector<Piece> parts = split(Piece{text, 1}, ';');
    // The first piece must be the rule: a text with scripts alone, such as "u=fail", is refused as
    // an unknown rule.
    if (std::string error = parseRule(parts[0], profile.rule, quoting); !error.empty())
        return fail(error);
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const Piece& script = parts[i];
        // Splits at the first '='. A second one lands in an outcome name and is refused there. An
        // empty piece, as after a ';' at the end, has none and is refused as well.
        const std::size_t equals = script.text.find('=');
        if (equals == std::string_view::npos)
            return fail("column " + std::to_string(script.column) + ": expected UNIT=OUTCOME,OUTCOME...");
        std::string_view unit = script.text.substr(0, equals);
        // Only the back needs trimming, since split has already trimmed the front of the piece.
        while (!unit.empty() && unit.back() == ' ')
            unit.remove_suffix(1);
        if (unit.empty())
            return fail("column " + std::to_string(script.column) + ": the unit id is empty");
        // Checked here because emplace below would keep the first script and drop the second
        // without a word. The map's std::less<> allows the lookup with a view.
        if (profile.scripts.count(unit) != 0)
            return fail("column " + std::to_string(script.column) + ": " +
                        (quoting == ProfileQuoting::Values ? "unit " + engine::quotedValue(unit) : "the unit") +
                        " is scripted twice");
        std::vector<LoadOutcome> outcomes;
        // In "fill;u=fail, x" the script starts at column 6 and its '=' is at offset 1, so the
        // outcomes start at 6 + 1 + 1 = 8. The x is then reported at column 14. Nothing after the
        // '=' still gives one empty name, which is an error.
        for (const Piece& name : split(Piece{script.text.substr(equals + 1), script.column + equals + 1}, ',')) {
            const auto outcome = outcomeByName(name.text);
            if (!outcome)
                return fail("column " + std::to_string(name.column) + ": " +
                            naming("unknown outcome", name.text, quoting) + " (" + kOutcomeChoices + ")");
            outcomes.push_back(*outcome);
        }
        profile.scripts.emplace(std::string(unit), std::move(outcomes));
    }
    return ProfileResult{std::move(profile), {}};
}

namespace {

ProfileResult profileFromText(const std::optional<std::string>& text, const std::string& file,
                              const SandboxTiming& timing) {
    SandboxProfile profile;
    profile.name = file;
    profile.timing = timing;
    try {
        if (!text)
            throw DataError(file, "", "file not found");
        readProfileObject(engine::parseJson(*text, file), file, profile);
    } catch (const DataError& error) {
        return ProfileResult{std::nullopt, error.what()};
    }
    return ProfileResult{std::move(profile), {}};
}

} // namespace

ProfileResult loadProfileFile(const std::filesystem::path& path, const SandboxTiming& timing) {
    const std::string file = path.string();
    try {
        // The file is read while the arguments are evaluated, outside the try in profileFromText,
        // so errors from reading need the catch here.
        return profileFromText(engine::readContentFile(path, file), file, timing);
    } catch (const DataError& error) {
        return ProfileResult{std::nullopt, error.what()};
    }
}

ProfileResult loadProfileFileInside(const std::filesystem::path& dataFolder, const std::string& relative,
                                    const SandboxTiming& timing) {
    const std::string file = (dataFolder / relative).lexically_normal().string();
    std::string reason;
    // Judges the relative path before anything is read, so a refused path never reaches
    // readContentFileInside.
    if (!engine::isContainedPath(relative, &reason))
        return ProfileResult{std::nullopt, file + ": not a file inside the data folder: " + reason};
    try {
        return profileFromText(engine::readContentFileInside(dataFolder, relative, file,
                                                             "a sandbox profile must be a regular file inside the "
                                                             "data folder"),
                               file, timing);
    } catch (const DataError& error) {
        return ProfileResult{std::nullopt, error.what()};
    }
}

ProfileResult loadProfile(std::string_view nameOrFile, const SandboxTiming& timing) {
    // The match is exact: a name ending in ".JSON" is parsed as profile text and fails as an
    // unknown rule.
    if (nameOrFile.ends_with(".json"))
        return loadProfileFile(std::filesystem::path(nameOrFile), timing);
    return parseProfile(nameOrFile, timing);
}

LoadOutcome decideLoad(const SandboxProfile& profile, std::string_view unit, std::size_t attempt) {
    if (const auto script = profile.scripts.find(unit); script != profile.scripts.end()) {
        // With the script "fail,fill", attempt 0 fails, attempt 1 fills, and attempt 2 is past the
        // end and falls through to the rule.
        if (attempt < script->second.size())
            return script->second[attempt];
    }
    switch (profile.rule.kind) {
    case FillRule::Kind::Fill:
        return LoadOutcome::Fill;
    case FillRule::Kind::NoFill:
        return LoadOutcome::Fail;
    case FillRule::Kind::Flaky:
        break;
    }
    // The attempt is mixed on its own before it joins the seed. With a plain XOR, seed 1 at
    // attempt 0 and seed 0 at attempt 1 would give the same draw.
    const std::uint64_t draw = splitMix64(profile.rule.seed ^ fnv1a(unit) ^ splitMix64(attempt));
    // The remainder runs from 0 to 99, so at 30 percent the values 0 to 29 fill; 0 percent never
    // fills and 100 always does.
    return static_cast<int>(draw % 100) < profile.rule.fillPercent ? LoadOutcome::Fill : LoadOutcome::Fail;
}

} // namespace tapes::services
