/*
 * Saves an audio file in stages, each started by the one before: saveAudio asks the service for a
 * signed address, askWhereToSave turns the user's choice into a path, and download hands the
 * transfer to a worker. There downloadAudio writes a partial file and renames it to the chosen
 * name only after a complete answer with status 200. Failures come back as a Result, and the
 * callbacks speak them. Downloads running at once share one set of claimed partial names, guarded
 * by a mutex.
 */
#include "ui/shell/save_audio.h"

#include <wx/config.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "base/executor.h"
#include "format/shortcuts.h"
#include "format/text.h"
#include "kit/form_dialog.h"
#include "sdk/models/AudioUrlSuccessResponse.h"
#include "ui/shell/app_context.h"

namespace talvoro::ui {

namespace {

constexpr char kFolderKey[] = "/SaveAudio/Folder";

// Status 0 stands for failures without an HTTP status; only an answer other than 200 passes its
// own.
Error saveError(std::string message, int status = 0) { return Error{status, "", std::move(message), ""}; }

wxString startFolder() {
  wxString folder;
  if (wxConfigBase* config = wxConfigBase::Get(); config != nullptr) config->Read(kFolderKey, &folder);
  // The remembered folder may have been deleted or unmounted since the last save, so it is used
  // only while it exists; otherwise the dialog starts in the Music folder.
  if (!folder.empty() && wxFileName::DirExists(folder)) return folder;
  return wxStandardPaths::Get().GetUserDir(wxStandardPaths::Dir_Music);
}

void download(app::AppContext& ctx, std::string const& url, std::filesystem::path const& path) {
  std::string const fileName = path.filename().string();
  ctx.announcer.announce("Saving\u2026", a11y::Priority::normal);
  ctx.executor.run(
      // The API client outlives the workers, as the uploader's transfers rely
      // on; the answer is dropped once it goes, with the context it speaks to.
      ctx.api.lifetime(),
      [api = &ctx.api, url, path] {
        // `url` and `path` are captured as copies, because the references passed to download may
        // be gone when the worker gets here.
        return downloadAudio(http::defaultClient(), [api] { return api->stopping(); }, url, path);
      },
      [&ctx, fileName](Result<Unit> saved) {
        if (!saved) {
          ctx.announcer.announce("Couldn't save the audio: " + saved.error().message, a11y::Priority::interrupt);
          return;
        }
        ctx.announcer.announce("Saved " + fileName, a11y::Priority::normal);
      });
}

void askWhereToSave(wxWindow* parent, app::AppContext& ctx, std::string const& name, std::string const& url) {
  std::string const extension = format::urlExtension(url);
  // The extension is taken from the address and added after the name is cleaned, so the cleaning
  // can't alter it.
  std::string const suggested = format::fileNameFrom(format::cleanDisplayText(name), "Talvoro audio") + extension;
  wxFileDialog dialog(parent, "Save audio", startFolder(), wxString::FromUTF8(suggested),
                      wxString::FromUTF8(audioFileFilter(extension)), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  if (dialog.ShowModal() != wxID_OK) return;
  // Stored before the transfer starts, so the folder is remembered even when the download fails.
  // Cancelling the dialog leaves the old one.
  if (wxConfigBase* config = wxConfigBase::Get(); config != nullptr) config->Write(kFolderKey, dialog.GetDirectory());
  download(ctx, url, std::filesystem::path(dialog.GetPath().utf8_string()));
}

}  // namespace

std::string audioFileFilter(std::string const& extension) {
  if (extension.empty()) return "All files (*.*)|*.*";
  // wxWidgets expects "description|pattern": ".ogg" gives "Audio (*.ogg)|*.ogg".
  return "Audio (*" + extension + ")|*" + extension;
}

namespace {

// The partial files being written by this program: a second save to the same
// file writes "<name>.<n>.part" instead of sharing the first one's.
class PartialFile {
 public:
  // Claims a name without touching the disk. For "a.ogg" it tries "a.ogg.part", then
  // "a.ogg.1.part" and so on, until insert reports a path that was not yet in the set.
  explicit PartialFile(std::filesystem::path const& target) {
    std::lock_guard lock(mutex());
    for (int n = 0;; ++n) {
      path = target;
      path += n == 0 ? std::string(".part") : std::string(".").append(std::to_string(n)).append(".part");
      if (inUse().insert(path).second) return;
    }
  }
  ~PartialFile() {
    std::lock_guard lock(mutex());
    inUse().erase(path);
  }
  PartialFile(PartialFile const&) = delete;
  PartialFile& operator=(PartialFile const&) = delete;

  // A new file in its place: whatever was there (a partial file left by an
  // earlier run, a link) is removed first, never written through.
  std::FILE* create() const {
    ::unlink(path.c_str());
    // O_EXCL makes the open fail if something appeared at the path after the unlink, instead of
    // writing into it. The umask narrows the 0666.
    int const fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "wb");
    // When fdopen fails the descriptor still belongs to this function; on success fclose closes it
    // along with the stream.
    if (file == nullptr) ::close(fd);
    return file;
  }

  std::filesystem::path path;

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::set<std::filesystem::path>& inUse() {
    static std::set<std::filesystem::path> paths;
    return paths;
  }
};

}  // namespace

Result<Unit> downloadAudio(http::Client& client, std::function<bool()> const& stopping, std::string const& url,
                           std::filesystem::path const& path) {
  // Declared first so that it is destroyed last: the name is released only after the partial file
  // has been renamed or removed.
  PartialFile const claim(path);
  std::filesystem::path const& partial = claim.path;
  std::FILE* file = claim.create();
  if (file == nullptr) return saveError("Can't write in that folder");
  bool writeFailed = false;
  http::Request request;
  request.url = url;
  request.connectTimeout = std::chrono::milliseconds(15000);
  request.lowSpeedBytes = 1;
  request.lowSpeedTime = std::chrono::seconds(30);
  // Returning false aborts the transfer. An empty `stopping` is tested first, because calling an
  // empty std::function throws.
  request.progress = [&stopping](http::Progress const&) { return !(stopping && stopping()); };
  request.onBody = [&](std::string_view chunk) {
    // A short write, as on a full disk, ends the transfer at once; the flag keeps the cause for
    // the choice of message below.
    if (std::fwrite(chunk.data(), 1, chunk.size(), file) != chunk.size()) writeFailed = true;
    return !writeFailed;
  };
  http::Response const response = client.perform(request);
  // Closing flushes what stdio still buffers, so a write error may show only here. It has to come
  // before the rename, or an incomplete file could be moved into place.
  if (std::fclose(file) != 0) writeFailed = true;

  std::optional<Error> failure;
  // Tested before the response, since a transfer aborted by a failed write can also look like a
  // lost connection.
  if (writeFailed) {
    failure = saveError("The file couldn't be written");
  } else if (!response.ok()) {
    failure = saveError("You're offline or the server can't be reached");
  } else if (response.status != 200) {
    failure = saveError("The server answered " + std::to_string(response.status), response.status);
  } else {
    std::error_code error;
    // The partial file lies in the target's own folder, so the rename replaces an existing file in
    // one step. Until then, and after any failure, the earlier file keeps its content.
    std::filesystem::rename(partial, path, error);
    if (error) failure = saveError("The file couldn't be written");
  }
  if (!failure) return Unit{};
  std::error_code ignored;
  // An error while removing is ignored so that the first failure is the one reported.
  std::filesystem::remove(partial, ignored);
  return std::move(*failure);
}

void saveAudio(wxWindow* parent, app::AppContext& ctx, CancelToken token, std::string const& name,
               sdk::Call<sdk::models::AudioUrlSuccessResponse> request) {
  ctx.api.call(
      std::move(request), std::move(token),
      [parent, alive = kit::lifetimeOf(parent), &ctx, name](Result<sdk::models::AudioUrlSuccessResponse> answer) {
        if (!answer) {
          ctx.announcer.announce("Couldn't save the audio: " + answer.error().message, a11y::Priority::interrupt);
          return;
        }
        // The failure above needs only the announcer and is spoken even when the parent is gone;
        // the file dialog needs the window itself.
        if (alive.cancelled()) return;
        askWhereToSave(parent, ctx, name, answer.value().data.signedUrl);
      });
}

}  // namespace talvoro::ui
