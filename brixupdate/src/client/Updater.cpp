#include "brixupdate/src/client/Updater.h"

#include <system_error>
#include <utility>

#include "brixupdate/src/client/UpdaterState.h"
#include "brixupdate/src/core/Manifest.h"
#include "brixupdate/src/core/Text.h"

namespace brixupdate {

namespace {

std::filesystem::path withoutTrailingSeparator(std::filesystem::path path) {
  if (!path.has_filename() && path.has_parent_path() && path.has_relative_path()) path = path.parent_path();
  return path;
}

std::optional<std::uint64_t> spaceOf(std::filesystem::path const& folder) {
  std::error_code ec;
  auto const info = std::filesystem::space(folder, ec);
  if (ec || info.available == static_cast<std::uintmax_t>(-1)) return std::nullopt;
  return static_cast<std::uint64_t>(info.available);
}

}  // namespace

std::shared_ptr<HttpClient> makeDefaultHttpClient(std::string_view) { return nullptr; }

Layout defaultLayout() { return Layout::folder; }

std::vector<std::string> defaultPlatforms() { return {"linux-x64"}; }

std::filesystem::path findInstallDir(std::filesystem::path const& executable, Layout layout) {
  auto candidate = executable.parent_path();
  if (layout == Layout::folder) {
    // <prefix>/bin/<program>: the installation is <prefix>.
    if (candidate.filename() == "bin" && candidate.parent_path().has_relative_path()) {
      return candidate.parent_path();
    }
    return candidate;
  }
  while (!candidate.empty() && candidate.has_relative_path()) {
    if (foldCase(toUtf8(candidate.filename())).ends_with(".app")) return candidate;
    candidate = candidate.parent_path();
  }
  return {};
}

Updater::Impl::Impl(UpdaterOptions given, std::filesystem::path const& runningExecutable)
    : options(std::move(given)), availableSpace(spaceOf) {
  auto const fail = [this](std::string message) {
    if (!problem) problem = Error{ErrorCode::invalidArgument, std::move(message)};
  };

  if (!isValidId(options.appId)) {
    fail("appId \"" + options.appId + "\" is not [a-z0-9][a-z0-9._-]{0,63}");
  }

  current = Version::parse(options.currentVersion);
  if (!current) fail("currentVersion \"" + options.currentVersion + "\" is not a valid version");

  for (auto const& text : options.publicKeys) {
    if (auto key = parsePublicKey(text)) {
      keys.push_back(*key);
    } else {
      fail("public key \"" + text + "\" is not 32 bytes of base64");
    }
  }
  if (keys.empty()) fail("no public keys: the updater can't verify anything");

  if (!options.http) options.http = makeDefaultHttpClient("brixupdate");

  if (options.installDir.empty()) {
    options.installDir = findInstallDir(runningExecutable, options.layout);
    if (options.installDir.empty()) {
      fail("the install folder couldn't be found from " + toUtf8(runningExecutable));
    }
  }
  if (!options.installDir.empty()) {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(options.installDir, ec);
    if (ec) absolute = options.installDir;
    options.installDir = withoutTrailingSeparator(absolute.lexically_normal());
  }

  if (!options.executable.empty()) {
    executable = withoutTrailingSeparator(options.executable.lexically_normal());
  } else if (!options.installDir.empty()) {
    executable = runningExecutable.lexically_normal().lexically_relative(options.installDir);
  }
  if (executable.empty() || executable.has_root_directory() || executable.has_root_name() ||
      toGenericUtf8(executable).starts_with("..")) {
    fail("the executable must be inside the install folder");
  }

  if (!options.helper.empty()) {
    helper = options.helper;
  } else if (options.layout == Layout::bundle) {
    helper = std::filesystem::path("Contents/MacOS") / "brixupdate-apply";
  } else {
    // The installer lives beside the program (bin/brixupdate-apply).
    helper = executable.parent_path() / "brixupdate-apply";
  }

  workspace = Workspace::forInstall(options.installDir, options.layout);

  user = options.userWorkspace.empty() ? UserWorkspace::forInstall(options.appId, options.installDir)
                                       : UserWorkspace::at(options.userWorkspace);

  if (options.layout == Layout::bundle && !options.preserve.empty()) {
    fail("preserve is for the folder layout: a macOS bundle must not hold user data");
  }
  for (auto const& listed : options.preserve) {
    auto const text = toGenericUtf8(withoutTrailingSeparator(listed.lexically_normal()));
    if (!workspace.resolve(Root::target, "", text).ok() || listed.has_root_directory() || listed.has_root_name()) {
      fail("preserve path \"" + toUtf8(listed) + "\" must be relative and inside the install folder");
    }
    preserve.push_back(text);
  }
}

void Updater::Impl::log(std::string_view text) const {
  if (options.log) options.log(text);
}

Updater::Updater(UpdaterOptions options)
    : impl(std::make_unique<Impl>(std::move(options), currentExecutable())) {}

Updater::~Updater() = default;

std::filesystem::path const& Updater::installDir() const { return impl->options.installDir; }

Result<Unit> Updater::checkWritable() {
  if (toGenericUtf8(impl->workspace.installDir()).find("/AppTranslocation/") != std::string::npos) {
    return Error{ErrorCode::notWritable,
                 "the app is running from a translocated copy; move it to the Applications folder to enable "
                 "updates"};
  }
  auto probed = impl->files->probeWritable(impl->workspace.target);
  if (!probed) {
    return Error{ErrorCode::notWritable,
                 probed.error().message +
                     ". Ask an administrator to install the update, or move the app to your own Applications folder"};
  }
  return Unit{};
}

}  // namespace brixupdate
