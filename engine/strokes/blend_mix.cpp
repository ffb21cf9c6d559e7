/*
 * Implements pigment-like mixing and the blend brush that uses it. The spectral part builds a
 * 38-band reflectance curve from sRGB as a weighted sum of seven base curves. It mixes two curves
 * band by band in Kubelka–Munk absorption/scattering terms and returns to sRGB bytes through the
 * observer table and an XYZ matrix. pick_up walks the new points of a stroke, samples the snapshot
 * at five lanes across the brush, and keeps the lane paints and shown colours in a CarryState
 * between calls. build_mesh then turns those colours into a 9-wide ribbon.
 */
#include "strokes/blend_mix.h"

#include <algorithm>
#include <cmath>

namespace scrivel::spectral {
namespace {

// Reflectance of the seven base paints, 380–750 nm in 10 nm steps.
constexpr double kBase[7][kBands] = {
    // white
    {1.00116072718764,  1.00116065159728,  1.00116031922747,  1.00115867270789,  1.00115259844552,
     1.00113252528998,  1.00108500663327,  1.00099687889453,  1.00086525152274,  1.0006962900094,
     1.00050496114888,  1.00030808187992,  1.00011966602013,  0.999952765968407, 0.999821836899297,
     0.999738609557593, 0.999709551639612, 0.999731930210627, 0.999799436346195, 0.999900330316671,
     1.00002040652611,  1.00014478793658,  1.00025997903412,  1.00035579697089,  1.00042753780269,
     1.00047623344888,  1.00050720967508,  1.00052519156373,  1.00053509606896,  1.00054022097482,
     1.00054272816784,  1.00054389569087,  1.00054448212151,  1.00054476959992,  1.00054489887762,
     1.00054496254689,  1.00054498927058,  1.000544996993},
    // cyan
    {0.970585001322962,  0.970592498143425,  0.970625348729891,  0.970786806119017,
     0.971368673228248,  0.973163230621252,  0.976740223158765,  0.981587605491377,
     0.986280265652949,  0.989949147689134,  0.99249270153842,   0.994145680405256,
     0.995183975033212,  0.995756750110818,  0.99591281828671,   0.995606157834528,
     0.994597600961854,  0.99221571549237,   0.986236452783249,  0.967943337264541,
     0.891285004244943,  0.536202477862053,  0.154108119001878,  0.0574575093228929,
     0.0315349873107007, 0.0222633920086335, 0.0182022841492439, 0.016299055973264,
     0.0153656239334613, 0.0149111568733976, 0.0146954339898235, 0.0145964146717719,
     0.0145470156699655, 0.0145228771899495, 0.0145120341118965, 0.0145066940939832,
     0.0145044507314479, 0.0145038009464639},
    // magenta
    {0.990673557319988,  0.990671524961979,  0.990662582353421,  0.990618107644795,
     0.99045148087871,   0.989871081400204,  0.98828660875964,   0.984290692797504,
     0.973934905625306,  0.941817838460145,  0.817390326195156,  0.432472805065729,
     0.13845397825887,   0.0537347216940033, 0.0292174996673231, 0.021313651750859,
     0.0201349530181136, 0.0241323096280662, 0.0372236145223627, 0.0760506552706601,
     0.205375471942399,  0.541268903460439,  0.815841685086486,  0.912817704123976,
     0.946339830166962,  0.959927696331991,  0.966260595230312,  0.969325970058424,
     0.970854536721399,  0.971605066528128,  0.971962769757392,  0.972127272274509,
     0.972209417745812,  0.972249577678424,  0.972267621998742,  0.97227650946215,
     0.972280243306874,  0.97228132482656},
    // yellow
    {0.0210523371789306, 0.0210564627517414, 0.0210746178695038, 0.0211649058448753,
     0.0215027957272504, 0.0226738799041561, 0.0258235649693629, 0.0334879385639851,
     0.0519069663740307, 0.100749014833473,  0.239129899706847,  0.534804312272748,
     0.79780757864303,   0.911449894067384,  0.953797963004507,  0.971241615465429,
     0.979303123807588,  0.983380119507575,  0.985461246567755,  0.986435046976605,
     0.986738250670141,  0.986617882445032,  0.986277776758643,  0.985860592444056,
     0.98547492767621,   0.985176934765558,  0.984971574014181,  0.984846303415712,
     0.984775351811199,  0.984738066625265,  0.984719648311765,  0.984711023391939,
     0.984706683300676,  0.984704554393091,  0.98470359630937,   0.984703124077552,
     0.98470292561509,   0.984702868122795},
    // red
    {0.0315605737777207, 0.0315520718330149, 0.0315148215513658, 0.0313318044982702,
     0.0306729857725527, 0.0286480476989607, 0.0246450407045709, 0.0192960753663651,
     0.0142066612220556, 0.0102942608878609, 0.0076191460521811, 0.005898041083542,
     0.0048233247781713, 0.0042298748350633, 0.0040599171299341, 0.0043533695594676,
     0.0053434425970201, 0.0076917201010463, 0.0135969795736536, 0.0316975442661115,
     0.107861196355249,  0.463812603168704,  0.847055405272011,  0.943185409393918,
     0.968862150696558,  0.978030667473603,  0.982043643854306,  0.983923623718707,
     0.984845484154382,  0.985294275814596,  0.985507295219825,  0.985605071539837,
     0.985653849933578,  0.985677685033883,  0.985688391806122,  0.985693664690031,
     0.985695879848205,  0.985696521463762},
    // green
    {0.0095560747554212, 0.0095581580120851, 0.0095673245444588, 0.0096129126297349,
     0.0097837090401843, 0.010378622705871,  0.0120026452378567, 0.0160977721473922,
     0.026706190223168,  0.0595555440185881, 0.186039826532826,  0.570579820116159,
     0.861467768400292,  0.945879089767658,  0.970465486474305,  0.97841363028445,
     0.979589031411224,  0.975533536908632,  0.962288755397813,  0.92312157451312,
     0.793434018943111,  0.459270135902429,  0.185574103666303,  0.0881774959955372,
     0.05436302287667,   0.0406288447060719, 0.034221520431697,  0.0311185790956966,
     0.0295708898336134, 0.0288108739348928, 0.0284486271324597, 0.0282820301724731,
     0.0281988376490237, 0.0281581655342037, 0.0281398910216386, 0.0281308901665811,
     0.0281271086805816, 0.0281260133612096},
    // blue
    {0.979404752502014,  0.97940070684313,   0.979382903470261,  0.979294364945594,
     0.97896301460857,   0.977814466694043,  0.974724321133836,  0.967198482343973,
     0.949079657530575,  0.900850128940977,  0.76315044546224,   0.465922171649319,
     0.201263280451005,  0.0877524413419623, 0.0457176793291679, 0.0284706050521843,
     0.020527176756985,  0.0165302792310211, 0.0145135107212858, 0.0136003508637687,
     0.0133604258769571, 0.013548894314568,  0.0139594356366992, 0.014443425575357,
     0.0148854440621406, 0.0152254296999746, 0.0154592848180209, 0.0156018026485961,
     0.0156824871281936, 0.0157248764360615, 0.0157458108784121, 0.0157556123350225,
     0.0157605443964911, 0.0157629637515278, 0.0157640525629106, 0.015764589232951,
     0.0157648147772649, 0.0157648801149616},
};
// Row indices into kBase, in the same order as the rows above; from_srgb fills its weights array
// by these names.
enum Base { kWhite, kCyan, kMagenta, kYellow, kRed, kGreen, kBlue };

// CIE 1931 colour matching functions (x̄, ȳ, z̄) under the D65 illuminant, at the same bands.
constexpr double kObserver[3][kBands] = {
    {0.0000646919989576, 0.0002194098998132, 0.0011205743509343, 0.0037666134117111,
     0.011880553603799,  0.0232864424191771, 0.0345594181969747, 0.0372237901162006,
     0.0324183761091486, 0.021233205609381,  0.0104909907685421, 0.0032958375797931,
     0.0005070351633801, 0.0009486742057141, 0.0062737180998318, 0.0168646241897775,
     0.028689649025981,  0.0426748124691731, 0.0562547481311377, 0.0694703972677158,
     0.0830531516998291, 0.0861260963002257, 0.0904661376847769, 0.0850038650591277,
     0.0709066691074488, 0.0506288916373645, 0.035473961885264,  0.0214682102597065,
     0.0125164567619117, 0.0068045816390165, 0.0034645657946526, 0.0014976097506959,
     0.000769700480928,  0.0004073680581315, 0.0001690104031614, 0.0000952245150365,
     0.0000490309872958, 0.0000199961492222},
    {0.000001844289444,  0.0000062053235865, 0.0000310096046799, 0.0001047483849269,
     0.0003536405299538, 0.0009514714056444, 0.0022822631748318, 0.004207329043473,
     0.0066887983719014, 0.0098883960193565, 0.0152494514496311, 0.0214183109449723,
     0.0334229301575068, 0.0513100134918512, 0.070402083939949,  0.0878387072603517,
     0.0942490536184085, 0.0979566702718931, 0.0941521856862608, 0.0867810237486753,
     0.0788565338632013, 0.0635267026203555, 0.05374141675682,   0.042646064357412,
     0.0316173492792708, 0.020885205921391,  0.0138601101360152, 0.0081026402038399,
     0.004630102258803,  0.0024913800051319, 0.0012593033677378, 0.000541646522168,
     0.0002779528920067, 0.0001471080673854, 0.0000610327472927, 0.0000343873229523,
     0.0000177059860053, 0.000007220974913},
    {0.000305017147638,
     0.0010368066663574,
     0.0053131363323992,
     0.0179543925899536,
     0.0570775815345485,
     0.113651618936287,
     0.17335872618355,
     0.196206575558657,
     0.186082370706296,
     0.139950475383207,
     0.0891745294268649,
     0.0478962113517075,
     0.0281456253957952,
     0.0161376622950514,
     0.0077591019215214,
     0.0042961483736618,
     0.0020055092122156,
     0.0008614711098802,
     0.0003690387177652,
     0.0001914287288574,
     0.0001495555858975,
     0.0000923109285104,
     0.0000681349182337,
     0.0000288263655696,
     0.0000157671820553,
     0.0000039406041027,
     0.000001584012587,
     0.0,
     0.0,
     0.0,
     0.0,
     0.0,
     0.0,
     0.0,
     0.0,
     0.0,
     0.0,
     0.0},
};

// Each row maps XYZ to one linear channel (red, green, blue in turn); to_bytes applies every row
// as a dot product.
constexpr double kXyzToLinearRgb[3][3] = {
    {3.2409699419045226, -1.537383177570094, -0.4986107602930034},
    {-0.9692436362808796, 1.8759675015077202, 0.04155505740717559},
    {0.05563007969699366, -0.20397695888897652, 1.0569715142428786}};

// Floor for every stored reflectance, so k_over_s never divides by zero.
constexpr double kMinReflectance = 1e-16;

// Standard sRGB decoding: a straight line up to 0.04045 and a 2.4 power curve above it; to_srgb
// below is its inverse.
double to_linear(double c) {
  return c > 0.04045 ? std::pow((c + 0.055) / 1.055, 2.4) : c / 12.92;
}

double to_srgb(double c) {
  return c > 0.0031308 ? 1.055 * std::pow(c, 1 / 2.4) - 0.055 : c * 12.92;
}

// Sums the ȳ observer row against the curve; mix uses the result to weight the two paints.
double luminance_of(const std::array<double, kBands>& reflectance) {
  double y = 0;
  for (size_t i = 0; i < kBands; ++i) y += kObserver[1][i] * reflectance[i];
  return y;
}

// Absorption over scattering of one band.
double k_over_s(double r) {
  // Kubelka–Munk ratio for an opaque layer: r = 0.5 gives 0.25 / 1 = 0.25, and r near 1 gives a
  // value near 0. mix inverts it.
  return (1 - r) * (1 - r) / (2 * r);
}

}  // namespace

Paint from_srgb(float r, float g, float b) {
  double red = to_linear(std::clamp(double(r), 0.0, 1.0));
  double green = to_linear(std::clamp(double(g), 0.0, 1.0));
  double blue = to_linear(std::clamp(double(b), 0.0, 1.0));
  // The part shared by all three channels goes to white, and the rest is split among the coloured
  // bases. With linear (0.8, 0.5, 0.2), white takes 0.2 and leaves (0.6, 0.3, 0); yellow takes
  // min(0.6, 0.3) = 0.3 and red takes min(0.3, 0.6) = 0.3, while the other bases get 0. The
  // weights then sum to 0.8, the largest channel.
  const double white = std::min({red, green, blue});
  red -= white;
  green -= white;
  blue -= white;
  double weights[7];
  weights[kWhite] = white;
  weights[kCyan] = std::min(green, blue);
  weights[kMagenta] = std::min(red, blue);
  weights[kYellow] = std::min(red, green);
  // Each primary base gets only the amount by which its channel exceeds both of the others; a
  // channel below either one gives 0.
  weights[kRed] = std::min(std::max(red - green, 0.0), std::max(red - blue, 0.0));
  weights[kGreen] = std::min(std::max(green - blue, 0.0), std::max(green - red, 0.0));
  weights[kBlue] = std::min(std::max(blue - green, 0.0), std::max(blue - red, 0.0));
  Paint paint;
  for (size_t band = 0; band < kBands; ++band) {
    double value = 0;
    for (int base = 0; base < 7; ++base) value += weights[base] * kBase[base][band];
    // The clamp matters for black input, where every weight is 0 and the sum would otherwise be 0.
    paint.reflectance[band] = std::max(value, kMinReflectance);
  }
  paint.luminance = luminance_of(paint.reflectance);
  return paint;
}

Paint from_bytes(RgbBytes color) {
  return from_srgb(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f);
}

Paint mix(const Paint& a, const Paint& b, float t) {
  const double weight = std::isfinite(t) ? std::clamp(double(t), 0.0, 1.0) : 0.0;
  // The weights are squared and scaled by each paint's luminance, so a dark paint counts for less
  // than a bright one at the same t. At t = 0.5 with equal luminances, each side gets a quarter of
  // that luminance, which gives an even mix.
  const double ca = a.luminance * (1 - weight) * (1 - weight);
  const double cb = b.luminance * weight * weight;
  // When both weights are 0, as with two black paints or with t at an end and the other paint
  // black, the nearer input is returned instead of dividing by 0.
  if (!(ca + cb > 0)) return weight >= 0.5 ? b : a;
  Paint out;
  for (size_t i = 0; i < kBands; ++i) {
    const double ks =
        (ca * k_over_s(a.reflectance[i]) + cb * k_over_s(b.reflectance[i])) / (ca + cb);
    // Inverts k_over_s by taking the root below 1 of R² − 2R(1 + ks) + 1 = 0: ks = 0.25 gives 1.25
    // − √0.5625 = 0.5.
    out.reflectance[i] = std::max(1 + ks - std::sqrt(ks * ks + 2 * ks), kMinReflectance);
  }
  out.luminance = luminance_of(out.reflectance);
  return out;
}

RgbBytes to_bytes(const Paint& paint) {
  double xyz[3] = {0, 0, 0};
  // Integrates the curve against the three observer rows to get XYZ.
  for (int c = 0; c < 3; ++c)
    for (size_t i = 0; i < kBands; ++i) xyz[c] += kObserver[c][i] * paint.reflectance[i];
  uint8_t bytes[3];
  for (int c = 0; c < 3; ++c) {
    const double linear = kXyzToLinearRgb[c][0] * xyz[0] + kXyzToLinearRgb[c][1] * xyz[1] +
                          kXyzToLinearRgb[c][2] * xyz[2];
    // Negative linear values, which lie outside the sRGB gamut, become 0 before encoding; values
    // above 1 are clamped after it.
    const double value = std::clamp(to_srgb(std::max(linear, 0.0)), 0.0, 1.0);
    bytes[c] = uint8_t(std::lround(value * 255));
  }
  return {bytes[0], bytes[1], bytes[2]};
}

}  // namespace scrivel::spectral

namespace scrivel::blend {
namespace {

// Vertices per ring, from u = −1 on one edge to u = 1 on the other in steps of 0.25.
constexpr uint32_t kVerticesAcross = 9;
// How far the lanes reach across the brush, as a fraction of its half-width.
constexpr float kLaneReach = 0.8f;

float smoothstep_unit(float t) {
  return t * t * (3 - 2 * t);
}

// The snapshot colour under a canvas position, when there is paint there.
const uint8_t* paint_under(const Snapshot& snapshot, float x, float y) {
  // The negated form makes a NaN coordinate fail the test too.
  if (!(x >= 0 && y >= 0 && x < float(snapshot.width) && y < float(snapshot.height)))
    return nullptr;
  // Truncates the position to its pixel, with rows of width × 4 bytes: (3.7, 2.2) in a 10-wide
  // snapshot starts at byte (2·10 + 3)·4 = 92.
  const size_t index = (size_t(y) * snapshot.width + size_t(x)) * 4;
  if (index + 3 >= snapshot.rgba.size()) return nullptr;
  const uint8_t* pixel = snapshot.rgba.data() + index;
  // Pixels with alpha below 128 count as bare canvas.
  return pixel[3] >= 128 ? pixel : nullptr;
}

}  // namespace

void pick_up(std::span<const StrokePoint> points, float width, const BlendMix& settings,
             const Color& stroke_color, const Snapshot& snapshot, CarryState& state) {
  // The stroke only grew when the stored points are a prefix of the new ones. Otherwise, and on
  // the first call, the state is rebuilt and every lane starts as the stroke colour.
  const size_t done = state.processed.size();
  const bool only_grew = done > 0 && done <= points.size() &&
                         std::equal(state.processed.begin(), state.processed.end(), points.begin());
  if (!only_grew) {
    state = CarryState{};
    state.lanes.fill(spectral::from_srgb(stroke_color.r, stroke_color.g, stroke_color.b));
  }
  const float wet = std::isfinite(settings.wet) ? std::clamp(settings.wet, 0.0f, 1.0f) : 0.0f;
  // Distance over which picked-up paint takes hold; it is at least 1 px, so thin strokes never
  // divide by a near-zero length.
  const float decay_length = std::max(1.0f, 1.5f * width);
  state.colors.reserve(points.size() * kLanes);
  // Starts at the first unprocessed point, so after a restart it covers every point.
  for (size_t i = state.processed.size(); i < points.size(); ++i) {
    const StrokePoint& p = points[i];
    float distance = 0;
    if (i > 0) {
      const float dx = p.x - points[i - 1].x, dy = p.y - points[i - 1].y;
      distance = std::sqrt(dx * dx + dy * dy);
      // The direction changes only for moves above 0.001 px, so repeated points keep the last
      // direction instead of normalising a zero vector.
      if (distance > 0.001f) {
        state.dir_x = dx / distance;
        state.dir_y = dy / distance;
      }
    }
    const float decay = std::exp(-distance / decay_length);
    // Take-up grows with the distance moved. With width 10 the decay length is 15, so a 15 px step
    // gives a decay of e⁻¹ ≈ 0.37, and wet 0.5 gives a take-up of 2·0.5·0.63 ≈ 0.63. A point that
    // has not moved has a take-up of 0.
    const float take_up = std::min(2 * wet * (1 - decay), 1.0f);
    const float normal_x = -state.dir_y, normal_y = state.dir_x;
    for (uint8_t k = 0; k < kLanes; ++k) {
      // Lane centres sit at −1, −0.5, 0, 0.5 and 1 times 0.8 of the half-width along the normal
      // (−dir_y, dir_x); width 10 gives offsets of −4, −2, 0, 2 and 4 px.
      const float offset = (width / 2) * (float(k) / 2 - 1) * kLaneReach;
      const uint8_t* under =
          paint_under(snapshot, p.x + normal_x * offset, p.y + normal_y * offset);
      spectral::Paint& lane = state.lanes[k];
      // With no paint under a lane, the lane's carried paint is shown as it is and stays
      // unchanged.
      if (!under) {
        state.colors.push_back(spectral::to_bytes(lane));
        continue;
      }
      const spectral::Paint found = spectral::from_bytes({under[0], under[1], under[2]});
      // The shown colour and the carried paint use separate amounts: settings.pickup sets what
      // this point displays, and take_up sets what the lane keeps for later points. mix clamps
      // pickup and treats a non-finite value as 0.
      state.colors.push_back(spectral::to_bytes(spectral::mix(lane, found, settings.pickup)));
      lane = spectral::mix(lane, found, take_up);
    }
  }
  // Records the new points for the next growth test; colors now holds kLanes entries per processed
  // point.
  state.processed.insert(state.processed.end(), points.begin() + state.processed.size(),
                         points.end());
}

void build_mesh(std::span<const StrokePoint> points, float width, float opacity,
                const Color& stroke_color, std::span<const RgbBytes> colors, uint32_t lanes,
                ribbon::Workspace& workspace, Mesh<StrokeVertex>& mesh) {
  mesh.vertices.clear();
  mesh.indices.clear();
  // Both outputs are emptied first, so every early return leaves an empty mesh. Fewer than two
  // points, or a width that is non-positive or not finite, draws nothing.
  if (points.size() < 2 || !std::isfinite(width) || !(width > 0)) return;
  const float half_width = width / 2;
  const float length = ribbon::path_length(points);
  if (!std::isfinite(length)) return;
  // Places rings every 0.12 widths but no closer than 0.5 px: width 10 over a 120 px path gives
  // 100 segments.
  const float segments = length / std::max(0.12f * width, 0.5f);
  // A bound on the mesh for absurdly long strokes; ordinary strokes stay far below it.
  constexpr float kMaxBodySegments = 1 << 18;
  ribbon::place_rings(points, half_width, uint32_t(std::clamp(segments, 1.0f, kMaxBodySegments)),
                      workspace);

  // Lane colours are used only when they cover every point with lanes entries each; otherwise the
  // whole ribbon takes the stroke colour.
  const bool coloured = lanes > 0 && colors.size() >= points.size() * size_t(lanes);
  mesh.vertices.reserve(workspace.rings.size() * kVerticesAcross);
  for (const ribbon::Ring& ring : workspace.rings) {
    for (uint32_t k = 0; k < kVerticesAcross; ++k) {
      // Each vertex sits u half-widths from the ring centre along the ring normal.
      const float u = -1 + 2 * float(k) / float(kVerticesAcross - 1);
      StrokeVertex v;
      v.x = ring.x + ring.nx * u * ring.half_width;
      v.y = ring.y + ring.ny * u * ring.half_width;
      // Alpha is full for |u| up to 0.45, then falls smoothly to 0 at the edges; for example, |u|
      // = 0.5 gives smoothstep(0.909) ≈ 0.98.
      v.a = opacity * smoothstep_unit(std::clamp((1 - std::fabs(u)) / 0.55f, 0.0f, 1.0f));
      if (!coloured) {
        v.r = stroke_color.r;
        v.g = stroke_color.g;
        v.b = stroke_color.b;
      } else {
        // Maps u, scaled by kLaneReach, to a fractional lane clamped into 0..lanes−1; lane1 is the
        // next lane, held at the last lane on the edge.
        const float lane =
            std::clamp((u / kLaneReach + 1) / 2 * float(lanes), 0.0f, float(lanes - 1));
        const uint32_t lane0 = uint32_t(lane), lane1 = std::min(lane0 + 1, lanes - 1);
        const float across = lane - float(lane0);
        // ring.segment is used as the index of the point before the ring, and ring.fraction as its
        // position toward the next point; at the end, the last point serves as both.
        const size_t point0 = ring.segment,
                     point1 = std::min<size_t>(point0 + 1, points.size() - 1);
        const float along = ring.fraction;
        // Blends one byte channel, chosen by member pointer, bilinearly: first across the two
        // lanes at each of the two points, then along between the two points.
        const auto channel = [&](uint8_t RgbBytes::*c) {
          const auto at = [&](size_t point, uint32_t l) {
            return float(colors[point * lanes + l].*c) / 255.0f;
          };
          const float near = at(point0, lane0) + (at(point0, lane1) - at(point0, lane0)) * across;
          const float far = at(point1, lane0) + (at(point1, lane1) - at(point1, lane0)) * across;
          return near + (far - near) * along;
        };
        v.r = channel(&RgbBytes::r);
        v.g = channel(&RgbBytes::g);
        v.b = channel(&RgbBytes::b);
      }
      mesh.vertices.push_back(v);
    }
  }
  // Indices come from ribbon::join_rings, given the ring count and kVerticesAcross vertices per
  // ring in the order pushed above.
  ribbon::join_rings(uint32_t(workspace.rings.size()), kVerticesAcross, mesh.indices);
}

}  // namespace scrivel::blend
