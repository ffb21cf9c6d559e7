/*
 * Trains NeuQuant, a one-dimensional Kohonen network of fixed-point 4-channel neurons, on a stride
 * through the pixels and reads the neurons out as a palette. quantise builds a Network, calls
 * learn once and then colours(). For each sample, learn calls contest to pick a winner; contest
 * also updates the frequency and bias arrays that persist across samples. learn then pulls the
 * winner toward the pixel (move_single) and pulls its index neighbours too (move_neighbours).
 * Every delta samples, it shrinks alpha and the radius and refreshes radpower_. NearestColour is
 * independent: it sorts a palette by green and answers nearest-entry queries by searching outward
 * from the query's green.
 */
#include "image/neuquant.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace scrivel::neuquant {
namespace {

// The published algorithm's fixed-point tuning.
constexpr int kCycles = 100;       // learning cycles (alpha and radius steps)
// Channel values are stored ×16; e.g. 255 is held as 4080.
constexpr int kNetBiasShift = 4;   // channel values carry 4 fraction bits
constexpr int kIntBiasShift = 16;  // frequencies and biases carry 16
constexpr int kIntBias = 1 << kIntBiasShift;
constexpr int kGammaShift = 10;
constexpr int kBetaShift = 10;
// 65536 >> 10 = 64, which is 1/1024 in the 16-bit fixed point.
constexpr int kBeta = kIntBias >> kBetaShift;  // frequency learning rate 1/1024
// 65536 << 0 = 65536, the bias penalty a plain winner pays per win.
constexpr int kBetaGamma = kIntBias << (kGammaShift - kBetaShift);
constexpr int kRadiusBiasShift = 6;
constexpr int kRadiusBias = 1 << kRadiusBiasShift;
constexpr int kRadiusDecrease = 30;  // the radius shrinks by 1/30 per cycle
constexpr int kAlphaBiasShift = 10;
constexpr int kInitialAlpha = 1 << kAlphaBiasShift;
constexpr int kRadBiasShift = 8;
constexpr int kRadBias = 1 << kRadBiasShift;
// 1 << 18 = 262144, the scale of a radpower_ value (alpha 1024 × radius bias 256), which
// move_neighbours divides by.
constexpr int kAlphaRadBias = 1 << (kAlphaBiasShift + kRadBiasShift);
// Pixel steps through the picture; one that does not divide the pixel count visits every pixel
// once before repeating.
constexpr std::array<uint32_t, 4> kPrimes = {499, 491, 487, 503};
// Below this many pixels, learn ignores the sampling factor and steps through every pixel in
// order.
constexpr size_t kMinSampledPixels = 503;

using Neuron = std::array<int32_t, 4>;

class Network {
 public:
  // Frequencies start equal at 65536/size and biases at 0. Colour channels start on a grey ramp at
  // (i·4096)/size; e.g. with size 256, neuron i holds i·16, which is grey level i. Any channel
  // beyond channels starts at 255·16.
  Network(int size, int channels) : size_(size), channels_(channels), neurons_(size) {
    freq_.assign(size, kIntBias / size);
    bias_.assign(size, 0);
    for (int i = 0; i < size; ++i)
      for (int c = 0; c < 4; ++c)
        neurons_[i][c] = c < channels ? (i << (kNetBiasShift + 8)) / size : 255 << kNetBiasShift;
  }

  void learn(std::span<const uint8_t> rgba, int sampling_factor) {
    const size_t pixels = rgba.size() / 4;
    if (pixels == 0) return;
    if (pixels < kMinSampledPixels) sampling_factor = 1;
    // E.g. a sampling factor of 10 gives 30 + 3 = 33, so alpha loses 1/33 of itself at each step.
    const int alpha_decrease = 30 + (sampling_factor - 1) / 3;
    // E.g. 1,000,000 pixels with factor 10 give 100,000 samples and delta 1000, so alpha and
    // radius step 100 times (kCycles). Below 100 samples, delta is 1.
    const size_t sample_pixels = pixels / size_t(sampling_factor);
    size_t delta = std::max<size_t>(sample_pixels / kCycles, 1);
    int alpha = kInitialAlpha;
    // The radius starts at an eighth of the network, ×64; for 255 neurons that is 31·64 = 1984, so
    // rad is 31. A rad of 1 or less moves no neighbours.
    int radius = (size_ >> 3) * kRadiusBias;
    int rad = radius >> kRadiusBiasShift;
    if (rad <= 1) rad = 0;
    // Sized to the initial rad, which only shrinks afterwards.
    radpower_.assign(size_t(std::max(size_ >> 3, 1)), 0);
    set_radpower(rad, alpha);

    size_t step = 1;
    // Uses the first prime that does not divide the pixel count; e.g. 998 = 2·499 skips 499 and
    // uses 491. If all four divide the count, 503 stays.
    if (pixels >= kMinSampledPixels) {
      step = kPrimes[3];
      for (uint32_t prime : kPrimes)
        if (pixels % prime != 0) {
          step = prime;
          break;
        }
    }
    size_t position = 0;
    for (size_t i = 0; i < sample_pixels;) {
      Neuron target{};
      for (int c = 0; c < 4; ++c)
        target[c] =
            c < channels_ ? int32_t(rgba[position * 4 + c]) << kNetBiasShift : 255 << kNetBiasShift;
      const int winner = contest(target);
      move_single(alpha, winner, target);
      if (rad > 0) move_neighbours(rad, winner, target);
      position += step;
      // Here step is at most 503 and pixels at least 503, so one subtraction keeps position in
      // range.
      if (position >= pixels) position -= pixels;
      ++i;
      if (i % delta == 0) {
        alpha -= alpha / alpha_decrease;
        radius -= radius / kRadiusDecrease;
        rad = radius >> kRadiusBiasShift;
        if (rad <= 1) rad = 0;
        set_radpower(rad, alpha);
      }
    }
  }

  std::vector<Colour> colours() const {
    std::vector<Colour> out(static_cast<size_t>(size_));
    for (int i = 0; i < size_; ++i) {
      uint8_t channel[4];
      for (int c = 0; c < 4; ++c)
        channel[c] = uint8_t(
            std::clamp((neurons_[i][c] + (1 << (kNetBiasShift - 1))) >> kNetBiasShift, 0, 255));
      // Adding 8 before the shift rounds to the nearest whole value. With 3 channels, alpha reads
      // as 255.
      out[i] = {channel[0], channel[1], channel[2], channels_ == 4 ? channel[3] : uint8_t(255)};
    }
    return out;
  }

 private:
  // Alpha is scaled by the falloff (rad² − i²)/rad² × 256; e.g. with rad 4 and alpha 1024, i = 0
  // gives 1024·256 and i = 2 gives 1024·192.
  void set_radpower(int rad, int alpha) {
    for (int i = 0; i < rad; ++i)
      radpower_[i] = alpha * (((rad * rad - i * i) * kRadBias) / (rad * rad));
  }

  // The neuron closest to the target, biased against neurons that win too often; updates the
  // frequencies and biases.
  int contest(const Neuron& target) {
    // The plain winner (nearest by distance alone) receives the frequency and bias update; the
    // biased winner is the one returned and moved.
    const Winners winners = channels_ == 4 ? closest<4>(target) : closest<3>(target);
    // The search reads the biases from before this step, so the decay runs apart from it (which
    // also lets it run as straight array arithmetic).
    for (int i = 0; i < size_; ++i) {
      // Each frequency decays by 1/1024, and that amount, ×1024, is added to the neuron's bias, so
      // neurons that rarely win become easier to pick.
      const int32_t beta_freq = freq_[i] >> kBetaShift;
      freq_[i] -= beta_freq;
      bias_[i] += beta_freq << kGammaShift;
    }
    freq_[winners.plain] += kBeta;
    bias_[winners.plain] -= kBetaGamma;
    return winners.biased;
  }

  struct Winners {
    int plain = 0;
    int biased = 0;
  };

  template <int Channels>
  Winners closest(const Neuron& target) const {
    int32_t best = INT32_MAX, best_biased = INT32_MAX;
    Winners winners;
    for (int i = 0; i < size_; ++i) {
      int32_t distance = 0;
      // Sum of absolute channel differences, in 1/16 units.
      for (int c = 0; c < Channels; ++c) distance += std::abs(neurons_[i][c] - target[c]);
      // Strict < keeps the lowest index on ties, for both winners.
      if (distance < best) {
        best = distance;
        winners.plain = i;
      }
      // The shift by 12 brings the bias from 16 fraction bits down to the channels' 4.
      const int32_t biased = distance - (bias_[i] >> (kIntBiasShift - kNetBiasShift));
      if (biased < best_biased) {
        best_biased = biased;
        winners.biased = i;
      }
    }
    return winners;
  }

  void move_single(int alpha, int index, const Neuron& target) {
    for (int c = 0; c < channels_; ++c)
      neurons_[index][c] -=
          int32_t(int64_t(alpha) * (neurons_[index][c] - target[c]) / kInitialAlpha);
  }

  void move_neighbours(int rad, int index, const Neuron& target) {
    // low and high are exclusive bounds clipped to the network. The neighbour at distance m gets
    // weight radpower_[m], with one step up and one step down per round.
    const int low = std::max(index - rad, -1), high = std::min(index + rad, size_);
    int up = index + 1, down = index - 1, m = 1;
    while (up < high || down > low) {
      const int64_t a = radpower_[m++];
      if (up < high) {
        for (int c = 0; c < channels_; ++c)
          neurons_[up][c] -= int32_t(a * (neurons_[up][c] - target[c]) / kAlphaRadBias);
        ++up;
      }
      if (down > low) {
        for (int c = 0; c < channels_; ++c)
          neurons_[down][c] -= int32_t(a * (neurons_[down][c] - target[c]) / kAlphaRadBias);
        --down;
      }
    }
  }

  int size_, channels_;
  std::vector<Neuron> neurons_;
  std::vector<int32_t> freq_, bias_, radpower_;
};

}  // namespace

std::vector<Colour> quantise(std::span<const uint8_t> rgba, int colours, int sampling_factor,
                             Channels channels) {
  // The neuron count is clamped to 2..256 and the sampling factor to 1..30 before training.
  Network network(std::clamp(colours, 2, 256), channels == Channels::Rgba ? 4 : 3);
  network.learn(rgba, std::clamp(sampling_factor, 1, 30));
  return network.colours();
}

NearestColour::NearestColour(std::span<const Colour> palette) {
  by_green_.reserve(palette.size());
  // At most 256 entries are kept, because an index is one byte.
  for (size_t i = 0; i < palette.size() && i < 256; ++i)
    by_green_.push_back({palette[i], uint8_t(i)});
  std::stable_sort(by_green_.begin(), by_green_.end(),
                   [](const Entry& a, const Entry& b) { return a.colour.g < b.colour.g; });
  size_t position = 0;
  // first_with_green_[g] is the first sorted entry with green ≥ g, or the entry count if there is
  // none; nearest starts there without searching.
  for (int g = 0; g < 256; ++g) {
    while (position < by_green_.size() && by_green_[position].colour.g < g) ++position;
    first_with_green_[g] = uint16_t(position);
  }
}

uint8_t NearestColour::nearest(Colour colour) const {
  // An empty palette answers 0.
  if (by_green_.empty()) return 0;
  auto distance = [&](const Colour& other) {
    return std::abs(other.r - colour.r) + std::abs(other.g - colour.g) +
           std::abs(other.b - colour.b) + std::abs(other.a - colour.a);
  };
  // Green alone bounds the distance from below, so the search stops on each side once the
  // green difference reaches the best distance found.
  int best = INT32_MAX;
  uint8_t best_index = 0;
  const int start = first_with_green_[colour.g];
  for (int i = start; i < int(by_green_.size()); ++i) {
    // Green difference alone is a lower bound, so reaching best ends this side. Ties keep the
    // entry found first, with the upward side searched first.
    if (std::abs(by_green_[i].colour.g - colour.g) >= best) break;
    const int d = distance(by_green_[i].colour);
    if (d < best) best = d, best_index = by_green_[i].index;
  }
  for (int i = start - 1; i >= 0; --i) {
    if (std::abs(by_green_[i].colour.g - colour.g) >= best) break;
    const int d = distance(by_green_[i].colour);
    if (d < best) best = d, best_index = by_green_[i].index;
  }
  return best_index;
}

}  // namespace scrivel::neuquant
