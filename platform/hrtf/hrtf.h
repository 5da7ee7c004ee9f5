// Head-related impulse responses from a SOFA set (libmysofa), resampled to
// the engine's rate when opened. The built-in set is the KEMAR file the
// build copies into the resources folder.
//
// What a set guarantees:
// - filter() allocates nothing and takes no lock, so the device thread may
//   call it; it uses scratch memory inside the set, so one thread at a time;
// - directions are in the listener frame: x right, y up, z back; any length
//   above zero works (the set clamps to its measured distances);
// - left and right receive exactly filterLength() taps each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct MYSOFA_EASY;

namespace talvoro::hrtf {

class Convolver;
class FilterTable;

enum class Normalise { no, rms };
enum class Interpolation { nearest, bilinear };

class HrtfSet {
 public:
  ~HrtfSet();
  HrtfSet(HrtfSet const&) = delete;
  HrtfSet& operator=(HrtfSet const&) = delete;

  // Null when the file or bytes are no usable SOFA set.
  static std::unique_ptr<HrtfSet> openFile(std::string const& path, std::uint32_t rate, Normalise normalise);
  static std::unique_ptr<HrtfSet> openData(void const* bytes, std::size_t size, std::uint32_t rate,
                                           Normalise normalise);
  // The built-in set: <install root>/Resources/default.sofa next to the
  // running program, else the copy in the build tree.
  static std::unique_ptr<HrtfSet> openBuiltin(std::uint32_t rate);
  static std::string builtinPath();
  // The built-in set at this rate, opened once per process and kept until it
  // ends. The kept set goes to one holder at a time (filter() works in the
  // set's own scratch memory) and comes back when the last copy of the
  // pointer goes; a caller asking while it is out gets a set opened for it.
  // Null when the set cannot be opened.
  static std::shared_ptr<HrtfSet> lendBuiltin(std::uint32_t rate);
  // How many sets this process has opened so far, and how many filters
  // it has read from them.
  static std::uint64_t openedCount();
  static std::uint64_t filtersRead();

  std::uint32_t filterLength() const { return length; }
  void filter(float x, float y, float z, Interpolation interpolation, float* left, float* right) const;
  // This set's filters for a grid of directions in the layout of `layout`
  // (filter_table.h), made the first time they are asked for with this
  // interpolation and layout and kept with the set until another is asked
  // for. Null when they cannot be made. Takes a while: never on the device
  // thread.
  FilterTable const* filterTable(Interpolation interpolation, Convolver& layout);

 private:
  friend struct HrtfSetAccess;
  HrtfSet(MYSOFA_EASY* easy, std::uint32_t length);
  MYSOFA_EASY* easy;
  std::uint32_t length;
  std::unique_ptr<FilterTable> table;
  std::uint32_t tableTaps = 0;
};

}  // namespace talvoro::hrtf
