/*
 * Loads a run's data set and accepts it for play only once its clips' files pass. The build list
 * is loaded first, then the whole set is checked, and only then are clip files looked at, so a
 * fault in the data is thrown ahead of one in the media folder. checkClipFiles returns its first
 * refusal as a value; loadPlayData turns it into an exception.
 */
#include "app/play_data.h"

#include "platform/engine/data_set.h"
#include "platform/engine/data_source.h"
#include "platform/engine/shown_value.h"

#include <filesystem>
#include <stdexcept>

namespace tapes::app {

ClipFiles checkClipFiles(const engine::DataSet& data, const std::string& mediaDir, const CheckClip& checkClip) {
    ClipFiles result;
    for (const std::string& clip : data.clips()) {
        const std::string file = data.mediaFile(clip);
        if (auto refused = engine::checkRegularFileInside(mediaDir, clip)) {
            result.refused =
                engine::shownValue(file) + ": " + *refused + "; a clip must be a regular file inside the media folder";
            return result;
        }
        // With an error code exists does not throw: a file whose status can't be read gives false
        // and is refused as missing.
        std::error_code error;
        if (!std::filesystem::exists(file, error)) {
            result.refused = engine::shownValue(file) + ": no such clip in the media folder";
            return result;
        }
        if (checkClip) {
            if (auto refused = checkClip(file)) {
                result.refused =
                    engine::shownValue(file) + ": " + engine::shownValue(*refused, engine::kShownLineLimit);
                return result;
            }
        }
        result.files.push_back(file);
    }
    return result;
}

std::shared_ptr<engine::DataSet> loadPlayData(const DataPlace& place) {
    auto data = std::make_shared<engine::DataSet>(
        *place.registry, std::make_shared<engine::DirectoryDataSource>(place.dataDir), place.mediaDir, place.probe);
    data->loadBuildList();
    data->checkAll(true);
    const ClipFiles clips = checkClipFiles(*data, place.mediaDir, place.checkClip);
    if (clips.refused)
        throw std::runtime_error(*clips.refused);
    return data;
}

} // namespace tapes::app
