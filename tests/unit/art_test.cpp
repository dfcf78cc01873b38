// The artwork as the build rendered it from the SVG sources: the pictures decoded by FLTK, as
// the window sees them, and the icon headers compiled in.
#include "icon16.h"
#include "icon22.h"
#include "icon48.h"
#include "icon64.h"
#include "icon96.h"

#include <FL/Fl_PNG_Image.H>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

using Pixels = std::vector<std::uint8_t>;

Pixels decode(const std::string &file, int size) {
  Fl_PNG_Image image((std::string(ART_OUTPUT_DIR "/") + file).c_str());
  if (image.fail() != 0 || image.w() != size || image.h() != size || image.d() != 4)
    return {};
  const auto *data = reinterpret_cast<const std::uint8_t *>(image.data()[0]);
  return Pixels(data, data + static_cast<std::ptrdiff_t>(size) * size * 4);
}

const std::uint8_t *pixel(const Pixels &px, int size, int x, int y) {
  return &px[static_cast<std::size_t>(y * size + x) * 4];
}

enum class Hue { None, Red, Green };

Hue hue_of(const std::uint8_t *p) {
  if (p[0] > p[1] + 60 && p[0] > p[2] + 60)
    return Hue::Red;
  if (p[1] > p[0] + 60 && p[1] > p[2] + 60)
    return Hue::Green;
  return Hue::None;
}

// Share of the clearly opaque pixels that carry the given hue.
double hue_share(const Pixels &px, Hue hue) {
  int opaque = 0, matching = 0;
  for (std::size_t i = 0; i < px.size(); i += 4) {
    if (px[i + 3] < 200)
      continue;
    ++opaque;
    matching += hue_of(&px[i]) == hue ? 1 : 0;
  }
  return opaque == 0 ? 0 : static_cast<double>(matching) / opaque;
}

// Premultiplied colour averaged over a coarse grid: the picture's layout without its detail.
std::vector<double> thumbnail(const Pixels &px, int size, int grid = 8) {
  std::vector<double> cells(static_cast<std::size_t>(grid * grid * 4), 0.0);
  std::vector<int> counts(static_cast<std::size_t>(grid * grid), 0);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const std::size_t cell =
          static_cast<std::size_t>(y * grid / size) * static_cast<std::size_t>(grid) +
          static_cast<std::size_t>(x * grid / size);
      const std::uint8_t *p = pixel(px, size, x, y);
      for (std::size_t c = 0; c < 4; ++c)
        cells[cell * 4 + c] += (c == 3 ? 255.0 : p[3]) * p[c] / 255.0;
      ++counts[cell];
    }
  }
  for (std::size_t i = 0; i < cells.size(); ++i)
    cells[i] /= counts[i / 4];
  return cells;
}

double mean_difference(const std::vector<double> &a, const std::vector<double> &b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    sum += std::abs(a[i] - b[i]);
  return sum / static_cast<double>(a.size());
}

// Mean per-channel distance between thumbnails below which two drawings read as one emblem.
constexpr double kSameEmblem = 30.0;

void expect_transparent_corners(const Pixels &px, int size) {
  const int far = size - 1;
  for (const auto &[x, y] : {std::pair{0, 0}, {far, 0}, {0, far}, {far, far}})
    EXPECT_EQ(pixel(px, size, x, y)[3], 0) << "corner " << x << "," << y << " shows the window";
}

TEST(ArtPictures, AreNinetySquareWithTransparentCornersAndTheirColour) {
  struct Row {
    const char *file;
    Hue dominant, absent;
  };
  const std::array<Row, 4> rows{{{"i90.png", Hue::None, Hue::None},
                                 {"i903.png", Hue::None, Hue::None},
                                 {"i901.png", Hue::Green, Hue::Red},
                                 {"i902.png", Hue::Red, Hue::Green}}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.file);
    const Pixels px = decode(row.file, 90);
    ASSERT_FALSE(px.empty()) << "not a 90 x 90 RGBA PNG";
    EXPECT_EQ(pixel(px, 90, 45, 40)[3], 255) << "the middle is drawn solid";
    expect_transparent_corners(px, 90);
    if (row.dominant != Hue::None) {
      EXPECT_GT(hue_share(px, row.dominant), 0.6);
      // The two outcomes must not be told apart by shape alone.
      EXPECT_LT(hue_share(px, row.absent), 0.05);
    }
  }
}

TEST(ArtIcons, HeadersHoldTheThemePngsPixelsStraightAndATrailingZero) {
  struct Row {
    const unsigned char *data;
    std::size_t stored;
    int size;
  };
  const std::array<Row, 5> rows{{{ICON16_pixel_data, sizeof ICON16_pixel_data, 16},
                                 {ICON22_pixel_data, sizeof ICON22_pixel_data, 22},
                                 {ICON48_pixel_data, sizeof ICON48_pixel_data, 48},
                                 {ICON64_pixel_data, sizeof ICON64_pixel_data, 64},
                                 {ICON96_pixel_data, sizeof ICON96_pixel_data, 96}}};
  const std::vector<double> emblem = thumbnail(decode("i90.png", 90), 90);
  for (const Row &row : rows) {
    SCOPED_TRACE(row.size);
    const std::size_t bytes = static_cast<std::size_t>(row.size * row.size) * 4;
    ASSERT_EQ(row.stored, bytes + 1);
    EXPECT_EQ(row.data[bytes], 0);
    const Pixels icon(row.data, row.data + bytes);
    const std::string png = "icons/" + std::to_string(row.size) + "/tuv-uninstall.png";
    ASSERT_EQ(icon, decode(png, row.size)) << "the window icon differs from the theme's " << png;
    expect_transparent_corners(icon, row.size);
    // The simplified small drawings must still read as the emblem.
    EXPECT_LT(mean_difference(thumbnail(icon, row.size), emblem), kSameEmblem);
  }
  // The picture while removing is the emblem with another badge: the same product.
  EXPECT_LT(mean_difference(thumbnail(decode("i903.png", 90), 90), emblem), kSameEmblem);
  // ...and that measure does tell different pictures apart.
  for (const char *other : {"i901.png", "i902.png"})
    EXPECT_GT(mean_difference(thumbnail(decode(other, 90), 90), emblem), kSameEmblem) << other;
}

} // namespace
