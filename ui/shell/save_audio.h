// Saving the sound of a pondle, a voice comment or a voice message as a file
// the user picks.
#pragma once

#include <wx/window.h>

#include <filesystem>
#include <functional>
#include <string>

#include "base/cancel.h"
#include "platform/http/http.h"
#include "sdk/endpoint_table.h"

namespace talvoro::app {
struct AppContext;
}

namespace talvoro::ui {

// Asks the service for the audio's address with `request` (dropped when
// `token` is cancelled), asks where to save it, suggesting a name made from
// `name`, and downloads it there; every outcome is spoken. Once the user
// has chosen the file, the download always ends and is always spoken.
void saveAudio(wxWindow* parent, app::AppContext& ctx, CancelToken token, std::string const& name,
               sdk::Call<sdk::models::AudioUrlSuccessResponse> request);

// The save dialog's file type filter for an extension such as ".ogg".
std::string audioFileFilter(std::string const& extension);

// Downloads `url` into `path` through a partial file beside it, moved into
// place only when complete; `stopping` aborts the transfer at shut-down.
// Blocks; run on a worker.
Result<Unit> downloadAudio(http::Client& client, std::function<bool()> const& stopping, std::string const& url,
                           std::filesystem::path const& path);

}  // namespace talvoro::ui
