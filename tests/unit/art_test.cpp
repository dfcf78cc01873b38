// The artwork generator, checked through what the build really produced: the pictures are
// decoded by FLTK itself and the icon headers are compiled in.
#include "artgen-lib.h"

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
#include <sstream>
#include <string>
#include <vector>

namespace {

using Pixels = std::vector<std::uint8_t>;

Pixels render(const std::string &source, int size) {
  return artgen::rasterise(artgen::load(std::string(ART_SOURCES_DIR "/") + source), size);
}

Pixels render_text(const std::string &text, int size) {
  std::istringstream in(text);
  return artgen::rasterise(artgen::parse(in), size);
}

// Decoded by FLTK's own loader, as the window will see it.
Pixels decode(Fl_PNG_Image &image) {
  if (image.fail() != 0 || image.d() != 4)
    return {};
  const auto *data = reinterpret_cast<const std::uint8_t *>(image.data()[0]);
  return Pixels(data, data + static_cast<std::ptrdiff_t>(image.w()) * image.h() * 4);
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
      const std::uint8_t *p = &px[static_cast<std::size_t>(y * size + x) * 4];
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

const std::uint8_t *pixel(const Pixels &px, int size, int x, int y) {
  return &px[static_cast<std::size_t>(y * size + x) * 4];
}

TEST(ArtPictures, FltkDecodesThemToExactlyTheRasterisedSource) {
  struct Row {
    const char *file, *source;
    Hue dominant;
  };
  const std::array<Row, 3> rows{{{"i90.png", "emblem.art", Hue::None},
                                 {"i901.png", "success.art", Hue::Green},
                                 {"i902.png", "error.art", Hue::Red}}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.file);
    Fl_PNG_Image image((std::string(ART_OUTPUT_DIR "/") + row.file).c_str());
    ASSERT_EQ(image.fail(), 0);
    EXPECT_EQ(image.w(), 90);
    EXPECT_EQ(image.h(), 90);
    EXPECT_EQ(image.d(), 4);
    const Pixels decoded = decode(image);
    ASSERT_EQ(decoded, render(row.source, 90));

    EXPECT_EQ(pixel(decoded, 90, 45, 40)[3], 255) << "the middle is drawn solid";
    for (const auto &[x, y] : {std::pair{0, 0}, {89, 0}, {0, 89}, {89, 89}}) {
      EXPECT_EQ(pixel(decoded, 90, x, y)[3], 0)
          << "corner " << x << "," << y << " shows the window";
    }
    if (row.dominant != Hue::None) {
      EXPECT_GT(hue_share(decoded, row.dominant), 0.6);
    }
  }
  // The two outcomes must not be told apart by shape alone.
  EXPECT_LT(hue_share(render("success.art", 90), Hue::Red), 0.05);
  EXPECT_LT(hue_share(render("error.art", 90), Hue::Green), 0.05);
}

TEST(ArtIcons, HeadersHoldTheRasterisedEmblemAndATrailingZero) {
  struct Row {
    const unsigned char *data;
    std::size_t stored;
    int size;
    const char *source;
  };
  const std::array<Row, 5> rows{{{ICON16_pixel_data, sizeof ICON16_pixel_data, 16, "emblem-16.art"},
                                 {ICON22_pixel_data, sizeof ICON22_pixel_data, 22, "emblem-22.art"},
                                 {ICON48_pixel_data, sizeof ICON48_pixel_data, 48, "emblem.art"},
                                 {ICON64_pixel_data, sizeof ICON64_pixel_data, 64, "emblem.art"},
                                 {ICON96_pixel_data, sizeof ICON96_pixel_data, 96, "emblem.art"}}};
  const std::vector<double> reference = thumbnail(render("emblem.art", 96), 96);
  for (const Row &row : rows) {
    SCOPED_TRACE(row.size);
    const std::size_t bytes = static_cast<std::size_t>(row.size * row.size) * 4;
    ASSERT_EQ(row.stored, bytes + 1);
    EXPECT_EQ(row.data[bytes], 0);
    const Pixels icon(row.data, row.data + bytes);
    ASSERT_EQ(icon, render(row.source, row.size));
    // The simplified small drawings must still read as the same emblem.
    EXPECT_LT(mean_difference(thumbnail(icon, row.size), reference), kSameEmblem);
  }
  // ...and that measure does tell different pictures apart.
  for (const char *other : {"success.art", "error.art"}) {
    EXPECT_GT(mean_difference(thumbnail(render(other, 96), 96), reference), kSameEmblem) << other;
  }
}

TEST(ArtRasteriser, CoverageCompositingAndGradientsComeOutStraight) {
  struct Row {
    const char *text;
    int size, x, y;
    std::array<int, 4> rgba;
  };
  const std::array<Row, 9> rows{{
      {"canvas 4\nrect #ff0000 0 0 2 4", 4, 1, 3, {255, 0, 0, 255}},
      {"canvas 4\nrect #ff0000 0 0 2 4", 4, 2, 0, {0, 0, 0, 0}},
      {"canvas 2\nrect #ffffff 0 0 1 1", 1, 0, 0, {255, 255, 255, 64}},
      {"canvas 1\nrect #ff0000 0 0 1 1\nrect #0000ff80 0 0 1 1", 1, 0, 0, {127, 0, 128, 255}},
      {"canvas 4\nrect #000000>#ffffff 0 0 4 4", 4, 0, 0, {32, 32, 32, 255}},
      {"canvas 4\nrect #000000>#ffffff 0 0 4 4", 4, 0, 3, {223, 223, 223, 255}},
      {"// a comment\ncircle #00ff00 50 50 50 // and another", 10, 5, 5, {0, 255, 0, 255}},
      {"canvas 10\nring #0000ff 5 5 4 2", 10, 1, 5, {0, 0, 255, 255}},
      {"canvas 10\nring #0000ff 5 5 4 2", 10, 5, 5, {0, 0, 0, 0}},
  }};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.text);
    const Pixels px = render_text(row.text, row.size);
    const std::uint8_t *p = pixel(px, row.size, row.x, row.y);
    EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), row.rgba);
  }
}

TEST(ArtParser, RejectsMalformedSourcesNamingTheLine) {
  struct Row {
    const char *text;
    int line;
  };
  const std::array<Row, 10> rows{{
      {"blob #ffffff 1 2 3", 1},
      {"canvas 10\n\ncircle #ffffff 1 2", 3},
      {"circle #ggffff 1 2 3", 1},
      {"circle #ffffff 1 2 x", 1},
      {"poly #000000 1 2 3 4", 1},
      {"stroke #000000 0 1 1 2 2", 1},
      {"rect #000000 5 5 1 1", 1},
      {"rect #000000 0 0 4 4 3", 1},
      {"ring #000000 5 5 3 0", 1},
      {"circle #000000 1 2 3\ncanvas 50", 2},
  }};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.text);
    std::istringstream in(row.text);
    try {
      artgen::parse(in);
      ADD_FAILURE() << "accepted";
    } catch (const artgen::ParseError &e) {
      EXPECT_EQ(e.line(), row.line) << e.what();
    }
  }
}

TEST(ArtPng, RoundTripsThroughFltkAcrossSeveralDeflateBlocks) {
  // 300 x 100 pixels need three stored blocks; the pattern covers every byte value and alpha.
  const int w = 300, h = 100;
  Pixels px(static_cast<std::size_t>(w * h * 4));
  for (std::size_t i = 0; i < px.size(); ++i)
    px[i] = static_cast<std::uint8_t>((i * 7919U) >> 3);
  const Pixels png = artgen::encode_png(px, w, h);
  Fl_PNG_Image image("round-trip.png", png.data(), static_cast<int>(png.size()));
  ASSERT_EQ(image.fail(), 0);
  EXPECT_EQ(image.w(), w);
  EXPECT_EQ(image.h(), h);
  EXPECT_EQ(decode(image), px);
}

TEST(ArtPng, ChecksumsMatchTheirPublishedCheckValues) {
  const std::string digits = "123456789", wiki = "Wikipedia";
  EXPECT_EQ(artgen::crc32(Pixels(digits.begin(), digits.end())), 0xCBF43926U);
  EXPECT_EQ(artgen::crc32(Pixels{'I', 'D', '1', '2', '3', '4', '5', '6', '7', '8', '9'}, 2),
            0xCBF43926U);
  EXPECT_EQ(artgen::adler32(Pixels(wiki.begin(), wiki.end())), 0x11E60398U);
}

} // namespace
