// Verifying a downloaded package (size and SHA-256 read through the package
// file) beside `openssl dgst -sha256` on the same file. The file is made at
// start: TALVORO_BENCH_PACKAGE_MB megabytes (1024 unless set) in
// TALVORO_BENCH_DIR (the system's temporary folder unless set), removed at
// the end. Compare the two bytes_per_second figures.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "base/random.h"
#include "base/sha256.h"
#include "brixupdate/src/package/Verify.h"

namespace {

namespace fs = std::filesystem;

// Times an in-process package check against an external hasher on one shared file. Both benchmarks
// get that file from package(), which writes it on the first call, before either timed loop
// begins, and keeps it until the program exits. The size and digest are gathered while the blocks
// are written, so the check has its expected values without reading the file back.
struct Package {
  fs::path path;
  std::uint64_t size = 0;
  talvoro::Digest digest{};

  Package() {
    char const* dir = std::getenv("TALVORO_BENCH_DIR");
    char const* megabytes = std::getenv("TALVORO_BENCH_PACKAGE_MB");
    path = (dir ? fs::path(dir) : fs::temp_directory_path()) / "talvoro-verify-bench.zip";
    // Text that does not begin with a number parses as 0 and gives an empty file; 1024 gives 1024
    // × 1,048,576 = 1,073,741,824 bytes.
    std::uint64_t const count = megabytes ? std::strtoull(megabytes, nullptr, 10) : 1024;
    talvoro::Bytes block = talvoro::randomBytes(std::size_t{1} << 20);
    talvoro::Sha256 hash;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (std::uint64_t i = 0; i < count; ++i) {
      block[i % block.size()] ^= static_cast<std::uint8_t>(i);  // no two blocks alike
      out.write(reinterpret_cast<char const*>(block.data()), static_cast<std::streamsize>(block.size()));
      hash.update(block);
    }
    // Closing first flushes what is still buffered, so the test below also catches a disk that
    // fills at the very end.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
    size = count * block.size();
    digest = hash.finish();
  }
  ~Package() {
    std::error_code ignored;
    fs::remove(path, ignored);
  }
};

Package& package() {
  static Package made;
  return made;
}

void BM_VerifyPackage(benchmark::State& state) {
  auto const& p = package();
  brixupdate::AvailableUpdate update;
  update.size = p.size;
  update.sha256 = p.digest;
  for (auto _ : state) {
    auto opened = brixupdate::openVerifiedPackage(p.path, update, nullptr, std::stop_token());
    if (!opened) state.SkipWithError(opened.error().message.c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.size));
}

void BM_OpensslDgst(benchmark::State& state) {
  auto const& p = package();
  std::string const command = "openssl dgst -sha256 -r '" + p.path.string() + "'";
  for (auto _ : state) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
      state.SkipWithError("cannot start openssl");
      break;
    }
    char line[256];
    // Reads to the end of the output, so the child can finish writing before pclose waits for it.
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
    }
    if (::pclose(pipe) != 0) state.SkipWithError("openssl failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.size));
}

}  // namespace

// The hashing runs in a child process whose CPU time is not charged to this one, so only
// wall-clock time makes the two figures comparable.
BENCHMARK(BM_OpensslDgst)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_VerifyPackage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
