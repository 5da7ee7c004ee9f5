/*
 * init builds the default logger from a file sink and a standard error sink, both writing through
 * the escaping formatter, and remembers the file's place once it has opened. recent flushes that
 * logger and has tail read the files back, newest first, putting each older piece in front. The
 * remembered folder and name are plain globals without a lock, so init has to finish before
 * another thread calls recent.
 */
#include "base/log.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <system_error>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "base/untrusted_text.h"
#include "base/user_folders.h"

namespace talvoro::log {
namespace {

// With the current file and three older ones, the log takes about 20 MiB at most.
constexpr std::size_t maxFileSize = 5 * 1024 * 1024;
constexpr std::size_t olderFiles = 3;

std::filesystem::path logDirectory;
std::string logName;

// The line pattern with every message escaped first (escapeForLog): a text
// from outside that holds a line end or a control character cannot end its
// line, forge the next one or turn the text around for whoever reads the log.
class EscapingFormatter : public spdlog::formatter {
 public:
  EscapingFormatter()
      : lines(std::make_unique<spdlog::pattern_formatter>("%Y-%m-%d %H:%M:%S.%e [%l] %v",
                                                          spdlog::pattern_time_type::local)) {}

  void format(spdlog::details::log_msg const& msg, spdlog::memory_buf_t& dest) override {
    std::string_view const text(msg.payload.data(), msg.payload.size());
    std::string const escaped = escapeForLog(text);
    // Most text needs no escaping and goes on without a copy of the message.
    if (escaped == text) return lines->format(msg, dest);
    spdlog::details::log_msg copy = msg;
    // The payload is only a view into `escaped`, which has to live until the formatting below is
    // done.
    copy.payload = spdlog::string_view_t(escaped.data(), escaped.size());
    lines->format(copy, dest);
    // The formatter notes the colour range on the message it was given; the sink reads it from
    // `msg`, so it is carried back.
    msg.color_range_start = copy.color_range_start;
    msg.color_range_end = copy.color_range_end;
  }

  // Each sink gets a formatter of its own, since a pattern formatter keeps state between lines.
  std::unique_ptr<spdlog::formatter> clone() const override { return std::make_unique<EscapingFormatter>(); }

 private:
  std::unique_ptr<spdlog::formatter> lines;
};

}  // namespace

void init(std::filesystem::path const& folder, std::string const& name) {
  // The log may hold what the user did and saw: only the user reads it.
  bool const haveFolder = makePrivateFolder(folder);

  std::vector<spdlog::sink_ptr> sinks;
  if (haveFolder) {
    try {
      // Rotation only renames these files, so the handler below, which runs when the current file
      // is opened, does not reach them.
      for (std::size_t older = 1; older <= olderFiles; ++older)
        keepFilePrivate(folder / (name + "." + std::to_string(older) + ".log"));
      spdlog::file_event_handlers privateFiles;
      privateFiles.after_open = [](spdlog::filename_t const&, std::FILE* file) { ::fchmod(::fileno(file), 0600); };
      auto const file = (folder / (name + ".log")).u8string();
      sinks.push_back(std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
          std::string(file.begin(), file.end()), maxFileSize, olderFiles, false, privateFiles));
      // Set only after the sink was made: when its constructor throws, the folder stays empty and
      // recent returns nothing.
      logDirectory = folder;
      logName = name;
    } catch (spdlog::spdlog_ex const&) {
      // The file cannot be opened: standard error only.
    }
  }
  sinks.push_back(std::make_shared<spdlog::sinks::stderr_color_sink_mt>(spdlog::color_mode::automatic));

  auto logger = std::make_shared<spdlog::logger>(name, sinks.begin(), sinks.end());
  logger->set_formatter(std::make_unique<EscapingFormatter>());
  logger->set_level(spdlog::level::info);
  logger->flush_on(spdlog::level::warn);
  spdlog::set_default_logger(std::move(logger));
  spdlog::flush_every(std::chrono::seconds(2));
}

std::string recent(std::size_t maxBytes) {
  if (logDirectory.empty()) return {};
  spdlog::default_logger()->flush();
  return tail({logDirectory / (logName + ".log"), logDirectory / (logName + ".1.log")}, maxBytes);
}

std::string tail(std::vector<std::filesystem::path> const& files, std::size_t maxBytes) {
  std::string result;
  bool startsInsideLine = false;
  for (auto const& file : files) {
    if (result.size() >= maxBytes) break;
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) continue;
    auto const end = in.tellg();
    if (end < 0) continue;
    auto const size = static_cast<std::size_t>(end);
    // Not negative, as the loop stops once the result has reached `maxBytes`.
    std::size_t const room = maxBytes - result.size();
    std::string chunk;
    if (size <= room) {
      chunk.resize(size);
      in.seekg(0);
      in.read(chunk.data(), static_cast<std::streamsize>(size));
      chunk.resize(static_cast<std::size_t>(in.gcount()));
      startsInsideLine = false;
    } else {
      // One byte more than fits is read, to see whether the window begins a line. For "ab\ncd\n"
      // and room 3, the extra byte is a line end and "cd\n" is kept whole; with room 4 it is 'b',
      // so the window "\ncd\n" starts inside a line and is cut to "cd\n" at the end.
      chunk.resize(room + 1);
      in.seekg(static_cast<std::streamoff>(size - room - 1));
      in.read(chunk.data(), static_cast<std::streamsize>(room + 1));
      chunk.resize(static_cast<std::size_t>(in.gcount()));
      if (chunk.empty()) {
        startsInsideLine = false;
      } else {
        startsInsideLine = chunk.front() != '\n';
        chunk.erase(0, 1);
      }
    }
    result.insert(0, chunk);
  }
  // The flag describes the oldest piece read, which is now at the front. If no line end follows,
  // the window lies within a single line and the result is empty.
  if (startsInsideLine) {
    auto const lf = result.find('\n');
    result = lf == std::string::npos ? std::string() : result.substr(lf + 1);
  }
  return result;
}

}  // namespace talvoro::log
