// Pictures and the whole collection under load: sizes are clamped, drawn pictures are cached
// within their byte cap, the collection streams in pages and one address may read it only so
// often. Over real HTTP on loopback.
#include <gtest/gtest.h>
#include <zlib.h>

#include "rest_fixture.h"

namespace pondra::testing {
namespace {

using net::HttpResult;
using nlohmann::json;

// Reads four bytes, most significant first, as PNG stores its numbers; 00 00 02 00 gives 512. The
// cast to an unsigned byte keeps a char of 0x80 or more from being sign-extended and filling the
// upper bits. The caller must make sure four bytes are there.
uint32_t Be32(const std::string& bytes, std::size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
  return v;
}

struct DecodedPng {
  uint32_t width = 0, height = 0;
  int bit_depth = 0, colour_type = 0;
  std::string pixels;  // the inflated image data: a filter byte, then the row
};

// Walks the chunks and inflates the image data; fails the test on a malformed file.
DecodedPng Decode(const std::string& png) {
  DecodedPng out;
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  std::string deflated;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = Be32(png, at);
    const std::string type = png.substr(at + 4, 4);
    const std::string data = png.substr(at + 8, length);
    const uint32_t crc = static_cast<uint32_t>(
        crc32(crc32(0, reinterpret_cast<const Bytef*>(type.data()), 4), reinterpret_cast<const Bytef*>(data.data()), length));
    EXPECT_EQ(Be32(png, at + 8 + length), crc) << type;
    if (type == "IHDR") {
      out.width = Be32(data, 0);
      out.height = Be32(data, 4);
      out.bit_depth = data[8];
      out.colour_type = data[9];
    } else if (type == "IDAT") {
      deflated += data;
    }
    at += 12 + length;
  }
  uLongf size = static_cast<uLongf>(out.height) * (1 + (out.width * out.bit_depth + 7) / 8);
  out.pixels.resize(size);
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.pixels.data()), &size, reinterpret_cast<const Bytef*>(deflated.data()),
                       static_cast<uLong>(deflated.size())),
            Z_OK);
  EXPECT_EQ(size, out.pixels.size()) << "the image data fills exactly the picture's rows";
  return out;
}

class HttpLimitsTest : public RestFixture {
 protected:
  explicit HttpLimitsTest(const std::function<void(server::ServerSettings&)>& tweak = {}) : RestFixture(tweak) {}
  // The "g" already opens the query, so further parameters must start with an ampersand and an
  // empty string is fine.
  HttpResult Picture(const std::string& id, const std::string& query) { return Raw("GET", "/" + id + "/picture?g" + query, ""); }
};

TEST_F(HttpLimitsTest, PictureSidesAreClampedAndThePictureDecodes) {
  const struct {
    const char* query;
    uint32_t width, height;
  } cases[] = {
      {"&width=128&height=128", 128, 128}, {"&width=99999&height=99999", 512, 512},
      {"&width=600&height=100", 512, 100}, {"&width=0&height=3", 8, 8},
      {"&width=abc&height=", 50, 50},      {"", 50, 50},
      {"&width=-5&height=%2B7", 50, 50},   {"&width=0000000000000000000000000000064", 64, 50},
  };
  for (const auto& c : cases) {
    const auto picture = Picture("1234567890", c.query);
    ASSERT_EQ(picture.status, 200) << c.query;
    EXPECT_EQ(picture.content_type, "image/png");
    const DecodedPng png = Decode(picture.body);
    EXPECT_EQ(png.width, c.width) << c.query;
    EXPECT_EQ(png.height, c.height) << c.query;
    EXPECT_EQ(png.bit_depth, 1);
    EXPECT_EQ(png.colour_type, 3) << "two-colour palette";
    // The top row is the margin round the pattern: filter 0 and background only.
    const std::size_t row = 1 + (png.width + 7) / 8;
    EXPECT_EQ(png.pixels.substr(0, row), std::string(row, '\0')) << c.query;
  }
  // The pattern itself differs between ids.
  EXPECT_NE(Decode(Picture("1234567890", "").body).pixels, Decode(Picture("999", "").body).pixels);
}

class PictureCacheTest : public HttpLimitsTest {
 protected:
  // The cap is small enough for the test below to exceed it with a few hundred pictures.
  PictureCacheTest() : HttpLimitsTest([](server::ServerSettings& s) { s.http.picture_cache_bytes = 3000; }) {}
};

TEST_F(PictureCacheTest, DrawnPicturesAreKeptByIdAndSizeWithinTheByteCap) {
  const auto first = Picture("ann", "&width=64&height=64");
  const double held = Metric("pondra_picture_cache_bytes");
  EXPECT_GT(held, 0);
  EXPECT_EQ(Picture("ann", "&width=64&height=64").body, first.body);
  EXPECT_EQ(Metric("pondra_picture_cache_bytes"), held) << "the same picture is not kept twice";
  Picture("ann", "&width=65&height=64");
  EXPECT_GT(Metric("pondra_picture_cache_bytes"), held) << "another size is another picture";
  // Even the smallest PNG is far larger than 15 bytes, so 200 different ones cannot all fit into
  // 3000 bytes, and the cap is really put to the test.
  for (int i = 0; i < 200; ++i) ASSERT_EQ(Picture("id-" + std::to_string(i), "&width=512&height=512").status, 200);
  EXPECT_LE(Metric("pondra_picture_cache_bytes"), 3000);
}

class CollectionStreamTest : public HttpLimitsTest {
 protected:
  // Pages of two rows make a handful of records span several pages, and three reads a minute is a
  // limit the test can reach.
  CollectionStreamTest()
      : HttpLimitsTest([](server::ServerSettings& s) {
          s.http.collection_page_rows = 2;
          s.http.collection_reads_per_address = 3;
          s.http.collection_window_s = 60;
        }) {}
};

TEST_F(CollectionStreamTest, TheCollectionComesWholeAndInOrderAcrossPagesAndEachAddressReadsItOnlySoOften) {
  std::vector<std::string> keys;
  for (int i = 5; i >= 0; --i) keys.push_back("dev-" + std::to_string(i));
  keys.push_back(R"(say "hi" \ bye)");  // escaped in the text; 7 records: pages of 2, 2, 2, 1
  for (const auto& key : keys) {
    rest_.SetToken(GuestToken(key));
    ASSERT_TRUE(Put(key, {{"UserName", key.substr(0, 12)}}).Ok()) << key;  // a name has at most 12 characters
  }
  std::sort(keys.begin(), keys.end());
  const auto whole = Raw("GET", "/users.json", "");
  ASSERT_EQ(whole.status, 200);
  const json collection = json::parse(whole.body);
  ASSERT_EQ(collection.size(), keys.size());
  std::size_t last = 0;
  for (const auto& key : keys) {
    EXPECT_EQ(collection[key]["UserName"], key.substr(0, 12));
    const std::size_t at = whole.body.find(json(key).dump() + ":");
    ASSERT_NE(at, std::string::npos) << key;
    EXPECT_GT(at, last == 0 ? 0 : last) << key << " out of order";
    last = at;
  }
  // Eight records: the last page is full, and the stream still ends right after it.
  rest_.SetToken(GuestToken("dev-7"));
  ASSERT_TRUE(Put("dev-7", {{"UserName", "x"}}).Ok());
  EXPECT_EQ(json::parse(Raw("GET", "/users.json", "").body).size(), 8u);

  EXPECT_EQ(Raw("GET", "/users.json", "").status, 200);
  const auto limited = Raw("GET", "/users.json", "");
  ASSERT_EQ(limited.status, 429);
  const int wait = std::stoi(limited.retry_after);
  EXPECT_GE(wait, 1);
  EXPECT_LE(wait, 60);
  EXPECT_EQ(Raw("GET", "/users/dev-1.json", "").status, 200) << "single records are not limited";
}

}  // namespace
}  // namespace pondra::testing
