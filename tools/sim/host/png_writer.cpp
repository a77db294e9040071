/*
 * Turns a delivered camera frame into an 8-bit RGB PNG. NV21 frames first become ARGB through
 * libyuv, while ARGB frames are read in place; one loop then packs either into RGB without alpha,
 * and libpng encodes the rows. Size checks precede the conversion and the opening of the file, so
 * a rejected frame leaves an existing file at the path untouched.
 */
#include <libyuv.h>
#include <png.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "tools/sim/host/output_files.h"

namespace kavro::simhost {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// libpng reports errors by longjmp; every object that needs cleaning up is
// made before setjmp and released after it.
bool WriteRgb(const std::string& path, int width, int height, const std::vector<png_byte>& rgb,
              std::string* error) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    *error = "cannot write " + path;
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr) {
    // Covers both failures: libpng ignores a null png, and frees png alone when only info is
    // missing.
    png_destroy_write_struct(&png, &info);
    *error = "libpng could not start";
    return false;
  }
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    // Rows point into rgb without a copy, so rgb must outlive the write; at width 640, row 2
    // starts at byte 3840.
    rows[static_cast<size_t>(y)] =
        const_cast<png_bytep>(rgb.data()) + static_cast<size_t>(y) * width * 3;
  }
  // Returns 0 at first; a libpng error in the calls below comes back here with a nonzero value.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    *error = "libpng failed writing " + path;
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WriteCameraPng(const CameraFrameCopy& frame, CameraForm form, const std::string& path,
                    std::string* error) {
  const int w = frame.width, h = frame.height;
  const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
  if (w <= 0 || h <= 0 || frame.bytes.empty()) {
    *error = "no frame";
    return false;
  }
  std::vector<uint8_t> argb;
  const uint8_t* source = frame.bytes.data();
  if (form != CameraForm::kArgb) {
    // A full-size Y plane plus half as much VU: 640x480 needs 307200 + 153600 = 460800 bytes.
    if (frame.bytes.size() < pixels * 3 / 2) {
      *error = "NV21 frame too short";
      return false;
    }
    argb.resize(pixels * 4);
    // The VU plane follows Y directly, and its interleaved rows are also w bytes long.
    libyuv::NV21ToARGB(source, w, source + pixels, w, argb.data(), w * 4, w, h);
    source = argb.data();
  } else if (frame.bytes.size() < pixels * 4) {
    *error = "ARGB frame too short";
    return false;
  }
  std::vector<png_byte> rgb(pixels * 3);
  for (size_t i = 0; i < pixels; ++i) {
    rgb[i * 3 + 0] = source[i * 4 + 2];  // libyuv ARGB is B, G, R, A in memory
    rgb[i * 3 + 1] = source[i * 4 + 1];
    rgb[i * 3 + 2] = source[i * 4 + 0];
  }
  return WriteRgb(path, w, h, rgb, error);
}

}  // namespace kavro::simhost
