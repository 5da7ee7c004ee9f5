// Preparing: unpack a verified package into a new attempt of the workspace
// and write its journal in the state `staged`.
#include <exception>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "brixupdate/src/client/Updater.h"
#include "brixupdate/src/client/UpdaterState.h"
#include "brixupdate/src/install/Swap.h"
#include "brixupdate/src/core/Encoding.h"
#include "brixupdate/src/core/Ids.h"
#include "brixupdate/src/core/Text.h"
#include "brixupdate/src/install/FileLock.h"
#include "brixupdate/src/package/PackageReader.h"

namespace brixupdate {

namespace {

constexpr std::uint64_t kSpaceMargin = 67108864;  // 64 MiB on top of the unpacked size
constexpr char const* kInstallName = "brixupdate.json";

std::string workingFolder() {
  std::error_code ec;
  auto const cwd = std::filesystem::current_path(ec);
  return ec ? std::string() : toUtf8(cwd);
}

// The JSON writers refuse text that isn't UTF-8; that becomes an error here.
template <typename Record>
Result<std::string> jsonOf(Record const& record) {
  try {
    return toJson(record);
  } catch (std::exception const& e) {
    return Error{ErrorCode::invalidArgument, std::string("can't write the update record: ") + e.what()};
  }
}

}  // namespace

std::string Updater::Impl::fromTarget(std::filesystem::path const& path) const {
  if (workspace.layout == Layout::bundle) return toGenericUtf8(pathFromUtf8(workspace.bundle) / path);
  return toGenericUtf8(path);
}

ElevationRequest Updater::Impl::requestFor(std::string const& id) const {
  ElevationRequest request;
  request.id = id;
  request.repair = false;
  request.install = options.installDir;
  request.userWorkspace = user.root();
  request.executable = fromTarget(executable);
  request.relaunchArgs = options.relaunchArgs;
  request.relaunchCwd = workingFolder();
  request.exitMs = options.exitMs;
  request.confirmMs = options.confirmMs;
  return request;
}

Result<InstallConfig> Updater::Impl::installConfig() {
  auto text = files->readFile(workspace.target / kInstallName, 65536);
  if (!text) {
    return Error{ErrorCode::notWritable, toUtf8(workspace.target) + " needs an administrator to change, and it has no " +
                                             kInstallName + ", which elevated updates need"};
  }
  auto parsed = parseInstallConfig(text.value());
  if (!parsed) return Error{ErrorCode::notWritable, parsed.error().message};
  auto config = std::move(parsed).value();
  auto const described = Version::parse(config.version);
  if (config.app != options.appId || !described || !current || !(*described == *current)) {
    return Error{ErrorCode::notWritable, std::string(kInstallName) + " describes " + config.app + " " +
                                             config.version + ", not " + options.appId + " " +
                                             options.currentVersion};
  }
  auto const expected = fromTarget(executable);
  if (config.executable != expected) {
    return Error{ErrorCode::notWritable,
                 std::string(kInstallName) + " names the executable " + config.executable + ", not " + expected};
  }
  return config;
}

Result<PreparedUpdate> Updater::prepare(DownloadedUpdate const& downloaded, ProgressFn const& progress,
                                        std::stop_token stop) {
  auto& s = *impl;
  auto const& o = s.options;
  auto const& update = downloaded.update;
  if (s.problem) return *s.problem;
  TRY(s.verifyUpdate(update));
  if (auto writable = checkWritable(); !writable && writable.error().code != ErrorCode::needsElevation) {
    return std::move(writable).error();
  }
  auto elevated = TRY(s.elevation());

  if (elevated) {
    TRY(s.installConfig());
    auto opened = TRY(openVerifiedPackage(downloaded.file, update, progress, stop));
    opened.close();
    auto const id = randomId();
    auto request = s.requestFor(id);
    request.update = update;
    request.package = downloaded.file;
    auto text = TRY(jsonOf(request));
    TRY(s.files->writeFile(s.user.request(id), text));
    s.log("prepared " + update.version + " for the elevated helper as attempt " + id);
    return PreparedUpdate{id, o.currentVersion, update.version, true};
  }

  TRY(s.files->createDirectories(s.workspace.folder));
  auto lock = TRY(FileLock::acquire(s.workspace.lock(), s.lockTimeout));

  if (s.files->exists(s.workspace.journal())) {
    auto earlier = s.loadJournal();
    if (!earlier) {
      s.archiveJournal("damaged");
    } else {
      switch (earlier.value().state) {
        case JournalState::staged:
        case JournalState::confirmed:
        case JournalState::rolledBack:
          s.retire(earlier.value().id);
          s.archiveJournal(earlier.value().id);
          break;
        case JournalState::swapping:
        case JournalState::swapped:
        case JournalState::rollingBack:
          return Error{ErrorCode::busy, "a previous update hasn't finished; restart the app to complete it"};
      }
    }
  }

  NativeFile file = TRY(openVerifiedPackage(downloaded.file, update, progress, stop));

  PackageReader::Options readerOptions;
  readerOptions.maxExpandedBytes = o.maxExpandedBytes;
  readerOptions.maxEntries = o.maxEntries;
  readerOptions.allowLinks = o.layout == Layout::bundle && o.allowLinks;
  readerOptions.bundle = o.layout == Layout::bundle;
  readerOptions.stop = stop;
  auto reader = TRY(PackageReader::open(
      [&file](std::uint64_t offset, std::span<std::uint8_t> out) { return file.readAt(offset, out).ok(); },
      update.size, readerOptions));
  auto& package = *reader;

  // An install folder that other programs share is refused before
  // anything is staged: a swap would carry their files away.
  if (o.layout == Layout::folder) {
    auto installed = TRY(s.files->list(s.workspace.target));
    std::vector<std::string> shipped;
    for (auto const& entry : package.entries()) shipped.push_back(entry.path.components().front());
    auto const foreign = foreignEntries(installed, shipped, s.preserve, s.fromTarget(s.executable));
    if (!foreign.empty()) return foreignEntriesError(foreign);
  }

  std::uint64_t const expanded = package.expandedBytes();
  if (s.availableSpace) {
    if (auto const available = s.availableSpace(s.workspace.folder);
        available && (*available < kSpaceMargin || *available - kSpaceMargin < expanded)) {
      return Error{ErrorCode::diskFull, "not enough free space to unpack the update (" +
                                            std::to_string(expanded / 1048576) + " MB needed)"};
    }
  }

  auto const id = randomId();
  auto const attempt = s.workspace.attempt(id);
  auto const staged = s.workspace.stage(id);
  auto const failWith = [&](Error error) -> Result<PreparedUpdate> {
    (void)s.files->removeAll(attempt);
    return error;
  };
  if (auto made = s.files->createDirectories(staged); !made) return failWith(std::move(made).error());

  auto extracted = package.extractTo(
      staged,
      [&progress](std::uint64_t done, std::uint64_t total) {
        if (progress) progress(Progress{Progress::Stage::extract, done, total});
      },
      stop);
  if (!extracted) return failWith(std::move(extracted).error());
  file.close();

  if (o.layout == Layout::bundle && package.bundleName() != s.workspace.bundle) {
    if (auto moved = s.files->move(staged / pathFromUtf8(package.bundleName()),
                                   staged / pathFromUtf8(s.workspace.bundle));
        !moved) {
      return failWith(std::move(moved).error());
    }
  }

  auto const executable = s.fromTarget(s.executable);
  auto const inStage = s.workspace.resolve(Root::stage, id, executable);
  if (!inStage || !s.files->exists(inStage.value())) {
    return failWith(Error{ErrorCode::notFound, "the update has no " + executable});
  }

  Journal journal;
  journal.id = id;
  journal.app = o.appId;
  journal.from = o.currentVersion;
  journal.to = update.version;
  journal.state = JournalState::staged;
  journal.layout = o.layout;
  journal.executable = executable;
  journal.package = toHex(ByteView(update.sha256.data(), update.sha256.size()));
  journal.preserve = s.preserve;
  journal.relaunchArgs = o.relaunchArgs;
  journal.relaunchCwd = workingFolder();
  journal.exitMs = o.exitMs;
  journal.confirmMs = o.confirmMs;
  journal.retry = RetryPolicy{o.retryAttempts, o.retryDelayMs, o.retryMaxDelayMs};
  auto text = jsonOf(journal);
  if (!text) return failWith(std::move(text).error());
  if (auto written = s.files->writeFile(s.workspace.journal(), text.value()); !written) {
    return failWith(std::move(written).error());
  }

  s.log("staged " + update.version + " as attempt " + id);
  return PreparedUpdate{id, o.currentVersion, update.version, false};
}

}  // namespace brixupdate
