// Captures the default logger's lines while a test runs, as "[level] message" lines.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

namespace talvoro::testing {

// Swaps spdlog's default logger for one that writes to an in-memory sink, and puts the former
// logger back on destruction. Log calls through the default logger append formatted lines to the
// sink's string, and each query works on a fresh copy of it. Nested captures must end in reverse
// order, or the wrong logger is left as the default.
class CapturedLog {
 public:
  CapturedLog() : sink(std::make_shared<Sink>()), previous(spdlog::default_logger()) {
    sink->set_pattern("[%l] %v");
    auto logger = std::make_shared<spdlog::logger>("test", sink);
    logger->set_level(spdlog::level::trace);
    logger->flush_on(spdlog::level::trace);
    spdlog::set_default_logger(std::move(logger));
  }
  ~CapturedLog() { spdlog::set_default_logger(previous); }
  CapturedLog(CapturedLog const&) = delete;
  CapturedLog& operator=(CapturedLog const&) = delete;

  // Everything logged so far; safe while other threads log.
  std::string text() const { return sink->text(); }

  // Matches may overlap, since the search resumes one character on: "aa" counts twice in "aaa".
  int count(std::string const& piece) const {
    std::string const all = text();
    int n = 0;
    for (auto pos = all.find(piece); pos != std::string::npos; pos = all.find(piece, pos + 1)) ++n;
    return n;
  }

  bool contains(std::string const& piece) const { return text().find(piece) != std::string::npos; }

 private:
  class Sink : public spdlog::sinks::base_sink<std::mutex> {
   public:
    std::string text() {
      // base_sink holds this same mutex while it calls sink_it_, so the copy can't catch a
      // half-appended line.
      std::lock_guard guard(mutex_);
      return lines;
    }

   protected:
    void sink_it_(spdlog::details::log_msg const& msg) override {
      spdlog::memory_buf_t formatted;
      formatter_->format(msg, formatted);
      lines.append(formatted.data(), formatted.size());
    }
    void flush_() override {}

   private:
    std::string lines;
  };

  std::shared_ptr<Sink> sink;
  std::shared_ptr<spdlog::logger> previous;
};

}  // namespace talvoro::testing
