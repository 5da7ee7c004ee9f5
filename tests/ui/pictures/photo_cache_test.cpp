/*
 * Drives PhotoCache from request to delivery: an address is checked, its bytes come from the cache
 * folder or over HTTP, are decoded to a square and reach the callback through a queue that the
 * test drains itself. Most tests script a fake client and fill the folder by hand, and the last
 * group repeats the transfer rules against a local image server. Workers run in the background, so
 * tests wait for a delivery, wait for the expected requests, then destroy the cache before they
 * look at files and lists. The decoder is also tested alone, without a cache.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/http/fake_client.h"
#include "tests/platform/webp/webp_sample.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_queue.h"
#include "tools/localservice/image_server.h"
#include "ui/pictures/photo_cache.h"
#include "ui/pictures/photo_rules.h"

namespace talvoro::ui {
namespace {

namespace fs = std::filesystem;
using talvoro::testing::readFile;
using talvoro::testing::TempDir;
using talvoro::testing::UiQueue;
using talvoro::testing::writeFile;
using namespace std::chrono_literals;

// Ends with a slash, so tests append a file name directly.
std::string const kBase = "https://img.example.com/avatars/";

// Leaves the response's other fields at their defaults; the failing transfers below set `failure`
// themselves.
http::Response answer(int status, std::string body) {
  http::Response response;
  response.status = status;
  response.body = std::move(body);
  return response;
}

// A WebP picture padded with trailing bytes up to exactly `size` bytes; the
// padding lies outside the picture's own container and is ignored.
std::string paddedWebp(std::size_t size) {
  // `size` must not be below the length of the sample picture, or the resize would cut into the
  // picture where padding was wanted.
  std::string bytes = talvoro::testing::solidWebp(8, 8, {200, 10, 10, 255});
  bytes.resize(size, '\0');
  return bytes;
}

// Works out the place of a cached file without a cache object, so tests can look for it after the
// cache has been destroyed. The folder must stay the same as the one in make().
fs::path cache_file(TempDir const& dir, std::string const& address) {
  return dir / "cache" / "photos" / photoFileName(address);
}

struct Delivery {
  std::string address;
  Pixels pixels;
};

// The folder, the queue, the fake client and the list belong to the fixture, while caches are
// locals of the test bodies. A cache and its workers are therefore gone before the things they
// refer to.
class PhotoCacheTest : public ::testing::Test {
 protected:
  std::unique_ptr<PhotoCache> make(std::string base = kBase, http::Client* use = nullptr) {
    PhotoCache::Options options;
    options.imagesUrl = std::move(base);
    options.folder = dir / "cache" / "photos";
    // Without a client of its own a test gets the scripted one, whose record of requests then
    // shows what was fetched.
    options.client = use ? use : &client;
    options.poster = ui.poster();
    // Photos are delivered 16 pixels square whatever their source size, which is why an 8 by 8
    // sample arrives with size 16.
    options.side = 16;
    return std::make_unique<PhotoCache>(std::move(options), [this](std::string const& address, Pixels pixels) {
      delivered.push_back({address, std::move(pixels)});
    });
  }

  // Lets the workers finish what was asked and runs the deliveries.
  void settle(std::size_t deliveries) {
    // Returns as soon as enough deliveries have run, or after five seconds without complaint, so
    // tests still assert the count. It says nothing of requests that deliver no photo; tests with
    // such requests wait for them separately.
    ui.drainUntil([&] { return delivered.size() >= deliveries; }, 5s);
  }

  TempDir dir;
  UiQueue ui;
  http::FakeClient client;
  std::vector<Delivery> delivered;
};

// The 30 by 10 picture is cropped to columns 10 to 19 and then enlarged to 20 by 20. A crop that
// started at the left edge, or a squeeze of the full width, would leave red in the first pixel.
TEST(DecodePhotoTest, CropsTheCentreSquareWithOpacity) {
  // Wide picture: red left and right thirds, green centre square.
  std::string const bytes = talvoro::testing::webpPicture(30, 10, [](int x, int) {
    return x >= 10 && x < 20 ? talvoro::testing::Rgba{0, 255, 0, 255} : talvoro::testing::Rgba{255, 0, 0, 255};
  });
  auto photo = decodePhoto(bytes, 20);
  ASSERT_TRUE(photo.ok()) << photo.error().message;
  EXPECT_EQ(photo.value().size, 20);
  ASSERT_EQ(photo.value().rgb.size(), 20u * 20u * 3u);
  ASSERT_EQ(photo.value().alpha.size(), 20u * 20u);
  // Row 10, column 10 of a picture 20 wide, at three bytes a pixel: (10 * 20 + 10) * 3 = 630 is
  // its red byte and 631 its green one.
  std::size_t const centre = (10 * 20 + 10) * 3;
  EXPECT_EQ(photo.value().rgb[centre], 0);
  EXPECT_EQ(photo.value().rgb[centre + 1], 255);
  EXPECT_EQ(photo.value().rgb[0], 0);  // no red edge left after the crop
  EXPECT_EQ(photo.value().alpha[0], 255);
}

TEST(DecodePhotoTest, BadBytesGiveAnError) {
  std::string const good = talvoro::testing::solidWebp(8, 8, {1, 2, 3, 255});
  // Four ways to be unreadable: no bytes, a broken picture of another format, a WebP that lacks
  // its last four bytes, and text that is no picture.
  for (std::string const& bytes :
       {std::string(), talvoro::testing::truncatedPng(), good.substr(0, good.size() - 4), std::string(64, 'x')}) {
    EXPECT_FALSE(decodePhoto(bytes, 16).ok());
  }
}

TEST_F(PhotoCacheTest, DownloadsDecodesAndKeepsTheBytes) {
  std::string const bytes = talvoro::testing::solidWebp(8, 8, {1, 2, 3, 255});
  client.answerWith([&](http::Request const&) { return answer(200, bytes); });
  auto cache = make();
  std::string const address = kBase + "u/1.webp";
  EXPECT_TRUE(cache->request(address));
  // The refusal does not depend on the first request being finished, since nothing has been waited
  // for yet.
  EXPECT_FALSE(cache->request(address));  // once per run, whatever came of it
  settle(1);
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].address, address);
  EXPECT_EQ(delivered[0].pixels.size, 16);
  auto const requests = client.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].url, address);
  EXPECT_EQ(requests[0].method, "GET");
  // The client is told not to follow redirects, because a followed one could lead away from the
  // images address that request() has checked.
  EXPECT_FALSE(requests[0].followRedirects);
  EXPECT_EQ(requests[0].timeout, 20000ms);
  EXPECT_TRUE(requests[0].headers.empty());
  // What is kept is the downloaded file byte for byte, not the decoded pixels.
  EXPECT_EQ(readFile(cache->fileFor(address)), bytes);
  EXPECT_EQ(cache->fileFor(address).parent_path(), dir / "cache" / "photos");
  EXPECT_FALSE(fs::exists(cache->fileFor(address).string() + ".partial"));
}

// An address outside the base, one that climbs out of it, and a cache without a base are refused
// at once by the return value.
TEST_F(PhotoCacheTest, RefusedAddressesAreNeverFetched) {
  auto cache = make();
  EXPECT_FALSE(cache->request("https://evil.example.com/avatars/1.webp"));
  EXPECT_FALSE(cache->request(kBase + "../secret"));
  auto noBase = make("");
  EXPECT_FALSE(noBase->request(kBase + "1.webp"));
  EXPECT_FALSE(noBase->request("https://anything/1.webp"));
  // Both caches are destroyed before the lists are read, so no worker can still add to them.
  cache.reset();
  noBase.reset();
  ui.drain();
  EXPECT_TRUE(client.requests().empty());
  EXPECT_TRUE(delivered.empty());
}

TEST_F(PhotoCacheTest, FailedAnswersDeliverAndKeepNothing) {
  std::string const good = talvoro::testing::solidWebp(8, 8, {1, 2, 3, 255});
  client.answerWith([&](http::Request const& request) -> http::Response {
    // The refused statuses carry a perfectly good picture, so only the status can be the reason
    // that it is dropped.
    if (request.url.ends_with("/404")) return answer(404, good);
    if (request.url.ends_with("/302")) {
      auto moved = answer(302, good);
      moved.headers.add("Location", kBase + "ok");
      return moved;
    }
    if (request.url.ends_with("/png")) return answer(200, talvoro::testing::truncatedPng());
    if (request.url.ends_with("/net")) {
      http::Response failed;
      failed.failure = http::Failure::connect;
      failed.error = "could not connect";
      return failed;
    }
    return answer(200, good);
  });
  auto cache = make();
  // True only means that the address was accepted; how the transfer ends is not known at this
  // point.
  for (char const* name : {"404", "302", "png", "net"}) EXPECT_TRUE(cache->request(kBase + name));
  cache->request(kBase + "ok");
  settle(1);
  // The one delivery may come before the other transfers have started, so this waits, for about
  // two seconds at most, until the client has seen five requests.
  for (int i = 0; i < 2000 && client.requests().size() < 5; ++i) std::this_thread::sleep_for(1ms);
  cache.reset();
  ui.drain();
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].address, kBase + "ok");
  std::size_t stored = 0;
  for (auto const& entry : fs::directory_iterator(dir / "cache" / "photos")) {
    (void)entry;
    ++stored;
  }
  // The single file belongs to "ok"; a failed answer must leave neither a photo nor a partial file
  // in the folder.
  EXPECT_EQ(stored, 1u);
}

TEST_F(PhotoCacheTest, ABodyOverTwoMebibytesIsRefused) {
  // 2 * 1024 * 1024 bytes. Both bodies hold the same readable picture and differ by one byte of
  // padding, so only the length can separate them.
  std::size_t const cap = 2'097'152;
  client.answerWith([&](http::Request const& request) {
    return answer(200, paddedWebp(request.url.ends_with("exact") ? cap : cap + 1));
  });
  auto cache = make();
  cache->request(kBase + "over");
  cache->request(kBase + "exact");
  settle(1);
  for (int i = 0; i < 2000 && client.requests().size() < 2; ++i) std::this_thread::sleep_for(1ms);
  cache.reset();
  ui.drain();
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].address, kBase + "exact");
  EXPECT_FALSE(fs::exists(cache_file(dir, kBase + "over")));
  // The size equals the cap because the padding is stored along with the picture.
  EXPECT_EQ(fs::file_size(cache_file(dir, kBase + "exact")), cap);
}

TEST_F(PhotoCacheTest, ACachedPhotoIsUsedWithoutARequest) {
  std::string const address = kBase + "cached.webp";
  auto cache = make();
  fs::path const file = cache->fileFor(address);
  // Puts the file where the cache will look for it, so the photo is there before it is asked for.
  writeFile(file, talvoro::testing::solidWebp(8, 8, {5, 6, 7, 255}));
  // An old time is set so that the update by the cache can be seen.
  auto const old = fs::file_time_type::clock::now() - 48h;
  fs::last_write_time(file, old);
  cache->request(address);
  settle(1);
  ASSERT_EQ(delivered.size(), 1u);
  // Red is 5 only in the file on disk; no answer was scripted for the client.
  EXPECT_EQ(delivered[0].pixels.rgb[0], 5);
  EXPECT_TRUE(client.requests().empty());
  // Using a photo renews its file time, which keeps it from being among the oldest when the folder
  // is trimmed. The bound leaves an hour of slack around the 48 hours.
  EXPECT_GT(fs::last_write_time(file), old + 47h);  // used now
}

TEST_F(PhotoCacheTest, ADamagedCacheFileIsReplaced) {
  std::string const address = kBase + "damaged.webp";
  std::string const fresh = talvoro::testing::solidWebp(8, 8, {9, 9, 9, 255});
  client.answerWith([&](http::Request const&) { return answer(200, fresh); });
  auto cache = make();
  writeFile(cache->fileFor(address), "RIFF\x10\0\0\0WEBPgarbage!");
  cache->request(address);
  settle(1);
  ASSERT_EQ(delivered.size(), 1u);
  // The damaged file costs exactly one download, and the fresh bytes then take its place under the
  // same name.
  EXPECT_EQ(client.requests().size(), 1u);
  EXPECT_EQ(readFile(cache->fileFor(address)), fresh);
}

TEST_F(PhotoCacheTest, WithoutACacheFolderPhotosStillArrive) {
  // An ordinary file named "cache" makes it impossible to create the folder below it. Failing to
  // store a photo must not stop its delivery.
  writeFile(dir / "cache", "a file where the folder should be");
  client.answerWith([&](http::Request const&) { return answer(200, talvoro::testing::solidWebp(8, 8, {1, 1, 1, 255})); });
  auto cache = make();
  cache->request(kBase + "a");
  settle(1);
  EXPECT_EQ(delivered.size(), 1u);
}

TEST_F(PhotoCacheTest, StoppingDuringATransferDeliversNothing) {
  // Atomic because the answer function sets them on a worker thread while the test thread reads
  // them.
  std::atomic<bool> entered{false};
  std::atomic<bool> aborted{false};
  client.answerWith([&](http::Request const& request) {
    entered = true;
    // Like libcurl: the progress callback is asked now and then.
    while (request.progress(http::Progress{})) std::this_thread::sleep_for(1ms);
    // Reached only after the progress callback has returned false, so the flag proves that the
    // transfer was told to stop.
    aborted = true;
    http::Response stopped;
    stopped.failure = http::Failure::aborted;
    return stopped;
  });
  auto cache = make();
  cache->request(kBase + "slow");
  while (!entered) std::this_thread::sleep_for(1ms);
  // The test waited for `entered`, so the cache is destroyed in the middle of a transfer. The flag
  // is checked straight afterwards, which holds only if the destructor waits for its worker.
  cache.reset();
  EXPECT_TRUE(aborted);
  ui.drain();
  EXPECT_TRUE(delivered.empty());
}

TEST_F(PhotoCacheTest, AFinishedPhotoNotYetDeliveredIsDroppedWithTheCache) {
  client.answerWith([&](http::Request const&) { return answer(200, talvoro::testing::solidWebp(8, 8, {1, 1, 1, 255})); });
  auto cache = make();
  cache->request(kBase + "a");
  ASSERT_TRUE(ui.waitFor(1));  // the delivery waits on the GUI queue
  // The order is the point: the delivery is already queued when the cache goes, and draining the
  // queue afterwards must not reach the callback.
  cache.reset();
  ui.drain();
  EXPECT_TRUE(delivered.empty());
}

TEST_F(PhotoCacheTest, StartTrimsAnOversizedCacheOldestFirst) {
  fs::path const folder = dir / "cache" / "photos";
  fs::create_directories(folder);
  auto const now = fs::file_time_type::clock::now();
  // Sparse files: sizes without the disk space.
  auto put = [&](char const* name, std::uintmax_t size, int ageHours) {
    writeFile(folder / name, "");
    fs::resize_file(folder / name, size);
    // The time is set last, since writing and resizing the file would each renew it.
    fs::last_write_time(folder / name, now - std::chrono::hours(ageHours));
  };
  // The total is over the limit of 104,857,600. Without the oldest file 60,000,001 bytes remain,
  // which is still too much for the trim's target; without the partial file 30,000,001 remain and
  // it stops. Partial files thus count and age like finished ones.
  put("oldest.webp", 45'000'000, 30);
  put("older.webp.partial", 30'000'000, 20);
  put("newer.webp", 30'000'000, 10);
  put("newest.webp", 1, 1);  // 105,000,001 bytes in all
  auto cache = make();
  auto const trimmed = [&] { return !fs::exists(folder / "older.webp.partial"); };
  // No request is made, so the trim has to start by itself. It runs in the background, and the
  // wait is for the second deletion, for about a second at most.
  for (int i = 0; i < 500 && !trimmed(); ++i) std::this_thread::sleep_for(2ms);
  cache.reset();
  EXPECT_FALSE(fs::exists(folder / "oldest.webp"));
  EXPECT_FALSE(fs::exists(folder / "older.webp.partial"));
  EXPECT_TRUE(fs::exists(folder / "newer.webp"));
  EXPECT_TRUE(fs::exists(folder / "newest.webp"));
}

TEST_F(PhotoCacheTest, ACacheAtTheLimitIsLeftAlone) {
  fs::path const folder = dir / "cache" / "photos";
  fs::create_directories(folder);
  writeFile(folder / "a.webp", "");
  // 100 * 1024 * 1024 bytes, exactly the limit; trimming begins only above it.
  fs::resize_file(folder / "a.webp", 104'857'600);
  auto cache = make();
  cache.reset();  // the trim runs first, before any request
  EXPECT_TRUE(fs::exists(folder / "a.webp"));
}

// Over real HTTP from the local image host.
class PhotoCacheHostTest : public PhotoCacheTest {
 protected:
  localservice::ImageServer images;
};

TEST_F(PhotoCacheHostTest, FetchesFromTheImageHost) {
  images.put("people/1.webp", talvoro::testing::solidWebp(8, 8, {30, 40, 50, 255}));
  // Uses the real HTTP client with the server's own address as the base, so the address check
  // applies here too.
  auto cache = make(images.url(), &http::defaultClient());
  cache->request(images.url() + "people/1.webp");
  settle(1);
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].pixels.rgb[0], 30);
  EXPECT_EQ(images.requests(), std::vector<std::string>{"/dev/images/people/1.webp"});
}

TEST_F(PhotoCacheHostTest, ARedirectIsNotFollowed) {
  images.put("target.webp", talvoro::testing::solidWebp(8, 8, {30, 40, 50, 255}));
  for (int status : {301, 302}) {
    images.answer("moved" + std::to_string(status),
                  {status, "", "text/plain", {{"Location", images.url() + "target.webp"}}});
  }
  // A refused redirect delivers nothing, so this ordinary photo gives settle() something to wait
  // for.
  images.put("marker.webp", talvoro::testing::solidWebp(8, 8, {1, 1, 1, 255}));
  auto cache = make(images.url(), &http::defaultClient());
  cache->request(images.url() + "moved301");
  cache->request(images.url() + "moved302");
  cache->request(images.url() + "marker.webp");
  settle(1);
  // All three requests must have been seen before the cache stops, or the check for the target
  // could pass merely because a redirect was never tried.
  for (int i = 0; i < 2000 && images.requests().size() < 3; ++i) std::this_thread::sleep_for(1ms);
  cache.reset();
  ui.drain();
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].address, images.url() + "marker.webp");
  for (auto const& path : images.requests()) EXPECT_NE(path, "/dev/images/target.webp");
}

TEST_F(PhotoCacheHostTest, AnOversizedBodyIsAbortedAndNotKept) {
  std::size_t const cap = 2'097'152;
  // Both pictures are readable, so as with the fake client only the one extra byte can cause the
  // refusal.
  images.put("big.webp", paddedWebp(cap + 1));
  images.put("exact.webp", paddedWebp(cap));
  auto cache = make(images.url(), &http::defaultClient());
  cache->request(images.url() + "big.webp");
  cache->request(images.url() + "exact.webp");
  settle(1);
  for (int i = 0; i < 2000 && images.requests().size() < 2; ++i) std::this_thread::sleep_for(1ms);
  cache.reset();
  ui.drain();
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].address, images.url() + "exact.webp");
  // This cache only turns addresses into file paths; the first one has already been destroyed so
  // that its workers are done with the folder.
  auto probe = make(images.url(), &http::defaultClient());
  EXPECT_FALSE(fs::exists(probe->fileFor(images.url() + "big.webp")));
  EXPECT_EQ(fs::file_size(probe->fileFor(images.url() + "exact.webp")), cap);
}

}  // namespace
}  // namespace talvoro::ui
