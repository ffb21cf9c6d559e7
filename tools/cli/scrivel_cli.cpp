// scrivel-cli: drives the engine from a script, for people and tests that want the engine without
// the interface.
//
//   scrivel-cli replay [--canvas WxH] [--png OUT.png] [--put TABLEPATH=DISKFILE]...
//                      [--take TABLEPATH=DISKFILE]... < script
//   scrivel-cli export --format png|jpg [--quality Q] [--transparent] [--watermark]
//                      [--canvas WxH] [--project FILE] OUT
//   scrivel-cli export --format gif|apng|sticker|frames --duration SECONDS [--fps F] [--scale S]
//                      [--transparent] [--soften] [--progressive] [--watermark]
//                      [--canvas WxH] [--project FILE] OUT
//   scrivel-cli thumbnail [--max N] [--canvas WxH] [--project FILE] OUT
//   scrivel-cli sheet [--time T] [--catalogue FILE] OUT.png
//
// One item per line: a JSON command, "#touch PHASE X Y PRESSURE TILT AZIMUTH" (phase 1 move,
// 2 end, 3 cancel), "#tick SECONDS", "#wait" (ticks at the clock of the last tick until no
// read-back waits, such as a fill's), "#drain" (prints the drained events on one line), or
// "#view WIDTH HEIGHT". Empty lines are skipped. At the end of input the events are drained once
// more. Rejected commands and script errors go to standard error.
//
// --put copies a disk file into the engine's file table before the script runs (for
// LoadProjectFromFile); --take writes a table entry to disk after the script when the entry
// exists (for files written by SaveProjectToFile or an export). Both may be repeated.
//
// With --png the engine draws on a headless OpenGL ES context (EGL, llvmpipe without a GPU) and,
// after the script, the composited canvas (background and every visible layer at canvas size,
// no camera, desk or guide) is written as an RGBA PNG. It shows the drawing at the animation
// clock of the last "#tick" (0 without one): moving strokes are drawn where their motion puts
// them at that time, so two runs of a script ending in different ticks show two moments.
//
// export and thumbnail draw on the same headless context. The drawing is the project file given
// with --project, or else what the script on standard input draws. Then the engine is asked for a
// still image (ExportImage) or a project thumbnail (RenderProjectThumbnail), ticked at the clock
// of the last "#tick" until the answer arrives, and the picture is written to OUT. The drained
// events are printed as for replay; a failed export exits with 1.
//
// An animated format runs the engine's animated export (BeginGifExport, BeginApngExport,
// BeginStickerExport or BeginFrameSequenceExport) to its end, drawing a progress bar on standard
// error, and writes the file to OUT; frames writes OUT as a folder of frame_00000.jpg, ... Options
// a format does not take are refused: soften is for gif only, transparency for gif and apng, and
// a sticker takes only its duration. A progressive export moves the clock through the duration as
// its frames are written. A failed export prints the engine's failure text and exits with 1.
//
// sheet draws one sample stroke of every brush of the catalogue (the JSON that `make
// brush-catalogue` exports; build/brush-catalogue.json by default) with the brush's animation
// preset, in a grid in catalogue order, and writes the canvas at animation clock T (0 by default)
// as a PNG. The brush of each grid cell is listed on standard output.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "data/base64.h"
#include "data/memfs.h"
#include "engine/engine.h"
#include "png_file.h"
#include "renderer/egl/egl_renderer_build.h"

namespace {

constexpr const char* kUsage =
    "usage: scrivel-cli replay [--canvas WIDTHxHEIGHT] [--png OUT.png]\n"
    "                          [--put TABLEPATH=DISKFILE]... [--take TABLEPATH=DISKFILE]...\n"
    "                          < script\n"
    "       scrivel-cli export --format png|jpg [--quality Q] [--transparent] [--watermark]\n"
    "                          [--canvas WIDTHxHEIGHT] [--project FILE] OUT\n"
    "       scrivel-cli export --format gif|apng|sticker|frames --duration SECONDS [--fps F]\n"
    "                          [--scale S] [--transparent] [--soften] [--progressive]\n"
    "                          [--watermark] [--canvas WIDTHxHEIGHT] [--project FILE] OUT\n"
    "       scrivel-cli thumbnail [--max N] [--canvas WIDTHxHEIGHT] [--project FILE] OUT\n"
    "       scrivel-cli sheet [--time SECONDS] [--catalogue FILE] OUT.png\n";

// The table path a --project file is loaded from.
constexpr const char* kProjectTablePath = "cli/project.scrivfile";
// How long export and thumbnail wait for the engine's answer, and an animated export for its end.
constexpr std::chrono::seconds kAnswerTimeout{60};
constexpr std::chrono::seconds kAnimationTimeout{1800};
// Where an animated export writes in the file table before its file goes to disk.
constexpr const char* kAnimationTablePath = "cli/animation";

// A table path and a disk file, given as TABLEPATH=DISKFILE.
struct FileMapping {
  std::string table_path, disk_file;
};

bool parse_mapping(std::string_view text, std::vector<FileMapping>& out) {
  const size_t equals = text.find('=');
  if (equals == std::string_view::npos || equals == 0 || equals + 1 == text.size()) return false;
  out.push_back({std::string(text.substr(0, equals)), std::string(text.substr(equals + 1))});
  return true;
}

bool put_files(const std::vector<FileMapping>& puts) {
  for (const FileMapping& put : puts) {
    std::ifstream file(put.disk_file, std::ios::binary);
    if (!file) {
      std::cerr << "scrivel-cli: cannot read " << put.disk_file << '\n';
      return false;
    }
    scrivel::memfs::put(put.table_path,
                        scrivel::memfs::Bytes(std::istreambuf_iterator<char>(file), {}));
  }
  return true;
}

bool take_files(const std::vector<FileMapping>& takes) {
  bool ok = true;
  for (const FileMapping& take : takes) {
    const auto bytes = scrivel::memfs::take(take.table_path);
    if (!bytes) continue;
    std::ofstream file(take.disk_file, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
    if (!file.flush()) {
      std::cerr << "scrivel-cli: cannot write " << take.disk_file << '\n';
      ok = false;
    }
  }
  return ok;
}

bool parse_canvas(std::string_view text, uint32_t& width, uint32_t& height) {
  const size_t x = text.find('x');
  if (x == std::string_view::npos) return false;
  char* end = nullptr;
  const std::string w(text.substr(0, x)), h(text.substr(x + 1));
  const unsigned long parsed_w = std::strtoul(w.c_str(), &end, 10);
  if (w.empty() || *end != '\0') return false;
  const unsigned long parsed_h = std::strtoul(h.c_str(), &end, 10);
  if (h.empty() || *end != '\0') return false;
  width = uint32_t(std::min<unsigned long>(parsed_w, UINT32_MAX));
  height = uint32_t(std::min<unsigned long>(parsed_h, UINT32_MAX));
  return true;
}

// Runs one "#" directive; false when it is unknown or malformed. `clock` is the time of the last
// tick.
bool run_directive(scrivel::Engine& engine, const std::string& line, float& clock) {
  std::istringstream words(line);
  std::string name;
  words >> name;
  if (name == "#drain") {
    std::cout << engine.drain_events() << '\n';
    return true;
  }
  if (name == "#tick") {
    float seconds = 0;
    if (!(words >> seconds)) return false;
    engine.render_frame(seconds);
    clock = seconds;
    return true;
  }
  if (name == "#wait") {
    const auto deadline = std::chrono::steady_clock::now() + kAnswerTimeout;
    while (engine.gpu_work_pending() && std::chrono::steady_clock::now() < deadline) {
      engine.render_frame(clock);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  if (name == "#view") {
    float width = 0, height = 0;
    if (!(words >> width >> height)) return false;
    engine.set_view_size(width, height);
    return true;
  }
  if (name == "#touch") {
    int phase = 0;
    float x = 0, y = 0, pressure = 0, tilt = 0, azimuth = 0;
    if (!(words >> phase >> x >> y >> pressure >> tilt >> azimuth)) return false;
    switch (phase) {
      case 1:
        engine.touch_move(x, y, pressure, tilt, azimuth);
        return true;
      case 2:
        engine.touch_end();
        return true;
      case 3:
        engine.touch_cancel();
        return true;
      default:
        return false;
    }
  }
  return false;
}

// Reads the composited canvas back and writes it; false (with a message) on any failure.
bool write_canvas_png(scrivel::Engine& engine, const std::string& path) {
  const std::unique_ptr<scrivel::PixelsInFlight> readback = engine.read_canvas();
  if (!readback) {
    std::cerr << "scrivel-cli: no renderer, nothing to write to " << path << '\n';
    return false;
  }
  std::optional<std::vector<uint8_t>> pixels;
  while (!(pixels = readback->poll())) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!scrivel::cli::write_png(path, readback->width(), readback->height(), *pixels)) {
    std::cerr << "scrivel-cli: cannot write " << path << '\n';
    return false;
  }
  return true;
}

// Runs the script on standard input; returns the clock of its last tick.
float run_script(scrivel::Engine& engine) {
  float clock = 0;
  std::string line;
  size_t line_number = 0;
  while (std::getline(std::cin, line)) {
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    if (line.front() == '#') {
      if (!run_directive(engine, line, clock))
        std::cerr << "scrivel-cli: line " << line_number << ": bad directive: " << line << '\n';
      continue;
    }
    if (const auto error = engine.handle_command_json(line))
      std::cerr << "scrivel-cli: line " << line_number << ": " << *error << '\n';
  }
  return clock;
}

// Builds the headless renderer; false (with the events printed) when it fails.
bool start_renderer(scrivel::Engine& engine) {
  engine.start_renderer_build(scrivel::start_egl_renderer_build());
  engine.poll_pending_renderer();
  if (engine.renderer_state() != scrivel::RendererState::Failed) return true;
  std::cout << engine.drain_events() << '\n';
  return false;
}

int replay(uint32_t canvas_width, uint32_t canvas_height, const std::string& png_path,
           const std::vector<FileMapping>& puts, const std::vector<FileMapping>& takes) {
  if (!put_files(puts)) return 1;
  scrivel::Engine engine(canvas_width, canvas_height);
  if (!png_path.empty() && !start_renderer(engine)) return 1;
  run_script(engine);
  const bool written = png_path.empty() || write_canvas_png(engine, png_path);
  std::cout << engine.drain_events() << '\n';
  return take_files(takes) && written ? 0 : 1;
}

std::string json_text(const rapidjson::Value& value) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  value.Accept(writer);
  return buffer.GetString();
}

// What export and thumbnail ask for and where the answer goes.
struct PictureRequest {
  std::string command;       // the JSON command
  std::string answer_type;   // the event that carries the picture
  std::string failure_type;  // the event that reports a failure ("" when only logged)
  std::string project_file;  // drawn instead of the script when given
  std::string out_path;
};

// Ticks the engine until the answer event arrives; prints every drained event. The picture's
// bytes, or nothing on a failure or time-out (with a message).
std::optional<std::vector<uint8_t>> await_picture(scrivel::Engine& engine, float clock,
                                                  const PictureRequest& request) {
  const auto deadline = std::chrono::steady_clock::now() + kAnswerTimeout;
  for (;;) {
    engine.render_frame(clock);
    const std::string drained = engine.drain_events();
    if (drained != "[]") std::cout << drained << '\n';
    rapidjson::Document events;
    events.Parse(drained.c_str());
    if (events.IsArray()) {
      for (const auto& event : events.GetArray()) {
        const std::string type = event["type"].GetString();
        if (type == request.failure_type) {
          std::cerr << "scrivel-cli: " << event["message"].GetString() << '\n';
          return std::nullopt;
        }
        if (type != request.answer_type) continue;
        auto bytes = scrivel::base64::decode(event["base64"].GetString());
        if (!bytes || bytes->empty()) {
          std::cerr << "scrivel-cli: the engine's " << type << " holds no picture\n";
          return std::nullopt;
        }
        return bytes;
      }
    }
    if (!engine.gpu_work_pending() || std::chrono::steady_clock::now() > deadline) {
      std::cerr << "scrivel-cli: no " << request.answer_type << " from the engine\n";
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Draws the project file, or else the script on standard input, and prints what the engine said;
// the clock of the script's last tick, or nothing when the project cannot be read.
std::optional<float> draw(scrivel::Engine& engine, const std::string& project_file) {
  float clock = 0;
  if (project_file.empty()) {
    clock = run_script(engine);
  } else {
    if (!put_files({{kProjectTablePath, project_file}})) return std::nullopt;
    engine.handle_command_json(std::string(R"({"type":"LoadProjectFromFile","path":")") +
                               kProjectTablePath + "\"}");
  }
  // Whatever the drawing said so far is printed before the answer.
  std::cout << engine.drain_events() << '\n';
  return clock;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (file.flush()) return true;
  std::cerr << "scrivel-cli: cannot write " << path << '\n';
  return false;
}

int render_picture(uint32_t canvas_width, uint32_t canvas_height, const PictureRequest& request) {
  scrivel::Engine engine(canvas_width, canvas_height);
  if (!start_renderer(engine)) return 1;
  const std::optional<float> clock = draw(engine, request.project_file);
  if (!clock) return 1;
  engine.handle_command_json(request.command);
  const auto bytes = await_picture(engine, *clock, request);
  return bytes && write_file(request.out_path, *bytes) ? 0 : 1;
}

// What an animated export is asked for on the command line.
struct AnimationRequest {
  std::string format;  // gif, apng, sticker or frames
  std::optional<float> duration, scale;
  std::optional<uint32_t> fps;
  bool transparent = false, soften = false, progressive = false, watermark = false;
  std::string project_file, out_path;
};

bool is_animated(std::string_view format) {
  return format == "gif" || format == "apng" || format == "sticker" || format == "frames";
}

// The options a format takes beyond its duration.
bool takes_option(std::string_view format, std::string_view option) {
  if (format == "sticker") return false;
  if (option == "--soften") return format == "gif";
  if (option == "--transparent") return format == "gif" || format == "apng";
  return option == "--fps" || option == "--scale" || option == "--progressive" ||
         option == "--watermark";
}

std::string animation_command(const AnimationRequest& r) {
  const auto flag = [](const char* name, bool value) {
    return std::string(",\"") + name + "\":" + (value ? "true" : "false");
  };
  const std::string type = r.format == "gif"       ? "BeginGifExport"
                           : r.format == "apng"    ? "BeginApngExport"
                           : r.format == "sticker" ? "BeginStickerExport"
                                                   : "BeginFrameSequenceExport";
  std::string command = R"({"type":")" + type + R"(",")" + (r.format == "frames" ? "dir" : "path") +
                        R"(":")" + kAnimationTablePath + R"(","duration_secs":)" +
                        std::to_string(*r.duration);
  if (r.format == "sticker") return command + "}";
  if (r.fps) command += R"(,"fps":)" + std::to_string(*r.fps);
  if (r.scale) command += R"(,"scale":)" + std::to_string(*r.scale);
  if (r.format != "frames") command += flag("transparent_background", r.transparent);
  if (r.format == "gif") command += flag("soften", r.soften);
  return command + flag("progressive", r.progressive) + flag("watermark", r.watermark) + "}";
}

// "[#####-----] frame k / N", drawn over itself.
void draw_progress(uint32_t frame, uint32_t total) {
  constexpr uint32_t kBarWidth = 30;
  const uint32_t filled = total ? std::min(frame, total) * kBarWidth / total : 0;
  std::cerr << "\r[" << std::string(filled, '#') << std::string(kBarWidth - filled, '-')
            << "] frame " << frame << " / " << total << std::flush;
}

// The finished frames of a frame sequence into the folder, under their own names.
bool write_frames(const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    std::cerr << "scrivel-cli: cannot create " << folder << ": " << error.message() << '\n';
    return false;
  }
  const std::string prefix = std::string(kAnimationTablePath) + "/";
  for (const std::string& key : scrivel::memfs::list(kAnimationTablePath)) {
    const auto bytes = scrivel::memfs::take(key);
    if (!bytes ||
        !write_file((std::filesystem::path(folder) / key.substr(prefix.size())).string(), *bytes))
      return false;
  }
  return true;
}

int export_animation(uint32_t canvas_width, uint32_t canvas_height, const AnimationRequest& r) {
  scrivel::Engine engine(canvas_width, canvas_height);
  if (!start_renderer(engine)) return 1;
  const std::optional<float> start = draw(engine, r.project_file);
  if (!start) return 1;
  if (const auto error = engine.handle_command_json(animation_command(r))) {
    std::cerr << "scrivel-cli: " << *error << '\n';
    return 1;
  }
  float clock = *start;
  const auto deadline = std::chrono::steady_clock::now() + kAnimationTimeout;
  for (;;) {
    engine.render_frame(clock);
    const std::string drained = engine.drain_events();
    rapidjson::Document events;
    events.Parse(drained.c_str());
    for (const auto& event : events.GetArray()) {
      const std::string type = event["type"].GetString();
      if (type == "GifExportProgress") {
        const uint32_t frame = event["frame"].GetUint(), total = event["total"].GetUint();
        draw_progress(frame, total);
        if (r.progressive) clock = *start + *r.duration * float(frame) / float(total);
        continue;
      }
      std::cout << json_text(event) << '\n';
      if (type == "GifExportFailed") {
        std::cerr << "\nscrivel-cli: " << event["message"].GetString() << '\n';
        return 1;
      }
      if (type == "FrameSequenceExported") {
        std::cerr << '\n';
        return write_frames(r.out_path) ? 0 : 1;
      }
      if (type == "GifExported" || type == "StickerExported") {
        std::cerr << '\n';
        const auto bytes = scrivel::memfs::take(kAnimationTablePath);
        return bytes && write_file(r.out_path, *bytes) ? 0 : 1;
      }
    }
    if (!engine.gpu_work_pending() || std::chrono::steady_clock::now() > deadline) {
      std::cerr << "\nscrivel-cli: the animated export did not finish\n";
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

bool parse_number(std::string_view text, uint32_t& out) {
  const std::string digits(text);
  char* end = nullptr;
  const unsigned long value = std::strtoul(digits.c_str(), &end, 10);
  if (digits.empty() || *end != '\0' || digits.front() == '-') return false;
  out = uint32_t(std::min<unsigned long>(value, UINT32_MAX));
  return true;
}

// A finite number.
bool parse_float(std::string_view text, std::optional<float>& out) {
  const std::string digits(text);
  char* end = nullptr;
  const float value = std::strtof(digits.c_str(), &end);
  if (digits.empty() || *end != '\0' || !std::isfinite(value)) return false;
  out = value;
  return true;
}

// The brush sheet's grid: cells of this size, this many across.
constexpr int kSheetColumns = 6;
constexpr float kSheetCellWidth = 220, kSheetCellHeight = 140;

// Sends a command; false (with a message) when the engine refuses it.
bool send(scrivel::Engine& engine, const std::string& command, const std::string& brush_id) {
  const auto error = engine.handle_command_json(command);
  if (!error) return true;
  std::cerr << "scrivel-cli: brush " << brush_id << ": " << *error << '\n';
  return false;
}

// One sample stroke of the current brush: a wave across the grid cell with rising and falling
// pressure.
void draw_sample_stroke(scrivel::Engine& engine, float left, float top, const char* color,
                        const std::string& brush_id) {
  constexpr int kPoints = 44;
  const auto at = [&](int i, float& x, float& y, float& pressure) {
    const float u = float(i) / float(kPoints - 1);
    x = left + 25 + u * (kSheetCellWidth - 50);
    y = top + kSheetCellHeight / 2 + 28 * std::sin(u * 6.2832f);
    pressure = 0.35f + 0.55f * std::sin(u * 3.1416f);
  };
  float x, y, pressure;
  at(0, x, y, pressure);
  send(engine,
       R"({"type":"BeginStroke","x":)" + std::to_string(x) + R"(,"y":)" + std::to_string(y) +
           R"(,"pressure":)" + std::to_string(pressure) + R"(,"color":")" + color +
           R"(","width":10,"opacity":1,"brush_id":")" + brush_id + R"(","is_eraser":false})",
       brush_id);
  for (int i = 1; i < kPoints; ++i) {
    at(i, x, y, pressure);
    engine.touch_move(x, y, pressure, 1.5708f, 0);
  }
  engine.touch_end();
}

int sheet(float time, const std::string& catalogue_path, const std::string& png_path) {
  std::ifstream file(catalogue_path);
  if (!file) {
    std::cerr << "scrivel-cli: cannot read the brush catalogue " << catalogue_path
              << " (make brush-catalogue exports it)\n";
    return 1;
  }
  const std::string text(std::istreambuf_iterator<char>(file), {});
  rapidjson::Document catalogue;
  if (catalogue.Parse(text.c_str(), text.size()).HasParseError() || !catalogue.IsArray() ||
      catalogue.Empty()) {
    std::cerr << "scrivel-cli: " << catalogue_path << " is not a list of brushes\n";
    return 1;
  }
  const uint32_t count = catalogue.Size();
  const uint32_t rows = (count + kSheetColumns - 1) / kSheetColumns;
  const uint32_t width = uint32_t(kSheetColumns * kSheetCellWidth);
  const uint32_t height = uint32_t(float(rows) * kSheetCellHeight);
  scrivel::Engine engine(width, height);
  if (!start_renderer(engine)) return 1;
  engine.set_view_size(float(width), float(height));
  constexpr const char* kColors[] = {"#1F3A93", "#B03A2E", "#1E8449",
                                     "#7D3C98", "#CA6F1E", "#2E4053"};
  bool ok = true;
  for (uint32_t i = 0; i < count; ++i) {
    const rapidjson::Value& brush = catalogue[i];
    if (!brush.IsObject() || !brush.HasMember("id") || !brush["id"].IsString() ||
        !brush.HasMember("render")) {
      std::cerr << "scrivel-cli: catalogue entry " << i << " has no id or render settings\n";
      ok = false;
      continue;
    }
    const std::string id = brush["id"].GetString();
    const uint32_t column = i % kSheetColumns, row = i / kSheetColumns;
    std::cout << "row " << row << " column " << column << ": " << id << '\n';
    ok &= send(engine, R"({"type":"SetBrushRender","config":)" + json_text(brush["render"]) + "}",
               id);
    // A brush without a preset draws still.
    std::string animation = R"({"amplitude":0,"speed":0,"frequency":0,"wavelength":0})";
    if (brush.HasMember("animation") && brush["animation"].IsObject())
      animation = json_text(brush["animation"]);
    ok &= send(engine,
               R"({"type":"SetAnimationParams",)" + animation.substr(animation.find('{') + 1), id);
    draw_sample_stroke(engine, float(column) * kSheetCellWidth, float(row) * kSheetCellHeight,
                       kColors[column], id);
  }
  // Two frames at the same clock: the first bakes the still strokes.
  engine.render_frame(time);
  engine.render_frame(time);
  const bool written = write_canvas_png(engine, png_path);
  return ok && written ? 0 : 1;
}

int sheet_main(int argc, char** argv) {
  float time = 0;
  std::string catalogue = SCRIVEL_BRUSH_CATALOGUE, png_path;
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--time" && i + 1 < argc) {
      char* end = nullptr;
      time = std::strtof(argv[++i], &end);
      if (*end != '\0' || !std::isfinite(time)) {
        std::cerr << "scrivel-cli: bad time: " << argv[i] << '\n' << kUsage;
        return 2;
      }
      continue;
    }
    if (arg == "--catalogue" && i + 1 < argc) {
      catalogue = argv[++i];
      continue;
    }
    if (png_path.empty() && !arg.empty() && arg[0] != '-') {
      png_path = arg;
      continue;
    }
    std::cerr << "scrivel-cli: bad argument: " << arg << '\n' << kUsage;
    return 2;
  }
  if (png_path.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  return sheet(time, catalogue, png_path);
}

int usage_error(std::string_view arg) {
  std::cerr << "scrivel-cli: bad argument: " << arg << '\n' << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string_view(argv[1]) == "sheet") return sheet_main(argc, argv);
  const std::string_view mode = argc >= 2 ? std::string_view(argv[1]) : std::string_view();
  if (mode != "replay" && mode != "export" && mode != "thumbnail") {
    std::cerr << kUsage;
    return 2;
  }
  uint32_t width = 1080, height = 1920;
  std::vector<FileMapping> puts, takes;
  std::string png_path, format, project_file, out_path;
  uint32_t quality = 90, max_size = 256;
  bool transparent = false, watermark = false;
  AnimationRequest animation;
  // The options only animated formats take, and whether --quality was given, as given.
  std::vector<std::string> animated_options;
  bool quality_given = false;
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc && argv[i + 1][0] != '\0';
    const bool picture = mode != "replay";
    const bool exporting = mode == "export";
    if ((arg == "--canvas" && has_value && parse_canvas(argv[i + 1], width, height)) ||
        (!picture && arg == "--put" && has_value && parse_mapping(argv[i + 1], puts)) ||
        (!picture && arg == "--take" && has_value && parse_mapping(argv[i + 1], takes)) ||
        (exporting && arg == "--quality" && has_value && parse_number(argv[i + 1], quality) &&
         quality <= 100 && (quality_given = true)) ||
        (mode == "thumbnail" && arg == "--max" && has_value &&
         parse_number(argv[i + 1], max_size))) {
      ++i;
      continue;
    }
    if (exporting && has_value &&
        ((arg == "--duration" && parse_float(argv[i + 1], animation.duration)) ||
         (arg == "--scale" && parse_float(argv[i + 1], animation.scale)) ||
         (arg == "--fps" && parse_number(argv[i + 1], animation.fps.emplace())))) {
      animated_options.emplace_back(arg);
      ++i;
      continue;
    }
    if (has_value && ((!picture && arg == "--png") || (picture && arg == "--project") ||
                      (exporting && arg == "--format"))) {
      (arg == "--png" ? png_path : arg == "--project" ? project_file : format) = argv[++i];
      continue;
    }
    if (exporting && (arg == "--transparent" || arg == "--watermark")) {
      (arg == "--transparent" ? transparent : watermark) = true;
      if (arg == "--transparent") animated_options.emplace_back(arg);
      continue;
    }
    if (exporting && (arg == "--soften" || arg == "--progressive")) {
      (arg == "--soften" ? animation.soften : animation.progressive) = true;
      animated_options.emplace_back(arg);
      continue;
    }
    if (picture && out_path.empty() && !arg.empty() && arg.front() != '-') {
      out_path = arg;
      continue;
    }
    return usage_error(arg);
  }
  if (mode == "replay") return replay(width, height, png_path, puts, takes);
  if (out_path.empty()) return usage_error("(no output file)");
  if (mode == "export" && is_animated(format)) {
    if (!animation.duration)
      return usage_error("(--duration is required for --format " + format + ")");
    if (quality_given) return usage_error("--quality (still images only)");
    for (const std::string& option : animated_options)
      if (option != "--duration" && !takes_option(format, option))
        return usage_error(option + " (not taken by --format " + format + ")");
    if (watermark && !takes_option(format, "--watermark"))
      return usage_error("--watermark (not taken by --format " + format + ")");
    animation.format = format;
    animation.transparent = transparent;
    animation.watermark = watermark;
    animation.project_file = project_file;
    animation.out_path = out_path;
    return export_animation(width, height, animation);
  }
  for (const std::string& option : animated_options)
    if (option != "--transparent") return usage_error(option + " (animated formats only)");
  PictureRequest request;
  request.project_file = project_file;
  request.out_path = out_path;
  if (mode == "export") {
    if (format != "png" && format != "jpg" && format != "jpeg")
      return usage_error("--format " + format);
    request.command = R"({"type":"ExportImage","format":")" + format + R"(","quality":)" +
                      std::to_string(quality) + R"(,"transparent_background":)" +
                      (transparent ? "true" : "false") + R"(,"watermark":)" +
                      (watermark ? "true" : "false") + "}";
    request.answer_type = "ImageExported";
    request.failure_type = "Error";
  } else {
    request.command =
        R"({"type":"RenderProjectThumbnail","max_size":)" + std::to_string(max_size) + "}";
    request.answer_type = "ProjectThumbnail";
  }
  return render_picture(width, height, request);
}
