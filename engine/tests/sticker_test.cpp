/*
 * Tests for turning captured animation frames into a sticker. fit_side pads a frame to a centred
 * square and scales it to kStickerSide, and fit_pixels does the same for pixel art without making
 * new colours. encode_fitted walks the attempts from fit_ladder, picks frames for each with
 * attempt_frames and encodes them until one result is within the byte limit. An encoder that
 * reports chosen sizes lets the ladder run on tiny frames, and one test runs the real animated PNG
 * path. The apng::Writer tests check the messages it returns for bad headers and for frames of the
 * wrong form, size, number or order.
 */
#include "image/sticker_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "export_fixture.h"
#include "image/apng_encode.h"

namespace scrivel::sticker_export {
namespace {

using testing_support::image_of;

// One colour over the whole frame, fully opaque; the red byte tells frames apart.
RgbaImage solid(uint32_t width, uint32_t height, uint8_t red) {
  return image_of(width, height, [red](uint32_t, uint32_t) {
    return std::array<uint8_t, 4>{red, 40, 90, 255};
  });
}

// Pixels are RGBA rows of width × 4 bytes, so alpha is byte 3 of the pixel starting at (y × width
// + x) × 4.
uint8_t alpha_at(const RgbaImage& image, uint32_t x, uint32_t y) {
  return image.pixels[(size_t(y) * image.width + x) * 4 + 3];
}

TEST(StickerFit, FramesBecomeCentredSquares) {
  // 300 x 200 sits on a 300 x 300 square 50 rows down; scaled by 408/300 the band is rows 68..340.
  const RgbaImage wide = fit_side(solid(300, 200, 200));
  ASSERT_EQ(wide.width, kStickerSide);
  ASSERT_EQ(wide.height, kStickerSide);
  // Row 60 lies in the transparent top band, row 204 inside the picture, row 350 in the bottom
  // band.
  EXPECT_EQ(alpha_at(wide, 204, 60), 0);
  EXPECT_EQ(alpha_at(wide, 204, 204), 255);
  EXPECT_EQ(alpha_at(wide, 204, 350), 0);
  // The tall frame pads sideways instead: 100 by 600 sits 250 columns in on a 600 square, and
  // 408/600 puts it at columns 170 to 238, so column 10 is clear and 204 opaque.
  const RgbaImage tall = fit_side(solid(100, 600, 200));
  EXPECT_EQ(alpha_at(tall, 10, 204), 0);
  EXPECT_EQ(alpha_at(tall, 204, 204), 255);

  // Already 408 a side: kept as it is.
  const RgbaImage exact = image_of(408, 408, [](uint32_t x, uint32_t y) {
    return std::array<uint8_t, 4>{uint8_t(x), uint8_t(y), uint8_t(x ^ y), 255};
  });
  // Equal pixels show that a frame of the exact size is neither resampled nor padded.
  EXPECT_EQ(fit_side(exact).pixels, exact.pixels);
}

TEST(StickerFit, PixelArtIsScaledWithoutNewColours) {
  const RgbaImage art = image_of(10, 4, [](uint32_t x, uint32_t y) {
    return std::array<uint8_t, 4>{uint8_t(x * 25), uint8_t(y * 60), 7, 255};
  });
  const RgbaImage fitted = fit_pixels(art);
  ASSERT_EQ(fitted.width, kPixelArtSide);
  ASSERT_EQ(fitted.height, kPixelArtSide);
  std::set<std::array<uint8_t, 4>> source, seen;
  for (size_t i = 0; i < art.pixels.size(); i += 4)
    source.insert({art.pixels[i], art.pixels[i + 1], art.pixels[i + 2], art.pixels[i + 3]});
  // The transparent colour is added because the 10 by 4 picture is padded to a square; seen must
  // equal source, so scaling copies pixels and blends none.
  source.insert({0, 0, 0, 0});
  for (size_t i = 0; i < fitted.pixels.size(); i += 4)
    seen.insert(
        {fitted.pixels[i], fitted.pixels[i + 1], fitted.pixels[i + 2], fitted.pixels[i + 3]});
  EXPECT_EQ(seen, source);
}

TEST(StickerFit, UnusableFramesGiveEmptyPictures) {
  RgbaImage broken = solid(4, 4, 1);
  // Ten bytes cannot hold a 4 by 4 RGBA frame, which needs 64, so fit_side gives an empty picture;
  // so does fit_pixels for an empty image.
  broken.pixels.resize(10);
  EXPECT_TRUE(fit_side(broken).pixels.empty());
  EXPECT_TRUE(fit_pixels(RgbaImage{}).pixels.empty());
}

TEST(StickerFit, LadderTriesCheaperEncodingsThenShorterDurations) {
  // Attempts are {fps, duration, colours}: the frame rate drops 12, 10, 8 with colours 0, then
  // colours go 256 and 64, then the duration shortens by 1 s while it stays at least 1 s.
  EXPECT_EQ(
      fit_ladder(3),
      (std::vector<Attempt>{
          {12, 3, 0}, {10, 3, 0}, {8, 3, 0}, {8, 3, 256}, {8, 3, 64}, {8, 2, 64}, {8, 1, 64}}));
  const auto ladder = fit_ladder(2.5f);
  // For 2.5 s only 1.5 remains after shortening, so six steps; for 1 s nothing does, so five.
  ASSERT_EQ(ladder.size(), 6u);
  EXPECT_EQ(ladder.back(), (Attempt{8, 1.5f, 64}));
  EXPECT_EQ(fit_ladder(1).size(), 5u);
  // A zero, negative or non-finite duration gives no attempts at all.
  for (float bad : {0.0f, -1.0f, NAN, INFINITY}) EXPECT_TRUE(fit_ladder(bad).empty()) << bad;
}

TEST(StickerFit, AttemptsPickCapturedFramesAtTheirRate) {
  std::vector<RgbaImage> captured;
  // 36 one-pixel frames whose red byte is their index, so the picks below read back which frames
  // were chosen.
  for (uint8_t i = 0; i < 36; ++i) captured.push_back(solid(1, 1, i));
  auto picks = [&](Attempt attempt) {
    std::vector<int> out;
    for (const RgbaImage* frame : attempt_frames(attempt, captured))
      out.push_back(frame->pixels[0]);
    return out;
  };
  EXPECT_EQ(picks({12, 3, 0}).size(), 36u);
  // Picks match captured index floor(i × 12 / fps): at 10 fps, i = 5 gives 6, so frame 5 is
  // skipped, and 30 frames fill 3 s.
  const auto ten = picks({10, 3, 0});
  ASSERT_EQ(ten.size(), 30u);
  EXPECT_EQ(std::vector<int>(ten.begin(), ten.begin() + 7),
            (std::vector<int>{0, 1, 2, 3, 4, 6, 7}));
  // At 8 fps for 1 s the picks are floor(i × 1.5) for i = 0 to 7.
  EXPECT_EQ(picks({8, 1, 64}), (std::vector<int>{0, 1, 3, 4, 6, 7, 9, 10}));
  // Frames past the captured ones are left out.
  EXPECT_EQ(picks({12, 4, 0}).size(), 36u);
  EXPECT_TRUE(picks({0, 3, 0}).empty());
}

// An encoder that reports made-up sizes per attempt, so the ladder runs on tiny frames.
AttemptEncoder sized(std::vector<size_t> sizes, std::vector<Attempt>* seen = nullptr) {
  return
      [sizes, seen, call = size_t(0)](
          const Attempt& attempt, std::span<const RgbaImage* const>,
          std::span<const RgbaImage>) mutable -> std::variant<std::vector<uint8_t>, std::string> {
        if (seen) seen->push_back(attempt);
        // Sizes are handed out in call order; past the list each call gets 900000 bytes.
        const size_t size = call < sizes.size() ? sizes[call] : 900000;
        ++call;
        return std::vector<uint8_t>(size, uint8_t(call));
      };
}

TEST(StickerFit, FirstAttemptWithinTheLimitWins) {
  // 24 frames over 2 s; the first attempt reports 600000 bytes, over the limit, the second, at 10
  // fps, 450000, within it, so the ladder stops there.
  const std::vector<RgbaImage> captured(24, solid(2, 2, 9));
  std::vector<Attempt> seen;
  auto fitted = std::get<FittedSticker>(
      encode_fitted(captured, 2, kStickerByteLimit, sized({600000, 450000}, &seen)));
  EXPECT_TRUE(fitted.fits);
  EXPECT_EQ(fitted.steps_tried, 2u);
  EXPECT_EQ(fitted.fps, 10u);
  EXPECT_EQ(fitted.duration_secs, 2.0f);
  EXPECT_EQ(fitted.bytes.size(), 450000u);
  // The encoder is not called again once an attempt fits.
  EXPECT_EQ(seen.size(), 2u);

  // Exactly at the limit fits.
  fitted = std::get<FittedSticker>(encode_fitted(captured, 2, 500000, sized({500000})));
  EXPECT_TRUE(fitted.fits);
  EXPECT_EQ(fitted.steps_tried, 1u);
}

TEST(StickerFit, WithoutAFitTheSmallestAttemptIsTaken) {
  const std::vector<RgbaImage> captured(36, solid(2, 2, 9));
  // 3 s: seven attempts; the fifth (64 colours, full length) is the smallest.
  const auto fitted = std::get<FittedSticker>(
      encode_fitted(captured, 3, kStickerByteLimit,
                    sized({900000, 800000, 700000, 650000, 510000, 520000, 515000})));
  // With no fit all seven attempts run and the smallest result comes back with its own rate and
  // duration, marked as not fitting.
  EXPECT_FALSE(fitted.fits);
  EXPECT_EQ(fitted.steps_tried, 7u);
  EXPECT_EQ(fitted.bytes.size(), 510000u);
  EXPECT_EQ(fitted.fps, 8u);
  EXPECT_EQ(fitted.duration_secs, 3.0f);
}

TEST(StickerFit, FailuresAreReported) {
  const std::vector<RgbaImage> captured(12, solid(2, 2, 9));
  // Empty input is refused before any attempt; a NaN duration gives an empty ladder.
  EXPECT_EQ(std::get<std::string>(encode_fitted({}, 1, kStickerByteLimit, sized({}))), "no frames");
  EXPECT_EQ(std::get<std::string>(encode_fitted(captured, NAN, kStickerByteLimit, sized({}))),
            "empty fit ladder");
  const AttemptEncoder failing =
      [](const Attempt&, std::span<const RgbaImage* const>,
         std::span<const RgbaImage>) -> std::variant<std::vector<uint8_t>, std::string> {
    return std::string("boom");
  };
  // An encoder's error message is passed back unchanged.
  EXPECT_EQ(std::get<std::string>(encode_fitted(captured, 1, kStickerByteLimit, failing)), "boom");
}

TEST(StickerFit, RealAttemptsEncodeAnimatedPngs) {
  // A disc moving over a transparent square.
  std::vector<RgbaImage> captured;
  for (uint32_t f = 0; f < 12; ++f)
    captured.push_back(image_of(24, 24, [f](uint32_t x, uint32_t y) {
      const int dx = int(x) - int(6 + f), dy = int(y) - 12;
      return dx * dx + dy * dy < 25 ? std::array<uint8_t, 4>{230, 80, 20, 255}
                                    : std::array<uint8_t, 4>{0, 0, 0, 0};
    }));
  // The two-argument call uses the default limit and encoder; 12 small frames over 1 s fit on the
  // first attempt at 12 fps.
  const auto fitted = std::get<FittedSticker>(encode_fitted(captured, 1));
  EXPECT_TRUE(fitted.fits);
  EXPECT_EQ(fitted.steps_tried, 1u);
  EXPECT_EQ(fitted.fps, 12u);
  ASSERT_GT(fitted.bytes.size(), 8u);
  // The output starts with the standard PNG signature, which animated PNG shares.
  EXPECT_EQ(std::vector<uint8_t>(fitted.bytes.begin(), fitted.bytes.begin() + 8),
            (std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
  // Palette attempts of 256 and 64 colours also encode these frames without error.
  for (uint32_t colours : {256u, 64u}) {
    const Attempt attempt{8, 1, colours};
    const auto frames = attempt_frames(attempt, captured);
    const auto bytes = encode_attempt(attempt, frames, captured);
    ASSERT_TRUE(std::holds_alternative<std::vector<uint8_t>>(bytes))
        << std::get<std::string>(bytes);
  }
}

TEST(ApngWriter, RefusesWhatItCannotWrite) {
  MemorySink sink;
  // open gives a writer or an error message; this lambda keeps only the message, empty on success.
  auto open = [&](apng::Header header) {
    auto result = apng::Writer::open(sink, header);
    return std::holds_alternative<std::string>(result) ? std::get<std::string>(result) : "";
  };
  // Width and height come first, then the frame count; the fifth field is the delay denominator
  // and the last the palette, at most 256 colours.
  EXPECT_EQ(open({0, 4, 1, 1, 10, {}}), "size 0x4 out of range");
  EXPECT_EQ(open({4, 4, 0, 1, 10, {}}), "no frames");
  EXPECT_EQ(open({4, 4, 1, 1, 0, {}}), "frame delay has denominator 0");
  EXPECT_EQ(open({4, 4, 1, 1, 10, std::vector<neuquant::Colour>(257)}), "palette of 257 entries");

  // An empty palette makes an RGBA writer, here for one 2 by 2 frame.
  auto rgba = std::get<apng::Writer>(apng::Writer::open(sink, {2, 2, 1, 1, 10, {}}));
  EXPECT_EQ(rgba.write_indexed_frame(std::vector<uint8_t>(4)), "indexed frame for an RGBA image");
  EXPECT_EQ(rgba.write_frame(solid(3, 2, 0)), "frame 3x2 with 24 bytes, expected 2x2");
  // finish before every declared frame is written fails, and the writer still takes frames
  // afterwards.
  EXPECT_EQ(rgba.finish(), "wrote 0 of 1 frames");
  EXPECT_EQ(rgba.write_frame(solid(2, 2, 0)), std::nullopt);
  EXPECT_EQ(rgba.write_frame(solid(2, 2, 0)), "more than the 1 frames declared");
  EXPECT_EQ(rgba.finish(), std::nullopt);
  // A second finish is refused.
  EXPECT_EQ(rgba.finish(), "writer already finished");

  // A palette of three colours makes an indexed writer, which takes one index per pixel, each
  // below the palette size.
  auto indexed = std::get<apng::Writer>(
      apng::Writer::open(sink, {2, 1, 1, 1, 10, std::vector<neuquant::Colour>(3)}));
  EXPECT_EQ(indexed.write_frame(solid(2, 1, 0)), "RGBA frame for an indexed image");
  EXPECT_EQ(indexed.write_indexed_frame(std::vector<uint8_t>{0, 3}),
            "index 3 beyond the palette of 3");
  EXPECT_EQ(indexed.write_indexed_frame(std::vector<uint8_t>{0}),
            "frame has 1 indices, expected 2");
}

}  // namespace
}  // namespace scrivel::sticker_export
