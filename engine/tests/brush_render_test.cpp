/*
 * Tests for reading, checking and writing brush render settings as JSON. Most tests call
 * json::parse and then read. They check which defaults fill omitted fields, the exact error text
 * that names the failing field, that a failed read leaves the target record as it was, and that
 * to_json writes a fixed member order which reads back to an equal record. The catalogue test
 * takes each brush from an exported file, writes it and reads it back twice. It then adds the
 * engine's defaults to the interface's settings and compares them with the engine's text using
 * same_json, which matches numbers at float precision.
 */
#include "data/brush_render.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "brush_fixture.h"

namespace scrivel {
namespace {

using testing_support::parse_brush_render;

// Unlike parse_brush_render, this reports failure through its return value and `error` instead of
// failing the test, so cases that expect a read to fail can use it; the `&&` means read only runs
// once the text has parsed.
bool parse_render(std::string_view text, BrushRender& out, std::string& error) {
  rapidjson::Document document;
  return json::parse(text, document, error) && read(document, out, error);
}

// An empty object gives a default-constructed record, and that record is written as just three
// members, so groups left unset are left out of the output altogether.
TEST(BrushRenderTest, EmptyObjectTakesTheDefaults) {
  const BrushRender render = parse_brush_render("{}");
  EXPECT_EQ(render, BrushRender{});
  EXPECT_EQ(render.strokeCap, StrokeCap::Round);
  EXPECT_FALSE(render.discrete.has_value());
  EXPECT_EQ(to_json(render), R"({"strokeCap":"round","widthMultiplier":1,"opacityMultiplier":1})");
}

// Each group is given only its required fields, and the reader supplies the rest, e.g.
// parallel.count and echo.count become 3 and blend.lanes becomes 1; an explicit null for blur
// reads as unset, the same as leaving it out.
TEST(BrushRenderTest, GroupFieldsTakeTheirDefaults) {
  const BrushRender render = parse_brush_render(R"({
    "parallel": {"spacing": 8}, "echo": {"offset": 3},
    "coverage": {"min": 0.1, "max": 1},
    "blend": {"pickup": 0.2},
    "particles": {"density": 1, "spread": 2, "size": 3, "lifetime": 4},
    "pixelate": {"cellRatio": 0.5, "dust": {"density": 0.9, "core": 0.3}},
    "layers": [{"widthMultiplier": 2, "opacityMultiplier": 0.5}],
    "blur": null})");
  EXPECT_EQ(render.parallel->count, 3u);
  EXPECT_EQ(render.echo->count, 3u);
  EXPECT_EQ(render.coverage->curve, 0.5f);
  EXPECT_EQ(render.coverage->taperIn, 0u);
  EXPECT_EQ(render.blend->wet, 0.5f);
  EXPECT_EQ(render.blend->lanes, 1);
  EXPECT_TRUE(render.blend->colors.empty());
  EXPECT_EQ(render.particles->mode, ParticleMode::Twinkle);
  EXPECT_EQ(render.particles->speed, 1.0f);
  EXPECT_EQ(render.particles->wind, 0.0f);
  EXPECT_FALSE(render.particles->count.has_value());
  EXPECT_EQ(render.pixelate->glitch, 0.0f);
  EXPECT_EQ(render.pixelate->dust->sparkleRate, 0.0f);
  EXPECT_FALSE(render.layers->front().blur.has_value());
  EXPECT_FALSE(render.blur.has_value());
  EXPECT_FALSE(render.shapeMorph.has_value());
  EXPECT_FALSE(render.stampImage.has_value());
}

// Each error is built from the outermost field inwards, with one "invalid value for field" prefix
// per level of nesting, and array elements add "element N" with a zero-based N, as in the `layers`
// case whose second element fails as element 1.
TEST(BrushRenderTest, RejectsMissingRequiredFieldsAndWrongTypes) {
  const struct {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({"discrete":{"deviation":1}})",
       "invalid value for field `discrete`: missing field `segLength`"},
      {R"({"layers":[{"widthMultiplier":1,"opacityMultiplier":1},{"widthMultiplier":1}]})",
       "invalid value for field `layers`: element 1: missing field `opacityMultiplier`"},
      {R"({"shapeMorph":{"frames":4,"amplitude":1}})",
       "invalid value for field `shapeMorph`: missing field `period`"},
      {R"({"opacityBreathing":{"period":1}})",
       "invalid value for field `opacityBreathing`: missing field `amplitude`"},
      {R"({"shaggyLines":{"count":3,"spread":1,"jitterAmplitude":1,"jitterSpeed":1}})",
       "invalid value for field `shaggyLines`: missing field `jitterFrequency`"},
      {R"({"parallel":{"count":3}})",
       "invalid value for field `parallel`: missing field `spacing`"},
      {R"({"echo":{"count":3}})", "invalid value for field `echo`: missing field `offset`"},
      {R"({"textureGrain":{"scale":3}})",
       "invalid value for field `textureGrain`: missing field `strength`"},
      {R"({"canvasTexture":{"strength":3}})",
       "invalid value for field `canvasTexture`: missing field `scale`"},
      {R"({"coverage":{"min":0}})", "invalid value for field `coverage`: missing field `max`"},
      {R"({"pixelate":{"glitch":1}})",
       "invalid value for field `pixelate`: missing field `cellRatio`"},
      {R"({"pixelate":{"cellRatio":1,"dust":{"density":1}}})",
       "invalid value for field `pixelate`: invalid value for field `dust`: missing field `core`"},
      {R"({"blend":{"wet":1}})", "invalid value for field `blend`: missing field `pickup`"},
      {R"({"particles":{"density":1,"spread":1,"size":1}})",
       "invalid value for field `particles`: missing field `lifetime`"},
      {R"({"stampImage":{"subStrokes":1,"perpSpread":1,"subStrokeOpacity":1,)"
       R"("fadeInFraction":0,"fadeOutFraction":0}})",
       "invalid value for field `stampImage`: missing field `id`"},
      {R"({"stampImage":{"id":"a","subStrokes":1,"perpSpread":1,"subStrokeOpacity":1,)"
       R"("fadeInFraction":0,"fadeOutFraction":0,"animated":{"drift":1,"speed":1}}})",
       "invalid value for field `stampImage`: invalid value for field `animated`: "
       "missing field `frequency`"},
      // Wrong JSON types and unknown names.
      {R"({"widthMultiplier":"2"})", "invalid value for field `widthMultiplier`"},
      {R"({"strokeCap":"Round"})", "invalid value for field `strokeCap`"},
      {R"({"tip":"pen"})", "invalid value for field `tip`"},
      {R"({"grain":"wood"})", "invalid value for field `grain`"},
      {R"({"bristles":-1})", "invalid value for field `bristles`"},
      {R"({"bristles":2.5})", "invalid value for field `bristles`"},
      {R"({"tipAlongStroke":1})", "invalid value for field `tipAlongStroke`"},
      {R"({"discrete":[1,2]})", "invalid value for field `discrete`"},
      {R"({"layers":{}})", "invalid value for field `layers`"},
      {R"({"dash":[4,"2"]})", "invalid value for field `dash`: element 1 has the wrong type"},
      {R"({"pressureCurve":[[0,0],[1,1,1]]})",
       "invalid value for field `pressureCurve`: element 1 has the wrong type"},
      {R"({"blend":{"pickup":1,"lanes":256}})",
       "invalid value for field `blend`: invalid value for field `lanes`"},
      {R"({"blend":{"pickup":1,"colors":[[255,0,256]]}})",
       "invalid value for field `blend`: invalid value for field `colors`: element 0 has the "
       "wrong type"},
      {R"({"particles":{"mode":"fire","density":1,"spread":1,"size":1,"lifetime":1}})",
       "invalid value for field `particles`: invalid value for field `mode`"},
      {R"([])", "brush settings must be a JSON object"},
  };
  // widthMultiplier is set to 7 before each read, a value no case supplies, so seeing 7 afterwards
  // shows the failed read wrote nothing into the record; this holds even for the case whose bad
  // field is widthMultiplier itself.
  for (const auto& c : cases) {
    BrushRender render;
    render.widthMultiplier = 7;
    std::string error;
    EXPECT_FALSE(parse_render(c.json, render, error)) << c.json;
    EXPECT_EQ(error, c.error) << c.json;
    EXPECT_EQ(render.widthMultiplier, 7.0f) << "a failed read must leave the record as it was";
  }
}

// When a BrushRender is nested in a command, ObjectReader::required puts the command's field name
// `config` before the inner error. config ends up equal to the defaults even though
// widthMultiplier 2 appears before the bad `discrete` group.
TEST(BrushRenderTest, ReadsAsACommandField) {
  rapidjson::Document command;
  std::string error;
  ASSERT_TRUE(json::parse(
      R"({"type":"SetBrushRender","config":{"widthMultiplier":2,"discrete":{"deviation":1}}})",
      command, error));
  json::ObjectReader reader(command, error);
  BrushRender config;
  EXPECT_FALSE(reader.required("config", config));
  EXPECT_EQ(error,
            "invalid value for field `config`: invalid value for field `discrete`: missing field "
            "`segLength`");
  EXPECT_EQ(config, BrushRender{});
}

// A number beyond float range would be stored as infinity and written as null, which no file
// can read back: brush settings sent to the engine refuse it, naming the field.
TEST(BrushRenderTest, NumbersBeyondFloatRangeAreRefused) {
  // Values of 1e39 and 1e300 lie beyond float range but are ordinary doubles to JSON. The error
  // names the field by a dotted path such as `pixelate.dust.sparkleRate`, unlike the nested
  // prefixes of missing-field errors, and an array element is reported under the array's own name,
  // as with `dash` and `pressureCurve`.
  const struct {
    const char* json;
    const char* field;
  } cases[] = {
      {R"({"widthMultiplier":1e39})", "widthMultiplier"},
      {R"({"blur":-1e39})", "blur"},
      {R"({"dash":[4,1e39]})", "dash"},
      {R"({"discrete":{"deviation":1e39,"segLength":4}})", "discrete.deviation"},
      {R"({"layers":[{"widthMultiplier":1,"opacityMultiplier":1},)"
       R"({"widthMultiplier":1,"opacityMultiplier":1,"blur":1e300}]})",
       "layers.blur"},
      {R"({"pressureCurve":[[0,0],[1,1e39]]})", "pressureCurve"},
      {R"({"stampImage":{"id":"s","subStrokes":1,"perpSpread":0,"subStrokeOpacity":1,)"
       R"("fadeInFraction":0,"fadeOutFraction":0,"animated":{"drift":1e39,"speed":1,)"
       R"("frequency":1}}})",
       "stampImage.animated.drift"},
      {R"({"pixelate":{"cellRatio":1,"dust":{"density":1,"core":1,"sparkleRate":-1e39}}})",
       "pixelate.dust.sparkleRate"},
      {R"({"particles":{"density":1,"spread":1,"size":1,"sizeJitter":0,"lifetime":1,)"
       R"("wind":1e39}})",
       "particles.wind"},
      {R"({"canvasTexture":{"scale":1e39,"strength":1}})", "canvasTexture.scale"},
  };
  for (const auto& c : cases) {
    BrushRender render;
    render.widthMultiplier = 7;
    std::string error;
    EXPECT_FALSE(parse_render(c.json, render, error)) << c.json;
    EXPECT_EQ(error,
              "invalid value for field `" + std::string(c.field) + "`: a number beyond float range")
        << c.json;
    EXPECT_EQ(render.widthMultiplier, 7.0f) << c.json;
  }
  // 3.4028234e38 is still within float range, so the check refuses only values that overflow a
  // float, not every large one.
  BrushRender largest;
  std::string error;
  EXPECT_TRUE(parse_render(R"({"widthMultiplier":3.4028234e38})", largest, error)) << error;
}

// The expected text shows that to_json writes in its own fixed order, both at the top level and
// inside each group, whatever the input order. Floats such as 1.1 and 0.08 come out in their short
// form rather than as their longer double expansions.
TEST(BrushRenderTest, SerialisesEveryFieldInOrder) {
  // Members deliberately in another order than the output; unknown members are ignored.
  const BrushRender render = parse_brush_render(R"({
    "canvasTexture": {"strength": 0.15, "scale": 20},
    "taperEnd": 2, "taperStart": 1.5, "stabilization": 3, "blendMode": "multiply",
    "hardness": 0.6, "thinning": 0.55, "grainMoving": true, "grain": "fibers",
    "tipAlongStroke": false, "edgeErosion": 0.3, "tip": "blob", "grainMode": "contrast",
    "tipShape": "squircle", "shapeDistort": 0.6, "tiltCoverageDamp": 0.3, "tiltSizeBoost": 1.8,
    "coverage": {"taperIn": 4, "curve": 0.45, "max": 1, "min": 0.15},
    "pressureCurve": [[0, 0], [0.2, 0.05], [1, 1]],
    "blend": {"colors": [[1, 2, 3]], "lanes": 2, "wet": 0.45, "pickup": 0.15},
    "pixelate": {"dust": {"sparkleRate": 8, "light": 0.25, "big": 0.12, "core": 0.3,
                          "density": 0.9}, "glitchRate": 8, "glitch": 0.3, "cellRatio": 0.08},
    "particles": {"wind": 0.55, "floor": 0.12, "count": 60, "trail": 0.4, "speed": 2,
                  "glow": 0.35, "sway": 0.08, "rise": 3.5, "twinkle": 0.85, "lifetime": 0.7,
                  "sizeJitter": 0.7, "size": 0.22, "spread": 1, "density": 2.5, "mode": "rain"},
    "stampImage": {"animated": {"frequency": 3, "speed": 2, "drift": 1},
                   "grain": {"strength": 0.5, "scale": 10}, "fadeOutFraction": 0.2,
                   "fadeInFraction": 0.1, "subStrokeOpacity": 0.5, "perpSpread": 0.3,
                   "subStrokes": 4, "id": "leaf"},
    "textureGrain": {"strength": 0.15, "scale": 80},
    "echo": {"offset": 3, "count": 2},
    "parallel": {"spacing": 8, "count": 4},
    "shaggyLines": {"jitterFrequency": 0.8, "jitterSpeed": 3, "jitterAmplitude": 1,
                    "spread": 0.6, "count": 3},
    "opacityBreathing": {"period": 1.5, "amplitude": 0.04},
    "shapeMorph": {"internalFps": 12, "period": 1, "amplitude": 0.5, "frames": 6},
    "bristles": 7, "sizeJitter": 0.25, "angleJitter": 0.1, "scatter": 0.15, "spacing": 0.12,
    "layers": [{"blur": 12, "opacityMultiplier": 0.08, "widthMultiplier": 5}],
    "discrete": {"segLength": 4, "deviation": 1.5},
    "blur": 1.5, "dash": [4, 2], "opacityMultiplier": 0.9, "widthMultiplier": 1.1,
    "strokeCap": "butt", "futureSetting": {"x": 1}})");
  EXPECT_EQ(
      to_json(render),
      R"({"strokeCap":"butt","widthMultiplier":1.1,"opacityMultiplier":0.9,"dash":[4,2],)"
      R"("blur":1.5,"discrete":{"deviation":1.5,"segLength":4},)"
      R"("layers":[{"widthMultiplier":5,"opacityMultiplier":0.08,"blur":12}],)"
      R"("spacing":0.12,"scatter":0.15,"angleJitter":0.1,"sizeJitter":0.25,"bristles":7,)"
      R"("shapeMorph":{"frames":6,"amplitude":0.5,"period":1,"internalFps":12},)"
      R"("opacityBreathing":{"amplitude":0.04,"period":1.5},)"
      R"("shaggyLines":{"count":3,"spread":0.6,"jitterAmplitude":1,"jitterSpeed":3,)"
      R"("jitterFrequency":0.8},"parallel":{"count":4,"spacing":8},"echo":{"count":2,"offset":3},)"
      R"("textureGrain":{"scale":80,"strength":0.15},)"
      R"("stampImage":{"id":"leaf","subStrokes":4,"perpSpread":0.3,"subStrokeOpacity":0.5,)"
      R"("fadeInFraction":0.1,"fadeOutFraction":0.2,"grain":{"scale":10,"strength":0.5},)"
      R"("animated":{"drift":1,"speed":2,"frequency":3}},)"
      R"("particles":{"mode":"rain","density":2.5,"spread":1,"size":0.22,"sizeJitter":0.7,)"
      R"("lifetime":0.7,"twinkle":0.85,"rise":3.5,"sway":0.08,"glow":0.35,"speed":2,)"
      R"("trail":0.4,"count":60,"floor":0.12,"wind":0.55},)"
      R"("pixelate":{"cellRatio":0.08,"glitch":0.3,"glitchRate":8,)"
      R"("dust":{"density":0.9,"core":0.3,"big":0.12,"light":0.25,"sparkleRate":8}},)"
      R"("blend":{"pickup":0.15,"wet":0.45,"lanes":2,"colors":[[1,2,3]]},)"
      R"("pressureCurve":[[0,0],[0.2,0.05],[1,1]],)"
      R"("coverage":{"min":0.15,"max":1,"curve":0.45,"taperIn":4},)"
      R"("tiltSizeBoost":1.8,"tiltCoverageDamp":0.3,"shapeDistort":0.6,"tipShape":"squircle",)"
      R"("grainMode":"contrast","tip":"blob","edgeErosion":0.3,"tipAlongStroke":false,)"
      R"("grain":"fibers","grainMoving":true,"thinning":0.55,"hardness":0.6,)"
      R"("blendMode":"multiply","stabilization":3,"taperStart":1.5,"taperEnd":2,)"
      R"("canvasTexture":{"scale":20,"strength":0.15}})");
  // Reading the written text back gives an equal record, so no field is lost or changed between
  // writing and reading.
  EXPECT_EQ(parse_brush_render(to_json(render)), render);
}

// Equal as JSON values, with numbers compared as the 32-bit floats the engine keeps.
testing::AssertionResult same_json(const json::Value& a, const json::Value& b,
                                   const std::string& path) {
  // Numbers are handled before the type check and compared after conversion to float, so an
  // interface value such as 0.15 and the engine's written float 0.15 match even though their
  // doubles differ.
  if (a.IsNumber() && b.IsNumber()) {
    if (static_cast<float>(a.GetDouble()) == static_cast<float>(b.GetDouble()))
      return testing::AssertionSuccess();
    return testing::AssertionFailure() << path << ": " << a.GetDouble() << " vs " << b.GetDouble();
  }
  // From here on, the two values must share a JSON type; strings, bools and nulls that pass fall
  // through to the final equality test.
  if (a.GetType() != b.GetType()) return testing::AssertionFailure() << path << ": types differ";
  if (a.IsArray()) {
    // Arrays are compared element by element, the path gains "[i]", and the first mismatch found
    // is returned.
    if (a.Size() != b.Size()) return testing::AssertionFailure() << path << ": lengths differ";
    for (rapidjson::SizeType i = 0; i < a.Size(); ++i) {
      auto result = same_json(a[i], b[i], path + "[" + std::to_string(i) + "]");
      if (!result) return result;
    }
    return testing::AssertionSuccess();
  }
  if (a.IsObject()) {
    // When no name is repeated, equal member counts plus every name of `a` being found in `b` make
    // the two name sets equal, so extra members in `b` are caught without a second pass.
    if (a.MemberCount() != b.MemberCount())
      return testing::AssertionFailure() << path << ": member counts differ";
    for (const auto& m : a.GetObject()) {
      const auto other = b.FindMember(m.name);
      const std::string sub = path + "." + m.name.GetString();
      if (other == b.MemberEnd()) return testing::AssertionFailure() << sub << " is missing";
      auto result = same_json(m.value, other->value, sub);
      if (!result) return result;
    }
    return testing::AssertionSuccess();
  }
  if (a == b) return testing::AssertionSuccess();
  return testing::AssertionFailure() << path << ": values differ";
}

// Fills the defaults the engine writes for fields the interface leaves out, so the interface's
// settings can be compared with the engine's text member by member.
void add_default(json::Value& object, const char* name, json::Value value,
                 rapidjson::Document::AllocatorType& allocator) {
  // The member is added only when it is absent, so a value the interface did set is never
  // overwritten; the name string is copied into the allocator.
  if (!object.HasMember(name)) object.AddMember(json::Value(name, allocator), value, allocator);
}

// The values mirror the defaults that GroupFieldsTakeTheirDefaults and EmptyObjectTakesTheDefaults
// show the reader filling in. Group members are added only when the group itself is present, so a
// group the interface left out stays out, just as to_json leaves it out.
void add_engine_defaults(json::Value& render, rapidjson::Document::AllocatorType& allocator) {
  add_default(render, "strokeCap", json::Value("round"), allocator);
  add_default(render, "widthMultiplier", json::Value(1), allocator);
  add_default(render, "opacityMultiplier", json::Value(1), allocator);
  if (render.HasMember("parallel"))
    add_default(render["parallel"], "count", json::Value(3), allocator);
  if (render.HasMember("echo")) add_default(render["echo"], "count", json::Value(3), allocator);
  if (render.HasMember("coverage")) {
    add_default(render["coverage"], "curve", json::Value(0.5), allocator);
    add_default(render["coverage"], "taperIn", json::Value(0), allocator);
  }
  if (render.HasMember("pixelate")) {
    json::Value& pixelate = render["pixelate"];
    for (const char* name : {"glitch", "glitchRate"})
      add_default(pixelate, name, json::Value(0), allocator);
    if (pixelate.HasMember("dust")) {
      for (const char* name : {"big", "light", "sparkleRate"})
        add_default(pixelate["dust"], name, json::Value(0), allocator);
    }
  }
  if (render.HasMember("blend")) {
    add_default(render["blend"], "wet", json::Value(0.5), allocator);
    add_default(render["blend"], "lanes", json::Value(1), allocator);
    add_default(render["blend"], "colors", json::Value(rapidjson::kArrayType), allocator);
  }
  if (render.HasMember("particles")) {
    json::Value& particles = render["particles"];
    add_default(particles, "mode", json::Value("twinkle"), allocator);
    add_default(particles, "speed", json::Value(1), allocator);
    for (const char* name :
         {"sizeJitter", "twinkle", "rise", "sway", "glow", "trail", "floor", "wind"})
      add_default(particles, name, json::Value(0), allocator);
  }
}

// The test skips rather than fails when the catalogue file cannot be opened. Each brush goes
// through read, write, read, write: the second record must equal the first and the second text
// must equal the first, so the output is stable after one round trip.
TEST(BrushRenderCatalogueTest, EveryCatalogueBrushRoundTrips) {
  std::ifstream file(SCRIVEL_BRUSH_CATALOGUE);
  if (!file) {
    GTEST_SKIP() << "no brush catalogue at " << SCRIVEL_BRUSH_CATALOGUE
                 << "; `make brush-catalogue` exports it from the interface";
  }
  std::stringstream text;
  text << file.rdbuf();
  rapidjson::Document catalogue;
  std::string error;
  ASSERT_TRUE(json::parse(text.str(), catalogue, error)) << error;
  ASSERT_TRUE(catalogue.IsArray());
  // The fixed count catches a catalogue that has gained or lost brushes.
  EXPECT_EQ(catalogue.Size(), 37u);

  for (auto& brush : catalogue.GetArray()) {
    const std::string id = brush["id"].GetString();
    BrushRender first;
    ASSERT_TRUE(read(brush["render"], first, error)) << id << ": " << error;
    const std::string written = to_json(first);
    BrushRender second;
    ASSERT_TRUE(parse_render(written, second, error)) << id << ": " << error;
    EXPECT_EQ(second, first) << id;
    EXPECT_EQ(to_json(second), written) << id;

    rapidjson::Document engine_json;
    ASSERT_TRUE(json::parse(written, engine_json, error));
    // The defaults are added to the catalogue's own render value only after `first` was read from
    // it, so the read saw the text exactly as exported; the catalogue document's allocator owns
    // the new members.
    add_engine_defaults(brush["render"], catalogue.GetAllocator());
    EXPECT_TRUE(same_json(brush["render"], engine_json, id));
  }
}

}  // namespace
}  // namespace scrivel
