// Opening SOFA sets and reading filters through libmysofa.
#include "platform/hrtf/hrtf.h"

#include "platform/hrtf/filter_table.h"
#include "platform/hrtf/native_module.h"

#include <unistd.h>

#include <atomic>
#include <climits>
#include <filesystem>
#include <map>
#include <mutex>

namespace talvoro::hrtf {

// Opens head-related sets through the module's table of libmysofa functions and reads filters from
// them. Each way of opening ends in checked(), which either closes the handle or gives it to a new
// HrtfSet that closes it when destroyed. A set exists only after the table was found, so later
// calls use hrtfNative() without testing it. Built-in sets move between a shelf and one borrower
// at a time, and take their ready filter table along.
struct HrtfSetAccess {
  static std::unique_ptr<HrtfSet> make(MYSOFA_EASY* easy, std::uint32_t length) {
    // std::make_unique could not call the private constructor; this struct is the set's friend.
    return std::unique_ptr<HrtfSet>(new HrtfSet(easy, length));
  }
};

namespace {

std::atomic<std::uint64_t> g_hrtfSetsOpened{0};
std::atomic<std::uint64_t> g_hrtfFiltersRead{0};

std::unique_ptr<HrtfSet> checked(MYSOFA_EASY* easy, int length, int err) {
  // Without a handle there is nothing to close. One that came with an error, or with a length of
  // zero or less, is closed here, as no set will own it.
  if (easy == nullptr) return nullptr;
  if (err != MYSOFA_OK || length <= 0) {
    hrtfNative()->close(easy);
    return nullptr;
  }
  g_hrtfSetsOpened.fetch_add(1, std::memory_order_relaxed);
  return HrtfSetAccess::make(easy, static_cast<std::uint32_t>(length));
}

// Built-in sets not lent out, one per rate. Every lent pointer holds the
// shelf, so a set handed back during exit still finds it.
struct BuiltinHrtfShelf {
  std::mutex lock;
  std::map<std::uint32_t, std::unique_ptr<HrtfSet>> idle;
};

std::shared_ptr<BuiltinHrtfShelf> builtinHrtfShelf() {
  static auto const shelf = std::make_shared<BuiltinHrtfShelf>();
  return shelf;
}

}  // namespace

HrtfSet::HrtfSet(MYSOFA_EASY* easy, std::uint32_t length) : easy(easy), length(length) {}

HrtfSet::~HrtfSet() {
  hrtfNative()->close(easy);
}

std::unique_ptr<HrtfSet> HrtfSet::openFile(std::string const& path, std::uint32_t rate, Normalise normalise) {
  HrtfNativeModule const* native = hrtfNative();
  if (path.empty() || rate == 0 || native == nullptr) return nullptr;
  int length = 0;
  int err = MYSOFA_OK;
  MYSOFA_EASY* easy = normalise == Normalise::rms
                          ? native->open(path.c_str(), static_cast<float>(rate), &length, &err)
                          : native->openNoNorm(path.c_str(), static_cast<float>(rate), &length, &err);
  return checked(easy, length, err);
}

std::unique_ptr<HrtfSet> HrtfSet::openData(void const* bytes, std::size_t size, std::uint32_t rate,
                                           Normalise normalise) {
  HrtfNativeModule const* native = hrtfNative();
  // libmysofa takes the size as a long, so a larger one is turned away before the cast could
  // change it.
  if (bytes == nullptr || size == 0 || size > static_cast<std::size_t>(LONG_MAX) || rate == 0 || native == nullptr)
    return nullptr;
  int length = 0;
  int err = MYSOFA_OK;
  auto const* data = static_cast<char const*>(bytes);
  auto const n = static_cast<long>(size);
  MYSOFA_EASY* easy = normalise == Normalise::rms
                          ? native->openData(data, n, static_cast<float>(rate), &length, &err)
                          : native->openDataNoNorm(data, n, static_cast<float>(rate), &length, &err);
  return checked(easy, length, err);
}

std::string HrtfSet::builtinPath() {
  std::error_code ec;
  auto const exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    // root/bin/program leads to root/Resources/default.sofa. The error code keeps a failed lookup
    // from throwing, and the build path is then returned unchecked.
    auto const installed = exe.parent_path().parent_path() / "Resources" / "default.sofa";
    if (std::filesystem::is_regular_file(installed, ec)) return installed.string();
  }
  return TALVORO_BUILD_HRTF_PATH;
}

std::unique_ptr<HrtfSet> HrtfSet::openBuiltin(std::uint32_t rate) {
  return openFile(builtinPath(), rate, Normalise::no);
}

std::shared_ptr<HrtfSet> HrtfSet::lendBuiltin(std::uint32_t rate) {
  auto shelf = builtinHrtfShelf();
  std::unique_ptr<HrtfSet> set;
  {
    std::lock_guard const guard(shelf->lock);
    auto const it = shelf->idle.find(rate);
    // A set that is out leaves a null pointer under its rate, so finding the key is not yet
    // finding a set.
    if (it != shelf->idle.end()) set = std::move(it->second);
  }
  // Opening runs without the lock, so two callers may each open a set for one rate; the first to
  // come back takes the slot and the other is closed.
  if (!set) set = openBuiltin(rate);
  if (!set) return nullptr;
  return std::shared_ptr<HrtfSet>(set.release(), [shelf, rate](HrtfSet* returned) {
    std::unique_ptr<HrtfSet> owned(returned);  // a spare closes after the lock is let go
    std::lock_guard const guard(shelf->lock);
    auto& slot = shelf->idle[rate];
    if (!slot) slot = std::move(owned);
  });
}

std::uint64_t HrtfSet::openedCount() {
  return g_hrtfSetsOpened.load(std::memory_order_relaxed);
}

std::uint64_t HrtfSet::filtersRead() {
  return g_hrtfFiltersRead.load(std::memory_order_relaxed);
}

void HrtfSet::filter(float x, float y, float z, Interpolation interpolation, float* left, float* right) const {
  // Listener frame (x right, y up, z back) to SOFA (x front, y left, z up).
  float const sx = -z;
  // Straight ahead, (0, 0, -1), becomes (1, 0, 0), and the listener's right, (1, 0, 0), becomes
  // (0, -1, 0).
  float const sy = -x;
  float const sz = y;
  float delayLeft = 0;
  float delayRight = 0;
  g_hrtfFiltersRead.fetch_add(1, std::memory_order_relaxed);
  if (interpolation == Interpolation::bilinear) {
    hrtfNative()->filter(easy, sx, sy, sz, left, right, &delayLeft, &delayRight);
  } else {
    hrtfNative()->filterNearest(easy, sx, sy, sz, left, right, &delayLeft, &delayRight);
  }
}

FilterTable const* HrtfSet::filterTable(Interpolation interpolation, Convolver& layout) {
  // Interpolation, values per pair and tap limit must all match for the kept table to be reused.
  // Replacing it ends any pointer handed out before; a failed make() leaves null, so the next call
  // tries again.
  if (table && table->interpolation() == interpolation && table->fits(layout.pairValues()) &&
      tableTaps == layout.maxTaps())
    return table.get();
  table = FilterTable::make(*this, interpolation, layout);
  tableTaps = layout.maxTaps();
  return table.get();
}

}  // namespace talvoro::hrtf
