// Reads GIF bytes back with the system's giflib (native builds only): an independent decoder for
// the engine's GIF writer.
#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace scrivel::testing_support {

// -1 in delay, disposal and transparent_index means the frame had no graphics control block.
struct DecodedGifFrame {
  std::vector<uint8_t> indices;
  int delay = -1, disposal = -1, transparent_index = -1;
};

struct DecodedGif {
  std::string error;  // empty when giflib read the whole file
  int width = 0, height = 0;
  std::vector<uint8_t> palette;  // global colour table, 3 bytes per entry
  bool loops_forever = false;
  std::vector<DecodedGifFrame> frames;
};

// giflib reads through a callback from a Reader on this stack frame, whose address goes in as the
// file's user data; DGifSlurp decodes every image and extension at once, and the results are
// copied out before the file is closed, so nothing refers to giflib's memory afterwards.
inline DecodedGif decode_gif(std::span<const uint8_t> bytes) {
  struct Reader {
    std::span<const uint8_t> bytes;
    size_t position = 0;
  } reader{bytes};
  auto read = [](GifFileType* file, GifByteType* out, int size) -> int {
    auto* r = static_cast<Reader*>(file->UserData);
    // Clamped to the bytes left, so a read at the end of the data returns fewer bytes instead of
    // copying past the span.
    const size_t n = std::min(size_t(size), r->bytes.size() - r->position);
    std::memcpy(out, r->bytes.data() + r->position, n);
    r->position += n;
    return int(n);
  };
  DecodedGif out;
  int error = 0;
  GifFileType* file = DGifOpen(&reader, read, &error);
  if (!file) {
    out.error = GifErrorString(error);
    return out;
  }
  if (DGifSlurp(file) != GIF_OK) {
    // The message is taken before DGifCloseFile, which frees file.
    out.error = GifErrorString(file->Error);
    DGifCloseFile(file, &error);
    return out;
  }
  out.width = file->SWidth;
  out.height = file->SHeight;
  if (file->SColorMap)
    for (int i = 0; i < file->SColorMap->ColorCount; ++i) {
      const GifColorType c = file->SColorMap->Colors[i];
      out.palette.insert(out.palette.end(), {c.Red, c.Green, c.Blue});
    }
  for (int i = 0; i < file->ImageCount; ++i) {
    const SavedImage& image = file->SavedImages[i];
    // giflib keeps an application extension as its 11-byte identifier followed by a block per
    // sub-block; a NETSCAPE2.0 sub-block of 1, 0, 0 sets a loop count of 0, which means repeat
    // forever.
    for (int e = 0; e + 1 < image.ExtensionBlockCount; ++e) {
      const ExtensionBlock& block = image.ExtensionBlocks[e];
      const ExtensionBlock& next = image.ExtensionBlocks[e + 1];
      if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
          std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0 && next.ByteCount == 3 &&
          next.Bytes[0] == 1 && next.Bytes[1] == 0 && next.Bytes[2] == 0)
        out.loops_forever = true;
    }
    DecodedGifFrame frame;
    // RasterBits holds one index per pixel of the image's own rectangle.
    const int count = image.ImageDesc.Width * image.ImageDesc.Height;
    frame.indices.assign(image.RasterBits, image.RasterBits + count);
    GraphicsControlBlock control;
    // Without a graphics control block the -1 defaults stay; with one but no transparency, giflib
    // gives -1 for TransparentColor as well.
    if (DGifSavedExtensionToGCB(file, i, &control) == GIF_OK) {
      frame.delay = control.DelayTime;
      frame.disposal = control.DisposalMode;
      frame.transparent_index = control.TransparentColor;
    }
    out.frames.push_back(std::move(frame));
  }
  DGifCloseFile(file, &error);
  return out;
}

}  // namespace scrivel::testing_support
