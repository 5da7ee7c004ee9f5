/*
 * Sets up the process-wide logger and reads back the end of what it wrote. init() remembers the
 * folder and name that recent() needs to find the files, and tail() joins their last bytes into
 * one text. Those two values have no lock, so init() must be done before another thread calls
 * recent().
 */
#include "app/core/log.h"

#include <chrono>
#include <fstream>
#include <memory>
#include <system_error>

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

namespace talvoro::log {
namespace {

constexpr std::size_t maxFileSize = 5 * 1024 * 1024;
constexpr std::size_t olderFiles = 3;

std::filesystem::path logDirectory;
std::string logName;

}  // namespace

void init(std::filesystem::path const& folder, std::string const& name) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  bool const haveFolder = !ec && std::filesystem::is_directory(folder, ec);

  std::vector<spdlog::sink_ptr> sinks;
  if (haveFolder) {
    try {
      auto const file = (folder / (name + ".log")).u8string();
      sinks.push_back(std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
          std::string(file.begin(), file.end()), maxFileSize, olderFiles, false));
      // Set only after the file sink was built, so without a log file the folder stays empty and
      // recent() returns nothing.
      logDirectory = folder;
      logName = name;
    } catch (spdlog::spdlog_ex const&) {
      // The file cannot be opened: standard error only.
    }
  }
  sinks.push_back(std::make_shared<spdlog::sinks::stderr_color_sink_mt>(spdlog::color_mode::automatic));

  auto logger = std::make_shared<spdlog::logger>(name, sinks.begin(), sinks.end());
  logger->set_pattern("%Y-%m-%d %H:%M:%S.%e [%l] %v", spdlog::pattern_time_type::local);
  logger->set_level(spdlog::level::info);
  // Warnings and worse reach the file at once; lesser lines may wait for the two-second flush
  // below.
  logger->flush_on(spdlog::level::warn);
  spdlog::set_default_logger(std::move(logger));
  spdlog::flush_every(std::chrono::seconds(2));
}

std::string recent(std::size_t maxBytes) {
  if (logDirectory.empty()) return {};
  // Lines still buffered would otherwise be missing from the files read next.
  spdlog::default_logger()->flush();
  return tail({logDirectory / (logName + ".log"), logDirectory / (logName + ".1.log")}, maxBytes);
}

// Expects the newest file first: each further file is older and goes in front of the text so far.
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
    std::size_t const room = maxBytes - result.size();
    std::string chunk;
    if (size <= room) {
      chunk.resize(size);
      in.seekg(0);
      in.read(chunk.data(), static_cast<std::streamsize>(size));
      chunk.resize(static_cast<std::size_t>(in.gcount()));
      startsInsideLine = false;
    } else {
      // One byte more than fits is read, to see whether the cut falls between lines. For
      // "ab\ncd\n" and room for 3, the read starts at the first line feed, so "cd\n" is a whole
      // line and stays.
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
  if (startsInsideLine) {
    auto const lf = result.find('\n');
    // Without a line feed the text is just a piece of one line, and nothing is returned.
    result = lf == std::string::npos ? std::string() : result.substr(lf + 1);
  }
  return result;
}

}  // namespace talvoro::log
