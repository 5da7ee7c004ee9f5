/*
 * Presents a random-access read callback to libzip as an archive, judges the whole entry list, and
 * only then lets anything be unpacked. open() builds the reader, gives libzip sourceCallback() as
 * its data source and runs scan(), so a caller receives a reader only when its entries passed.
 * scan() records the entries, their declared total and the bundle name; extractTo() works from
 * those records and reopens entries by index. The read position and the last source error are
 * members changed during libzip calls, with no lock around them, so calls on one reader must not
 * overlap.
 */
#include "brixupdate/src/package/PackageReader.h"

#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>
#include <set>


#include "brixupdate/src/core/Text.h"
#include "brixupdate/src/package/LinkResolver.h"
#include "brixupdate/src/package/ZipLibrary.h"
#include "brixupdate/src/platform/NativeFile.h"

namespace brixupdate {
namespace {

constexpr std::uint64_t kMaxLinkTarget = 1024;
constexpr std::uint64_t kEndRecordBytes = 22;
constexpr std::size_t kPiece = 64 * 1024;
// The top four bits of a Unix mode hold the file type: 0x81ED, a plain file with permissions 0755,
// gives 0x8000 under this mask.
constexpr std::uint32_t kTypeMask = 0xF000;
constexpr std::uint32_t kTypeLink = 0xA000;
constexpr std::uint32_t kTypeDirectory = 0x4000;
// Catches the type bits of pipes, devices and sockets but not those of a plain file: 0x8000 &
// 0x7000 is 0, while a socket's 0xC000 leaves 0x4000. A mode of 0, where none was stored, passes
// as well.
constexpr std::uint32_t kSpecialBits = 0x7000;
constexpr std::uint32_t kDosDirectory = 0x10;

Error unsafeEntry(std::string_view name, std::string_view problem) {
  return Error{ErrorCode::unsafePackage, "package entry \"" + std::string(name) + "\" " + std::string(problem)};
}

Error corrupt(std::string message) { return Error{ErrorCode::corruptPackage, std::move(message)}; }

// The zip library, once open() has found it.
ZipLibrary const& library() { return *zipLibrary(); }

// Closes a libzip file handle on every path.
struct ZipFile {
  zip_file_t* file = nullptr;
  ~ZipFile() {
    // The handle is still null when zip_fopen_index failed and the caller returns early.
    if (file) library().zip_fclose(file);
  }
};

}  // namespace

// Answers libzip's source commands from the reader passed as userdata. A failing command stores
// its code in sourceErrorCode and returns -1; libzip then asks for the details with
// ZIP_SOURCE_ERROR, so the code has to outlive the call that set it.
std::int64_t PackageReader::sourceCallback(void* userdata, void* data, std::uint64_t length, int command) {
  auto* self = static_cast<PackageReader*>(userdata);
  switch (static_cast<zip_source_cmd_t>(command)) {
    case ZIP_SOURCE_OPEN:
      self->position = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      // Clamping the position keeps the unsigned subtraction from wrapping. With a size of 100, a
      // position of 90 and a length of 64, 10 bytes are read; at the end n is 0, which libzip
      // takes as end of data.
      std::uint64_t const left = self->packageSize - std::min(self->position, self->packageSize);
      std::uint64_t const n = std::min(length, left);
      if (n == 0) return 0;
      if (!self->read(self->position, std::span(static_cast<std::uint8_t*>(data), static_cast<std::size_t>(n)))) {
        self->sourceErrorCode = ZIP_ER_READ;
        return -1;
      }
      // Moves only after a full read, so a failed one leaves the position where it was.
      self->position += n;
      return static_cast<std::int64_t>(n);
    }
    // Nothing to release: the reader owns the callback and the position, and outlives the source.
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
      return 0;
    case ZIP_SOURCE_STAT: {
      if (length < sizeof(zip_stat_t)) {
        self->sourceErrorCode = ZIP_ER_INVAL;
        return -1;
      }
      auto* st = static_cast<zip_stat_t*>(data);
      library().zip_stat_init(st);
      st->size = self->packageSize;
      st->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: {
      zip_error_t error;
      library().zip_error_init_with_code(&error, self->sourceErrorCode);
      std::int64_t const n = library().zip_error_to_data(&error, data, length);
      library().zip_error_fini(&error);
      return n;
    }
    case ZIP_SOURCE_SEEK: {
      zip_error_t error;
      library().zip_error_init(&error);
      // libzip decodes the seek request in data and works out the absolute offset from the current
      // position and the size; a negative result means the request was invalid.
      std::int64_t const target =
          library().zip_source_seek_compute_offset(self->position, self->packageSize, data, length, &error);
      library().zip_error_fini(&error);
      if (target < 0) {
        self->sourceErrorCode = ZIP_ER_SEEK;
        return -1;
      }
      self->position = static_cast<std::uint64_t>(target);
      return 0;
    }
    case ZIP_SOURCE_TELL:
      return static_cast<std::int64_t>(self->position);
    // This set covers the read, seek and tell commands and no writing, which is enough for an
    // archive opened with ZIP_RDONLY.
    case ZIP_SOURCE_SUPPORTS:
      return ZIP_SOURCE_SUPPORTS_SEEKABLE;
    default:
      self->sourceErrorCode = ZIP_ER_OPNOTSUPP;
      return -1;
  }
}

// The reader lives on the heap because libzip keeps its raw address as userdata for as long as the
// archive is open; returning the unique_ptr moves ownership but not the object.
Result<std::unique_ptr<PackageReader>> PackageReader::open(ReadCallback read, std::uint64_t size, Options options) {
  std::unique_ptr<PackageReader> reader(new PackageReader());
  reader->read = std::move(read);
  reader->packageSize = size;
  reader->options = options;
  // Has to come before the first library() call, which dereferences this pointer. Returning here
  // is fine for the destructor too, since the archive is still null.
  if (zipLibrary() == nullptr)
    return Error{ErrorCode::helperMissing,
                 std::string("the update package reader ") + kZipModuleFile + " is missing: " + zipLibraryFailure()};

  zip_error_t error;
  // Too short for the end record: libzip would open it as a new, empty
  // archive, but it is no zip archive at all.
  if (size < kEndRecordBytes) {
    library().zip_error_init_with_code(&error, ZIP_ER_NOZIP);
    // Copied before zip_error_fini, because the text belongs to the error object.
    std::string const text = library().zip_error_strerror(&error);
    library().zip_error_fini(&error);
    return corrupt("not a readable zip archive: " + text);
  }
  library().zip_error_init(&error);
  auto callback = [](void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) -> zip_int64_t {
    return sourceCallback(self, data, length, static_cast<int>(command));
  };
  zip_source_t* source = library().zip_source_function_create(callback, reader.get(), &error);
  if (source == nullptr) {
    std::string const text = library().zip_error_strerror(&error);
    library().zip_error_fini(&error);
    return corrupt("not a readable zip archive: " + text);
  }
  // No consistency check: repeated names must reach our own rule.
  reader->archive = library().zip_open_from_source(source, ZIP_RDONLY, &error);
  if (reader->archive == nullptr) {
    std::string const text = library().zip_error_strerror(&error);
    library().zip_error_fini(&error);
    // libzip takes over the source only when the open succeeds, so on failure it must be freed
    // here, while the reader that its callback uses still exists.
    library().zip_source_free(source);
    return corrupt("not a readable zip archive: " + text);
  }
  library().zip_error_fini(&error);
  // A broken rule destroys the reader on return, which also discards the archive.
  TRY(reader->scan());
  return reader;
}

// The body runs before the members are destroyed, so source commands that zip_discard triggers
// still find a live reader. The source made in open() goes with the archive.
PackageReader::~PackageReader() {
  if (archive != nullptr) library().zip_discard(archive);
}

// Works in passes: each entry on its own, then parents, then the bundle folder, then links. The
// later passes need the complete list, because an archive may name a child before its parent. The
// first broken rule ends the scan.
Result<Unit> PackageReader::scan() {
  zip_int64_t const count = library().zip_get_num_entries(archive, 0);
  if (count <= 0) return corrupt("the package is empty");
  auto const n = static_cast<std::uint64_t>(count);
  // Checked before the loop, so the entry count bounds the work and memory spent below.
  if (n > options.maxEntries) {
    return Error{ErrorCode::tooLarge, "the package has " + std::to_string(n) + " entries, more than the limit of " +
                                          std::to_string(options.maxEntries)};
  }
  std::set<std::string> keys;
  std::map<std::string, Kind> kinds;
  for (std::uint64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    library().zip_stat_init(&st);
    // The raw flag returns the name's bytes as stored, without character set conversion, so the
    // path check sees the stored name.
    if (library().zip_stat_index(archive, i, ZIP_FL_ENC_RAW, &st) != 0) {
      return corrupt("entry " + std::to_string(i) + " has a damaged header: " + library().zip_strerror(archive));
    }
    std::string const name = (st.valid & ZIP_STAT_NAME) && st.name ? st.name : "";
    auto checked = TRY(checkPackagePath(name));

    Entry entry;
    entry.path = std::move(checked);
    entry.index = static_cast<std::uint32_t>(i);
    entry.size = st.size;
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
      return unsafeEntry(name, "is encrypted");
    }
    if ((st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE) {
      return unsafeEntry(name, "uses compression method " + std::to_string(st.comp_method) +
                              " (only stored and deflate are allowed)");
    }
    constexpr zip_uint64_t kNeeded = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD;
    // The size and compression rules below read these fields, which mean something only when
    // libzip marks them valid.
    if ((st.valid & kNeeded) != kNeeded) return unsafeEntry(name, "uses zip features this reader doesn't support");

    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    // Without attributes the mode becomes 0, and the kind then depends on the path alone: a
    // directory if it is written as one, otherwise a file.
    if (library().zip_file_get_external_attributes(archive, i, 0, &system, &attributes) != 0) attributes = 0;
    // The high half holds the Unix mode and the low half the DOS flags: 0x81ED0000 gives 0x81ED, a
    // plain file with 0755.
    entry.mode = attributes >> 16;
    std::uint32_t const type = entry.mode & kTypeMask;

    if (type == kTypeLink) {
      entry.kind = Kind::link;
      if (!options.allowLinks) return unsafeEntry(name, "is a symbolic link");
      if (entry.path.directory()) return unsafeEntry(name, "is a symbolic link named like a directory");
      if (st.size > kMaxLinkTarget) return unsafeEntry(name, "is a symbolic link with a target longer than 1024 bytes");
      // Read during the scan because the link check at the end needs the target of every link.
      entry.target = TRY(readSmall(entry.index, kMaxLinkTarget));
    } else if (type == kTypeDirectory || (attributes & kDosDirectory) != 0 || entry.path.directory()) {
      entry.kind = Kind::directory;
      if (st.size != 0 || st.comp_size != 0) return unsafeEntry(name, "is a directory with data");
    } else {
      entry.kind = Kind::file;
      if ((entry.mode & kSpecialBits) != 0) return unsafeEntry(name, "is a device, pipe or socket");
      if (st.size != 0 && st.comp_size == 0) {
        return corrupt("package entry \"" + name + "\" declares data but stores none");
      }
      // The first comparison also keeps the sum from wrapping on a huge declared size. With a
      // limit of 100 and 60 already counted, an entry of 50 makes 110 and is refused, while one of
      // 40 just fits.
      if (st.size > options.maxExpandedBytes || expanded + st.size > options.maxExpandedBytes) {
        return Error{ErrorCode::tooLarge,
                     "the package expands to more than " + std::to_string(options.maxExpandedBytes) + " bytes"};
      }
      expanded += st.size;
    }
    std::string key = foldCase(entry.path.text());
    // On a file system that ignores case, "Lib/a" and "lib/A" would be one file, so the second is
    // refused here. The key is copied into the set because the next line moves it into the map.
    if (!keys.insert(key).second) return unsafeEntry(name, "appears twice (ignoring case)");
    kinds.emplace(std::move(key), entry.kind);
    entryList.push_back(std::move(entry));
  }

  // For "a/b/c" this looks up "a" and "a/b". A parent with no entry of its own is allowed, since
  // extraction creates missing folders; one listed as a file is refused.
  for (auto const& entry : entryList) {
    auto const& parts = entry.path.components();
    std::string prefix;
    for (std::size_t k = 0; k + 1 < parts.size(); ++k) {
      if (k > 0) prefix += '/';
      prefix += parts[k];
      auto const found = kinds.find(foldCase(prefix));
      if (found != kinds.end() && found->second == Kind::file) {
        return unsafeEntry(entry.path.text(), "lies inside a file");
      }
    }
  }

  if (options.bundle) {
    std::set<std::string> tops;
    // Compared with case, unlike the duplicate check: "X.app" and "x.app" count as two top-level
    // folders.
    for (auto const& entry : entryList) tops.insert(entry.path.components().front());
    if (tops.size() != 1) {
      return Error{ErrorCode::unsafePackage, "a bundle package must hold exactly one top-level folder, not " +
                                                 std::to_string(tops.size()) + " entries"};
    }
    bundle = *tops.begin();
    // Five characters is the shortest name with something before the suffix: "X.app" passes and
    // ".app" doesn't. Folding the case lets "X.APP" through.
    if (bundle.size() < 5 || !foldCase(bundle).ends_with(".app")) {
      return Error{ErrorCode::unsafePackage,
                   "a bundle package's top-level folder must be named Something.app, not \"" + bundle + "\""};
    }
    for (auto const& entry : entryList) {
      // The top folder needs no entry of its own, but if it has one, that entry must not be a file
      // or a link.
      if (entry.path.components().size() == 1 && entry.kind != Kind::directory) {
        return Error{ErrorCode::unsafePackage, "the bundle \"" + bundle + "\" is not a folder"};
      }
    }
  }

  LinkResolver links;
  bool anyLink = false;
  for (auto const& entry : entryList) {
    if (entry.kind == Kind::link) {
      links.addLink(entry.path.text(), entry.target);
      anyLink = true;
    } else {
      // Files and directories are registered as well, so the check starts from the full list of
      // package paths.
      links.addEntry(entry.path.text());
    }
  }
  if (anyLink) {
    auto checked = links.check(options.stop);
    if (!checked) return checked;
  }
  return Unit{};
}

// Counts the bytes that really come out rather than relying on the declared size, and tests the
// limit before appending: at a limit of 1024, 1000 bytes held and 30 more are refused, but exactly
// 1024 pass. An empty entry gives an empty string.
Result<std::string> PackageReader::readSmall(std::uint32_t index, std::uint64_t limit) {
  ZipFile f;
  f.file = library().zip_fopen_index(archive, index, 0);
  if (f.file == nullptr) return corrupt(std::string("can't read link target: ") + library().zip_strerror(archive));
  std::string out;
  std::array<char, 4096> buffer{};
  while (true) {
    zip_int64_t const got = library().zip_fread(f.file, buffer.data(), buffer.size());
    if (got < 0) return corrupt(std::string("can't read link target: ") + library().zip_file_strerror(f.file));
    if (got == 0) return out;
    if (out.size() + static_cast<std::uint64_t>(got) > limit) {
      return corrupt(std::string("can't read link target: ") + library().zip_file_strerror(f.file));
    }
    out.append(buffer.data(), static_cast<std::size_t>(got));
  }
}

// Makes two passes over the scanned list. The first failure returns at once and leaves what was
// already unpacked in place, so cleaning up the destination is the caller's task.
Result<Unit> PackageReader::extractTo(std::filesystem::path const& destination, ProgressCallback const& progress,
                                      std::stop_token stop) {
  // Shared by all files, so the size limit and the progress cover the whole package.
  std::uint64_t written = 0;
  for (auto const& entry : entryList) {
    std::filesystem::path const target = entry.path.under(destination);
    if (entry.kind == Kind::link) continue;
    if (entry.kind == Kind::directory) {
      auto made = makeDirectories(target);
      if (!made) return made;
      continue;
    }
    auto done = extractFile(entry, target, written, progress, stop);
    if (!done) return done;
  }
  // Links last, so nothing of the package is ever written through one.
  for (auto const& entry : entryList) {
    if (entry.kind != Kind::link) continue;
    std::filesystem::path const target = entry.path.under(destination);
    // A link's folder may have no entry of its own, and no file may have created it yet.
    auto made = makeDirectories(target.parent_path());
    if (!made) return made;
    if (::symlink(entry.target.c_str(), target.c_str()) != 0) {
      return Error{ErrorCode::io, "can't create link " + toUtf8(target)};
    }
  }
  return Unit{};
}

// Streams one entry into a new file and adds its bytes to `written`. Succeeds only if the entry
// yields exactly its declared size; a failure midway leaves the partial file behind.
Result<Unit> PackageReader::extractFile(Entry const& entry, std::filesystem::path const& target,
                                        std::uint64_t& written, ProgressCallback const& progress,
                                        std::stop_token const& stop) {
  std::string const text = entry.path.text();
  if (stop.stop_requested()) return Error{ErrorCode::cancelled, "cancelled"};
  auto made = makeDirectories(target.parent_path());
  if (!made) return made;
  // Only the question of whether anybody may execute survives from the stored mode: 0700 becomes
  // 0755, 0666 becomes 0644, and set-user-ID bits are dropped.
  std::uint32_t const permissions = (entry.mode & 0111) != 0 ? 0755 : 0644;
  auto opened = NativeFile::open(target, NativeFile::Mode::createNew, permissions);
  if (!opened) {
    Error error = std::move(opened).error();
    // An io failure is reported as a name collision with its message kept; other codes pass
    // through unchanged.
    if (error.code != ErrorCode::io) return error;
    return unsafeEntry(text, "collides with another entry: " + error.message);
  }
  NativeFile file = std::move(opened).value();

  ZipFile source;
  source.file = library().zip_fopen_index(archive, entry.index, 0);
  if (source.file == nullptr) {
    return corrupt("package entry \"" + text + "\" is damaged: " + library().zip_strerror(archive));
  }
  std::vector<std::uint8_t> buffer(kPiece);
  std::uint64_t fileBytes = 0;
  while (true) {
    zip_int64_t const got = library().zip_fread(source.file, buffer.data(), buffer.size());
    if (got < 0) return corrupt("package entry \"" + text + "\" is damaged: " + library().zip_file_strerror(source.file));
    if (got == 0) break;
    auto const n = static_cast<std::uint64_t>(got);
    if (stop.stop_requested()) return Error{ErrorCode::cancelled, "cancelled"};
    // Tested before writing, so excess bytes never reach the disk. With a declared size of 100000,
    // pieces of 65536 and 34464 fit exactly, and one more byte is refused.
    if (fileBytes + n > entry.size || written + n > options.maxExpandedBytes) {
      return Error{ErrorCode::tooLarge, "a package entry inflates past its declared size"};
    }
    auto wrote = file.write(std::span<std::uint8_t const>(buffer.data(), static_cast<std::size_t>(n)));
    if (!wrote) return wrote;
    fileBytes += n;
    written += n;
    // The total is the sum of declared sizes; as each file must match its own, `written` ends
    // equal to it.
    if (progress) progress(written, expanded);
  }
  file.close();
  if (fileBytes < entry.size) return corrupt("package entry \"" + text + "\" is shorter than declared");
  return Unit{};
}

}  // namespace brixupdate
