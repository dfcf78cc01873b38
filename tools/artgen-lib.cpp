/*
 * Turns a line-based drawing description into shapes, samples those into straight RGBA bytes, and
 * wraps the bytes as a PNG or as the text of a C array. Parsing validates a statement while
 * building its Shape, so the sampling code indexes points and divides by radii without checking
 * again. Shapes stay in source order, which is also paint order: later ones composite over earlier
 * ones. Colours are premultiplied from colour_at until store_pixel divides the alpha back out. The
 * encoders see just a pixel buffer with its dimensions and throw std::invalid_argument when the
 * two disagree.
 */
#include "artgen-lib.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>

namespace artgen {

ParseError::ParseError(int line, const std::string &what)
    : std::runtime_error("line " + std::to_string(line) + ": " + what), line_(line) {}

// ---- parsing -------------------------------------------------------------------------------

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  const int lower = std::tolower(static_cast<unsigned char>(c));
  if (lower >= 'a' && lower <= 'f')
    return lower - 'a' + 10;
  return -1;
}

bool parse_colour(const std::string &text, Rgba &out) {
  if ((text.size() != 7 && text.size() != 9) || text[0] != '#')
    return false;
  // Alpha starts at 1, so the six-digit form is opaque: "#ff8000" gives 1, 128/255, 0, 1.
  std::array<double, 4> channel{0, 0, 0, 1};
  // Steps over digit pairs after the '#'. The accepted lengths, 7 and 9, leave an even number of
  // digits, so text[i + 1] always exists.
  for (std::size_t i = 1, c = 0; i < text.size(); i += 2, ++c) {
    const int hi = hex_digit(text[i]);
    const int lo = hex_digit(text[i + 1]);
    if (hi < 0 || lo < 0)
      return false;
    channel[c] = (hi * 16 + lo) / 255.0;
  }
  out = {channel[0], channel[1], channel[2], channel[3]};
  return true;
}

// Splits at the first '>' only. A second one ends up in the bottom half, which then fails the
// length and digit checks and is reported as a bad paint.
Paint parse_paint(const std::string &text, int line) {
  const std::size_t arrow = text.find('>');
  Paint paint;
  const bool ok = arrow == std::string::npos
                      ? parse_colour(text, paint.top)
                      : parse_colour(text.substr(0, arrow), paint.top) &&
                            parse_colour(text.substr(arrow + 1), paint.bottom);
  if (!ok)
    throw ParseError(line, "bad paint '" + text + "' (want #rrggbb[aa] or #top>#bottom)");
  // Without this copy a solid colour would fade towards the default bottom, which is fully
  // transparent.
  if (arrow == std::string::npos)
    paint.bottom = paint.top;
  return paint;
}

std::vector<double> parse_numbers(std::istringstream &words, int line) {
  std::vector<double> numbers;
  std::string word;
  while (words >> word) {
    // std::stod stops quietly at the first character it cannot use, so the consumed length is
    // compared with the word: "12px" consumes 2 of 4 and is rejected. Words that make it throw get
    // 0, which never matches because an extracted word is not empty. It also accepts "inf" and
    // "nan", hence the isfinite test.
    std::size_t used = 0;
    double value = 0;
    try {
      value = std::stod(word, &used);
    } catch (const std::exception &) {
      used = 0;
    }
    if (used != word.size() || !std::isfinite(value))
      throw ParseError(line, "bad number '" + word + "'");
    numbers.push_back(value);
  }
  return numbers;
}

void require(bool condition, int line, const char *what) {
  if (!condition)
    throw ParseError(line, what);
}

std::vector<Point> as_points(const std::vector<double> &numbers, std::size_t first) {
  std::vector<Point> points;
  for (std::size_t i = first; i + 1 < numbers.size(); i += 2)
    points.push_back({numbers[i], numbers[i + 1]});
  return points;
}

// Needs a non-empty extent, since the box is seeded from the first point. The result serves twice:
// covers rejects points outside it, and colour_at stretches the gradient over its height.
void set_bounds(Shape &s, const std::vector<Point> &extent, double grow) {
  s.lo = s.hi = extent.front();
  for (const Point &p : extent) {
    s.lo = {std::min(s.lo.x, p.x), std::min(s.lo.y, p.y)};
    s.hi = {std::max(s.hi.x, p.x), std::max(s.hi.y, p.y)};
  }
  s.lo = {s.lo.x - grow, s.lo.y - grow};
  s.hi = {s.hi.x + grow, s.hi.y + grow};
}

void build_round(Shape &s, const std::vector<double> &n, int line) {
  const std::size_t want = s.kind == Kind::Circle ? 3 : 4;
  // The count must be checked before anything below indexes n.
  require(n.size() == want, line,
          s.kind == Kind::Circle    ? "circle wants: cx cy r"
          : s.kind == Kind::Ellipse ? "ellipse wants: cx cy rx ry"
                                    : "ring wants: cx cy r width");
  const Point c{n[0], n[1]};
  s.points = {c};
  s.radii = {n[2], s.kind == Kind::Ellipse ? n[3] : n[2]};
  s.width = s.kind == Kind::Ring ? n[3] : 0;
  require(s.radii.x > 0 && s.radii.y > 0, line, "radii must be positive");
  require(s.kind != Kind::Ring || s.width > 0, line, "ring width must be positive");
  // A ring's radius runs along the middle of its band, so half the width lies outside it: radius
  // 10 with width 4 reaches 12. For circles and ellipses the width is 0 and the reach is the
  // radius itself.
  const Point reach{s.radii.x + s.width / 2, s.radii.y + s.width / 2};
  set_bounds(s, {{c.x - reach.x, c.y - reach.y}, {c.x + reach.x, c.y + reach.y}}, 0);
}

void build_rect(Shape &s, const std::vector<double> &n, int line) {
  require(n.size() == 4 || n.size() == 5, line, "rect wants: x0 y0 x1 y1 [corner radius]");
  require(n[0] < n[2] && n[1] < n[3], line, "rect corners must run top-left to bottom-right");
  s.points = {{n[0], n[1]}, {n[2], n[3]}};
  // A corner radius may be at most half the shorter side, 10 for a 40 by 20 rectangle. Anything
  // larger would turn the inner rectangle used by inside_rect inside out.
  const double limit = std::min(n[2] - n[0], n[3] - n[1]) / 2;
  s.radii.x = n.size() == 5 ? n[4] : 0;
  require(s.radii.x >= 0 && s.radii.x <= limit, line, "corner radius out of range");
  set_bounds(s, s.points, 0);
}

void build_path(Shape &s, const std::vector<double> &n, int line) {
  const bool stroke = s.kind == Kind::Stroke;
  // A stroke's first number is its width and the points follow, so "4 10 10 50 10" is width 4 and
  // two points. Testing the size against this offset first keeps the unsigned subtraction below
  // from wrapping.
  const std::size_t first = stroke ? 1 : 0;
  require(n.size() > first && (n.size() - first) % 2 == 0, line, "coordinates come in x y pairs");
  s.points = as_points(n, first);
  require(s.points.size() >= (stroke ? 2U : 3U), line,
          stroke ? "stroke wants: width and 2+ points" : "poly wants 3+ points");
  s.width = stroke ? n[0] : 0;
  require(!stroke || s.width > 0, line, "stroke width must be positive");
  // The box grows by half the width so that the round ends and joins of a stroke are not cut off
  // by the box test in covers.
  set_bounds(s, s.points, s.width / 2);
}

Kind kind_of(const std::string &word, int line) {
  static const std::array<std::pair<const char *, Kind>, 6> names{{{"circle", Kind::Circle},
                                                                   {"ellipse", Kind::Ellipse},
                                                                   {"ring", Kind::Ring},
                                                                   {"rect", Kind::Rect},
                                                                   {"poly", Kind::Poly},
                                                                   {"stroke", Kind::Stroke}}};
  for (const auto &[name, kind] : names)
    if (word == name)
      return kind;
  throw ParseError(line, "unknown statement '" + word + "'");
}

Shape parse_shape(const std::string &keyword, std::istringstream &words, int line) {
  Shape s;
  s.kind = kind_of(keyword, line);
  std::string paint;
  // The stream is consumed in order: parse took the keyword, this takes the paint as one word
  // without spaces, and parse_numbers reads whatever remains.
  require(static_cast<bool>(words >> paint), line, "missing paint");
  s.paint = parse_paint(paint, line);
  const std::vector<double> n = parse_numbers(words, line);
  if (s.kind == Kind::Rect)
    build_rect(s, n, line);
  else if (s.kind == Kind::Poly || s.kind == Kind::Stroke)
    build_path(s, n, line);
  else
    build_round(s, n, line);
  return s;
}

} // namespace

Artwork parse(std::istream &in) {
  Artwork art;
  std::string text;
  for (int line = 1; std::getline(in, text); ++line) {
    // When there is no "//", find returns npos and substr keeps the whole line.
    std::istringstream words(text.substr(0, text.find("//")));
    std::string keyword;
    // Blank and comment-only lines are skipped but still counted, because the loop header advances
    // the line number that errors report.
    if (!(words >> keyword))
      continue;
    if (keyword != "canvas") {
      art.shapes.push_back(parse_shape(keyword, words, line));
      continue;
    }
    const std::vector<double> n = parse_numbers(words, line);
    require(n.size() == 1 && n[0] > 0, line, "canvas wants one positive extent");
    // Only shapes block this statement, so a repeated canvas line before the first shape replaces
    // the earlier value. With none at all the default extent stays.
    require(art.shapes.empty(), line, "canvas must come before the shapes");
    art.canvas = n[0];
  }
  return art;
}

Artwork load(const std::string &path) {
  std::ifstream in(path);
  if (!in)
    throw std::runtime_error("cannot read " + path);
  // Adds the path to the message and rethrows as a plain runtime_error, so callers of load get the
  // line number only inside the text.
  try {
    return parse(in);
  } catch (const ParseError &e) {
    throw std::runtime_error(path + ": " + e.what());
  }
}

// ---- rasterising ---------------------------------------------------------------------------

namespace {

constexpr int kGrid = 8; // samples per pixel along each axis

// Projects p onto the line through a and b, then clamps t so that the nearest point stays on the
// segment. With a at (0,0), b at (10,0) and p at (13,4), t falls from 1.3 to 1 and the result is 9
// + 16 = 25. A zero-length segment uses t = 0 and measures to a.
double segment_distance_sq(Point p, Point a, Point b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len_sq = dx * dx + dy * dy;
  double t = len_sq > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len_sq : 0;
  t = std::clamp(t, 0.0, 1.0);
  const double ex = p.x - (a.x + t * dx), ey = p.y - (a.y + t * dy);
  return ex * ex + ey * ey;
}

// Even-odd rule: counts the edges crossed by a ray from p towards larger x, so doubly enclosed
// areas of a self-crossing outline are holes. j trails i and starts at the last vertex, which
// closes the outline. The strict comparisons count a vertex at the ray's height for just one side,
// and they also guarantee differing y values, so the division is never by zero.
bool inside_polygon(Point p, const std::vector<Point> &v) {
  bool inside = false;
  for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
    if ((v[i].y > p.y) != (v[j].y > p.y) &&
        p.x < (v[j].x - v[i].x) * (p.y - v[i].y) / (v[j].y - v[i].y) + v[i].x)
      inside = !inside;
  }
  return inside;
}

bool inside_stroke(Point p, const Shape &s) {
  // Half the width, squared, so distances can be compared without a square root. Measuring to the
  // segments gives round caps and joins, and a sample near two segments is still painted once,
  // which keeps translucent strokes even.
  const double reach_sq = s.width * s.width / 4;
  for (std::size_t i = 0; i + 1 < s.points.size(); ++i)
    if (segment_distance_sq(p, s.points[i], s.points[i + 1]) <= reach_sq)
      return true;
  return false;
}

bool inside_rect(Point p, const Shape &s) {
  const Point a = s.points[0], b = s.points[1];
  const double r = s.radii.x;
  // Measures the distance to the rectangle shrunk by r on each side. For a 0 0 20 20 rectangle
  // with radius 5, point (2,2) gives 3 and 3, and 18 <= 25 is inside; point (1,1) gives 32 and is
  // outside. With r = 0 both distances must be 0, so edges count as inside.
  const double dx = std::max({a.x + r - p.x, 0.0, p.x - (b.x - r)});
  const double dy = std::max({a.y + r - p.y, 0.0, p.y - (b.y - r)});
  return dx * dx + dy * dy <= r * r;
}

bool inside_ellipse(Point p, const Shape &s) {
  const double nx = (p.x - s.points[0].x) / s.radii.x, ny = (p.y - s.points[0].y) / s.radii.y;
  return nx * nx + ny * ny <= 1;
}

bool covers(const Shape &s, Point p) {
  if (p.x < s.lo.x || p.x > s.hi.x || p.y < s.lo.y || p.y > s.hi.y)
    return false;
  switch (s.kind) {
  case Kind::Circle:
  case Kind::Ellipse:
    return inside_ellipse(p, s);
  case Kind::Ring:
    return std::abs(std::hypot(p.x - s.points[0].x, p.y - s.points[0].y) - s.radii.x) <=
           s.width / 2;
  case Kind::Rect:
    return inside_rect(p, s);
  case Kind::Poly:
    return inside_polygon(p, s.points);
  case Kind::Stroke:
    return inside_stroke(p, s);
  }
  return false;
}

// Premultiplied, so that "over" and averaging are plain sums.
Rgba colour_at(const Shape &s, double y) {
  const double span = s.hi.y - s.lo.y;
  // The gradient follows the shape's own box, not the canvas. The guard avoids dividing by zero
  // for a box without height.
  const double t = span > 0 ? std::clamp((y - s.lo.y) / span, 0.0, 1.0) : 0;
  const Rgba &a = s.paint.top, &b = s.paint.bottom;
  // Colour and alpha are interpolated separately and multiplied only afterwards.
  const double alpha = a.a + (b.a - a.a) * t;
  return {(a.r + (b.r - a.r) * t) * alpha, (a.g + (b.g - a.g) * t) * alpha,
          (a.b + (b.b - a.b) * t) * alpha, alpha};
}

Rgba sample(const Artwork &art, Point p) {
  Rgba dst;
  for (const Shape &s : art.shapes) {
    if (!covers(s, p))
      continue;
    const Rgba src = colour_at(s, p.y);
    // The share of the picture below that shows through. An opaque source keeps nothing; white at
    // alpha 0.5 over opaque black gives 0.5 grey with alpha 0.5 + 0.5 = 1.
    const double keep = 1 - src.a;
    dst = {src.r + dst.r * keep, src.g + dst.g * keep, src.b + dst.b * keep, src.a + dst.a * keep};
  }
  return dst;
}

std::uint8_t to_byte(double v) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
}

void store_pixel(const Rgba &sum, std::uint8_t *out) {
  const double a = sum.a / (kGrid * kGrid);
  // Alpha that rounds to 0 yields four zero bytes, which also keeps the division below away from
  // zero.
  if (to_byte(a) == 0) {
    std::fill(out, out + 4, std::uint8_t{0});
    return;
  }
  // Dividing by the summed alpha averages over covered samples only, so edges do not darken. If 16
  // of 64 samples are opaque red, a is 0.25 and the scale is 1/16: red stays 255 while alpha
  // becomes 64.
  const double scale = 1.0 / (kGrid * kGrid * a);
  out[0] = to_byte(sum.r * scale);
  out[1] = to_byte(sum.g * scale);
  out[2] = to_byte(sum.b * scale);
  out[3] = to_byte(a);
}

// unit: the source's extent of one sample step.
Rgba pixel_sum(const Artwork &art, int px, int py, double unit) {
  Rgba sum;
  for (int sy = 0; sy < kGrid; ++sy) {
    for (int sx = 0; sx < kGrid; ++sx) {
      // The 0.5 puts samples at the centres of their cells. With canvas 100 and size 50 the unit
      // is 0.25, so pixel 0 is sampled from 0.125 to 1.875.
      const Rgba c = sample(art, {(px * kGrid + sx + 0.5) * unit, (py * kGrid + sy + 0.5) * unit});
      sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b, sum.a + c.a};
    }
  }
  return sum;
}

} // namespace

std::vector<std::uint8_t> rasterise(const Artwork &art, int size) {
  if (size <= 0)
    throw std::invalid_argument("size must be positive");
  // Widened before multiplying, so the product is not computed in int.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) *
                                   4);
  const double unit = art.canvas / size / kGrid;
  std::uint8_t *out = pixels.data();
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px, out += 4)
      store_pixel(pixel_sum(art, px, py, unit), out);
  }
  return pixels;
}

// ---- encoding ------------------------------------------------------------------------------

std::uint32_t crc32(const std::vector<std::uint8_t> &bytes, std::size_t first) {
  // Built once, on the first call; each entry is the effect of shifting one byte value through the
  // reflected polynomial, which lets the loop below go byte by byte.
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k)
        c = (c & 1U) ? 0xEDB88320U ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  // Starts with all bits set and inverts at the end, so an empty range gives 0.
  std::uint32_t crc = 0xFFFFFFFFU;
  for (std::size_t i = first; i < bytes.size(); ++i)
    crc = table[(crc ^ bytes[i]) & 0xFFU] ^ (crc >> 8);
  return ~crc;
}

// a is 1 plus the sum of the bytes and b sums the successive values of a. Reducing both at every
// step keeps them within 16 bits, as the packing needs. The single byte 1 gives 0x00020002.
std::uint32_t adler32(const std::vector<std::uint8_t> &data) {
  std::uint32_t a = 1, b = 0;
  for (const std::uint8_t byte : data) {
    a = (a + byte) % 65521U;
    b = (b + a) % 65521U;
  }
  return (b << 16) | a;
}

namespace {

void put32(std::vector<std::uint8_t> &out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void put_chunk(std::vector<std::uint8_t> &out, const char *type,
               const std::vector<std::uint8_t> &data) {
  put32(out, static_cast<std::uint32_t>(data.size()));
  // Taken after the length is written, because the checksum covers the type and data but not the
  // length.
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put32(out, crc32(out, start));
}

// The pictures are tiny, so stored (uncompressed) deflate blocks are good enough.
std::vector<std::uint8_t> zlib_stored(const std::vector<std::uint8_t> &raw) {
  std::vector<std::uint8_t> z{0x78, 0x01};
  std::size_t pos = 0;
  // Runs at least once, so empty input still gets a final block.
  do {
    // The block length field has 16 bits. 70000 bytes become a block of 65535 and a last one of
    // 4465.
    const std::size_t len = std::min<std::size_t>(raw.size() - pos, 65535);
    const bool last = pos + len == raw.size();
    const auto len16 = static_cast<std::uint16_t>(len);
    const auto nlen16 = static_cast<std::uint16_t>(~len16);
    // The length and its complement go low byte first, unlike the big-endian values from put32.
    z.insert(z.end(), {static_cast<std::uint8_t>(last ? 1 : 0), static_cast<std::uint8_t>(len16),
                       static_cast<std::uint8_t>(len16 >> 8), static_cast<std::uint8_t>(nlen16),
                       static_cast<std::uint8_t>(nlen16 >> 8)});
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
             raw.begin() + static_cast<std::ptrdiff_t>(pos + len));
    pos += len;
  } while (pos < raw.size());
  // The checksum covers the raw bytes, without the block headers.
  put32(z, adler32(raw));
  return z;
}

} // namespace

std::vector<std::uint8_t> encode_png(const std::vector<std::uint8_t> &rgba, int width, int height) {
  if (width <= 0 || height <= 0 ||
      rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
    throw std::invalid_argument("pixel buffer does not match the image size");
  // Each row gains a filter byte in front, so a 2 by 1 image yields 9 raw bytes.
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  std::vector<std::uint8_t> raw;
  raw.reserve((row + 1) * static_cast<std::size_t>(height));
  for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
    raw.push_back(0); // filter: none
    raw.insert(raw.end(), rgba.begin() + static_cast<std::ptrdiff_t>(y * row),
               rgba.begin() + static_cast<std::ptrdiff_t>((y + 1) * row));
  }
  std::vector<std::uint8_t> header;
  put32(header, static_cast<std::uint32_t>(width));
  put32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {8, 6, 0, 0, 0}); // 8-bit RGBA, deflate, no filter, no interlace
  std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  put_chunk(png, "IHDR", header);
  put_chunk(png, "IDAT", zlib_stored(raw));
  put_chunk(png, "IEND", {});
  return png;
}

std::string encode_header(const std::vector<std::uint8_t> &rgba, int size, const std::string &name,
                          const std::string &source) {
  // The name is pasted into C code as the array's identifier and into the include guard, so it
  // must be letters, digits and underscores without a leading digit.
  const bool identifier = !name.empty() && std::isdigit(static_cast<unsigned char>(name[0])) == 0 &&
                          std::all_of(name.begin(), name.end(), [](unsigned char c) {
                            return std::isalnum(c) != 0 || c == '_';
                          });
  if (!identifier || size <= 0 ||
      rgba.size() != static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4)
    throw std::invalid_argument("bad array name or pixel buffer size");
  const std::string dim = std::to_string(size);
  std::string guard = "ARTGEN_" + name + "_H";
  std::transform(guard.begin(), guard.end(), guard.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  std::ostringstream out;
  out << "// Generated by artgen from " << source << "; edit that source, not this file.\n"
      << "#ifndef " << guard << "\n#define " << guard << "\n\n"
      << "[[maybe_unused]] static const unsigned char " << name << "[" << dim << " * " << dim
      << " * 4 + 1] = {\n";
  static const char digits[] = "0123456789abcdef";
  // Sixteen bytes, or four pixels, go on each text line, with every byte looked up as two hex
  // digits.
  for (std::size_t i = 0; i < rgba.size(); ++i) {
    out << (i % 16 == 0 ? "  " : " ") << "0x" << digits[rgba[i] >> 4] << digits[rgba[i] & 15] << ','
        << (i % 16 == 15 ? "\n" : "");
  }
  // A full last line has already ended itself. Size 2 has 16 bytes and needs no newline here,
  // while size 1 has 4 and does. The extra 0 fills the "+ 1" element in the declared length.
  out << (rgba.size() % 16 == 0 ? "" : "\n") << "  0}; // trailing zero byte, kept by convention\n"
      << "\n#endif\n";
  return out.str();
}

} // namespace artgen
