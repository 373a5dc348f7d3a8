/*
 * Draws the built-in layer from simple shapes on a premultiplied float canvas, then converts it to
 * straight-alpha 8-bit pixels and from those to the requested depth. Every shape ends in
 * Canvas::Fill, which tests sample points against an inside function and blends the colour over
 * what is already there. The order of the calls in MakeTestCard is therefore the stacking order.
 * Because all depths start from the same 8-bit pixels, the deeper versions show the same picture
 * with no finer steps.
 */
#include "cli/TestCard.h"

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "cli/ChannelConversion.h"

namespace lumivane::cli {
namespace {

using standalone::Image;
using standalone::PixelDepth;

// Straight colour with components from 0 to 1. Fill multiplies it by the coverage, so it must not
// be premultiplied beforehand.
struct Colour {
  float r, g, b;
};

// Premultiplied RGBA canvas; shapes are laid over one another with coverage from 4 x 4 samples
// per pixel, which gives them soft edges.
class Canvas {
 public:
  // All zeros is transparent black, so whatever no shape touches stays transparent.
  Canvas(int width, int height)
      : width_(width),
        height_(height),
        rgba_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0.0f) {}

  // `inside(x, y)` in pixel units, pixel centres at +0.5; only the box [x0, x1) x [y0, y1) is visited.
  void Fill(int x0, int y0, int x1, int y1, Colour colour, const std::function<bool(double, double)>& inside) {
    // The box is clipped to the canvas here, so a shape may hang over an edge without writing
    // outside rgba_.
    for (int y = std::max(y0, 0); y < std::min(y1, height_); ++y) {
      for (int x = std::max(x0, 0); x < std::min(x1, width_); ++x) {
        int hits = 0;
        for (int sy = 0; sy < 4; ++sy) {
          // The samples sit at 1/8, 3/8, 5/8 and 7/8 of the pixel in both directions, which keeps
          // them symmetric about its centre.
          for (int sx = 0; sx < 4; ++sx) hits += inside(x + (sx + 0.5) / 4.0, y + (sy + 0.5) / 4.0) ? 1 : 0;
        }
        if (hits == 0) continue;
        const float coverage = static_cast<float>(hits) / 16.0f;
        float* p =
            &rgba_[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 4];
        // The usual "over" blend for premultiplied colour. White at coverage 0.5 on an empty pixel
        // gives 0.5 in all four channels, and the same again gives 0.5 + 0.5 * 0.5 = 0.75.
        const float keep = 1.0f - coverage;
        p[0] = colour.r * coverage + p[0] * keep;
        p[1] = colour.g * coverage + p[1] * keep;
        p[2] = colour.b * coverage + p[2] * keep;
        p[3] = coverage + p[3] * keep;
      }
    }
  }

  void Disc(double cx, double cy, double radius, Colour colour) {
    // The box must hold the whole disc, since Fill looks nowhere else. The spare pixels make up
    // for int() cutting off fractions and for the exclusive upper end: centre 960 and radius 16
    // give 943 to 978 around a disc from 944 to 976.
    Fill(int(cx - radius) - 1, int(cy - radius) - 1, int(cx + radius) + 2, int(cy + radius) + 2, colour,
         [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius; });
  }

  void Box(double x0, double y0, double x1, double y1, Colour colour) {
    Fill(int(x0) - 1, int(y0) - 1, int(x1) + 2, int(y1) + 2, colour,
         [=](double x, double y) { return x >= x0 && x < x1 && y >= y0 && y < y1; });
  }

  // A square of half-size `half` turned by `degrees` about its centre.
  void TurnedSquare(double cx, double cy, double half, double degrees, Colour colour) {
    const double angle = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(angle), s = std::sin(angle);
    // A corner lies 1.414 times `half` from the centre, so 1.5 covers any angle. For a half-size
    // of 34 the reach is 53 and the corners are about 48 away.
    const int reach = int(half * 1.5) + 2;
    Fill(int(cx) - reach, int(cy) - reach, int(cx) + reach, int(cy) + reach, colour, [=](double x, double y) {
      // The sample is turned back by the angle into the square's own axes, where the test is a
      // plain comparison with `half`.
      const double u = (x - cx) * c + (y - cy) * s;
      const double v = -(x - cx) * s + (y - cy) * c;
      return std::fabs(u) <= half && std::fabs(v) <= half;
    });
  }

  void Triangle(double ax, double ay, double bx, double by, double qx, double qy, Colour colour) {
    // Cross product whose sign tells on which side of the line from (x0, y0) to (x1, y1) the point
    // lies. Zero means on the line.
    const auto edge = [](double x0, double y0, double x1, double y1, double x, double y) {
      return (x1 - x0) * (y - y0) - (y1 - y0) * (x - x0);
    };
    const int x0 = int(std::min({ax, bx, qx})) - 1, x1 = int(std::max({ax, bx, qx})) + 2;
    const int y0 = int(std::min({ay, by, qy})) - 1, y1 = int(std::max({ay, by, qy})) + 2;
    Fill(x0, y0, x1, y1, colour, [=](double x, double y) {
      const double e0 = edge(ax, ay, bx, by, x, y), e1 = edge(bx, by, qx, qy, x, y), e2 = edge(qx, qy, ax, ay, x, y);
      // Accepting all signs positive or all negative lets the corners be given in either winding.
      // Points on an edge count as inside.
      return (e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0);
    });
  }

  // Block letters from a 5 x 7 font, `scale` pixels per dot.
  void Text(const char* text, double left, double top, double scale, Colour colour) {
    for (int i = 0; text[i] != '\0'; ++i) {
      // A character without a glyph, such as a space, returns null and draws nothing, but still
      // takes up its place because `x` depends on `i`.
      const unsigned char* rows = Glyph(text[i]);
      for (int row = 0; row < 7 && rows != nullptr; ++row) {
        for (int col = 0; col < 5; ++col) {
          // The highest of the five bits is the leftmost dot: column 0 tests 0x10 and column 4
          // tests 0x01.
          if (rows[row] & (0x10 >> col)) {
            // A letter takes six dots of width, five for the glyph and one as the gap to the next.
            const double x = left + (i * 6 + col) * scale, y = top + row * scale;
            // Dots are drawn at 0.85 of their pitch, so thin gaps remain between them. At scale 5
            // a dot is 4.25 pixels wide with 0.75 pixels free.
            Box(x, y, x + scale * 0.85, y + scale * 0.85, colour);
          }
        }
      }
    }
  }

  // Straight-alpha ARGB pixels, 8 bits per channel.
  Image To8Bit() const {
    Image image(PixelDepth::k8, width_, height_);
    auto pixels = image.Pixels<PF_Pixel8>();
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      const float* p = &rgba_[i * 4];
      const float a = p[3];
      const auto channel = [](float v) { return static_cast<A_u_char>(IntegerFromFloat(v, 255)); };
      // The canvas is premultiplied and these pixels are not, so the colours go through the
      // division by alpha while alpha itself is converted directly.
      pixels[i] = PF_Pixel8{channel(a), channel(UnpremultipliedOrKept(p[0], a)),
                            channel(UnpremultipliedOrKept(p[1], a)), channel(UnpremultipliedOrKept(p[2], a))};
    }
    return image;
  }

 private:
  // Holds just the letters the card's two lines use. A new text with other letters needs their
  // glyphs added here, or they come out as blanks.
  static const unsigned char* Glyph(char c) {
    static const unsigned char kL[7] = {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F};
    static const unsigned char kU[7] = {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E};
    static const unsigned char kM[7] = {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11};
    static const unsigned char kI[7] = {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x1F};
    static const unsigned char kV[7] = {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04};
    static const unsigned char kA[7] = {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11};
    static const unsigned char kN[7] = {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11};
    static const unsigned char kE[7] = {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F};
    switch (c) {
      case 'L':
        return kL;
      case 'U':
        return kU;
      case 'M':
        return kM;
      case 'I':
        return kI;
      case 'V':
        return kV;
      case 'A':
        return kA;
      case 'N':
        return kN;
      case 'E':
        return kE;
      default:
        return nullptr;
    }
  }

  int width_;
  int height_;
  std::vector<float> rgba_;
};

// Full-saturation colour wheel, one turn from red back to red. Each channel is a clipped triangle
// wave, shifted by a third of a turn against the others: 0 gives red, 1/3 green, 2/3 blue, and
// 1/12 gives (1, 0.5, 0), an orange.
Colour Hue(double turns) {
  const auto wave = [&](double offset) {
    const double v = std::fabs(std::fmod(turns * 6.0 + offset, 6.0) - 3.0) - 1.0;
    return static_cast<float>(std::clamp(v, 0.0, 1.0));
  };
  return Colour{wave(0.0), wave(4.0), wave(2.0)};
}

Image ToDepth(const Image& eight, PixelDepth depth) {
  if (depth == PixelDepth::k8) return eight;
  Image image(depth, eight.width(), eight.height());
  const auto source = eight.Pixels<PF_Pixel8>();
  if (depth == PixelDepth::k16) {
    auto pixels = image.Pixels<PF_Pixel16>();
    // Goes by way of the 16-bit file range, because the host's 16-bit pixels end at 32768 and not
    // at 65535.
    const auto widen = [](A_u_char v) { return HostFromFile16(File16From8(v)); };
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      const PF_Pixel8& s = source[i];
      pixels[i] = PF_Pixel16{widen(s.alpha), widen(s.red), widen(s.green), widen(s.blue)};
    }
  } else {
    auto pixels = image.Pixels<PF_PixelFloat>();
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      const PF_Pixel8& s = source[i];
      pixels[i] = PF_PixelFloat{FloatFrom8(s.alpha), FloatFrom8(s.red), FloatFrom8(s.green), FloatFrom8(s.blue)};
    }
  }
  return image;
}

}  // namespace

Image MakeTestCard(PixelDepth depth) {
  Canvas canvas(kTestCardWidth, kTestCardHeight);
  const double cx = kTestCardWidth / 2.0, cy = kTestCardHeight / 2.0;

  // The middle: a white core inside a ring of rainbow discs and a turned magenta square.
  canvas.TurnedSquare(cx, cy, 34, 45, Colour{1.0f, 0.1f, 0.8f});
  for (int i = 0; i < 12; ++i) {
    // Steps of 30 degrees put neighbouring disc centres about 30 pixels apart, which leaves
    // roughly 8 pixels between discs of radius 11.
    const double angle = i * std::numbers::pi / 6.0;
    canvas.Disc(cx + 58 * std::cos(angle), cy + 58 * std::sin(angle), 11, Hue(i / 12.0));
  }
  canvas.Disc(cx, cy, 16, Colour{1.0f, 1.0f, 1.0f});
  canvas.Box(cx - 160, cy - 4, cx - 90, cy + 4, Colour{0.2f, 1.0f, 1.0f});
  canvas.Box(cx + 90, cy - 4, cx + 160, cy + 4, Colour{1.0f, 0.9f, 0.1f});

  // Around the default centre (a quarter of the way in from the top left).
  const double qx = kTestCardWidth * 0.25, qy = kTestCardHeight * 0.25;
  canvas.Disc(qx, qy, 20, Colour{1.0f, 0.55f, 0.0f});
  canvas.Box(qx + 14, qy - 30, qx + 40, qy - 4, Colour{0.1f, 1.0f, 0.3f});
  canvas.Triangle(qx - 40, qy + 30, qx - 8, qy + 30, qx - 24, qy + 4, Colour{0.2f, 0.4f, 1.0f});

  // Elsewhere, and a line of letters for fine detail.
  canvas.Disc(1500, 300, 60, Colour{1.0f, 0.15f, 0.15f});
  canvas.Triangle(1330, 860, 1470, 860, 1400, 740, Colour{0.3f, 1.0f, 0.2f});
  canvas.TurnedSquare(400, 800, 55, 20, Colour{0.6f, 0.3f, 1.0f});
  // Half the text's width is taken off to centre it: 15 characters of 6 dots at 5 pixels are 450
  // pixels, so it starts at 960 - 225 = 735. A changed text or scale needs the same numbers
  // changed here.
  canvas.Text("LUMIVANE LUMINA", cx - 15 * 6 * 5 / 2.0, cy + 110, 5, Colour{1.0f, 1.0f, 1.0f});
  canvas.Text("LUMIVANE", cx - 8 * 6 * 2 / 2.0, cy - 110, 2, Colour{0.9f, 0.95f, 1.0f});

  return ToDepth(canvas.To8Bit(), depth);
}

}  // namespace lumivane::cli
