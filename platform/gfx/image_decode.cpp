/*
 * Turns the bytes of a PNG or JPEG file into tightly packed 8-bit RGBA, and resamples such pixels
 * to another size. DecodeImage picks the decoder from the leading bytes and owns the image and row
 * buffers, which the decoders fill by reference. Both libraries report fatal errors through
 * callbacks that store a message in the caller's string and jump back to a setjmp point, where the
 * library state is released. A failed decode may leave the image partly filled, so DecodeImage
 * hands it out only on success.
 */
#include "platform/gfx/image_decode.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

namespace vell::gfx {

namespace {

// libpng reads the file from memory through this cursor.
struct PngSource {
    std::span<const uint8_t> bytes;
    // Stays at or below bytes.size(), so the subtraction in PngRead cannot wrap.
    size_t offset = 0;
};

void PngRead(png_structp png, png_bytep out, png_size_t length)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (source->bytes.size() - source->offset < length)
        png_error(png, "file truncated");
    std::memcpy(out, source->bytes.data() + source->offset, length);
    source->offset += length;
}

// libpng requires that an error handler does not return. The message is copied into the caller's
// string first, since the jump abandons the libpng call that raised it.
void PngError(png_structp png, png_const_charp message)
{
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    *error = message;
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// Everything that must survive a longjmp out of libpng lives outside the
// function that calls setjmp.
bool DecodePng(std::span<const uint8_t> file, DecodedImage& image, std::vector<png_bytep>& rows,
               std::string& error)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, PngError, PngWarning);
    if (!png) {
        error = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    PngSource source{file, 0};
    // The first pass through setjmp gives 0 and decoding goes on; png_longjmp comes back here with
    // 1. Every png_error below, including those raised directly in this function, ends in this one
    // cleanup.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        if (error.empty())
            error = "corrupt PNG file";
        return false;
    }
    png_set_read_fn(png, &source, PngRead);
    png_read_info(png, info);
    png_uint_32 width = png_get_image_width(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    // Checked before the pixel buffer is sized, so the header of a file cannot demand more than
    // 8192 x 8192 x 4 bytes.
    if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide)
        png_error(png, "image size out of range");
    // Every colour type, depth and transparency becomes 8-bit RGBA.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    // Images without alpha get 0xFF, which makes them opaque; alpha already in the file is kept.
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The buffer below allows four bytes a texel, so a 100-texel row must report exactly 400 bytes
    // or libpng would write with another stride. The figure reflects the conversions only after
    // png_read_update_info.
    if (png_get_rowbytes(png, info) != size_t(width) * 4)
        png_error(png, "unsupported pixel layout");
    image.width = width;
    image.height = height;
    image.rgba.resize(size_t(width) * height * 4);
    rows.resize(height);
    // The row pointers are taken after the resize, as resizing could move the pixels.
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = image.rgba.data() + size_t(y) * width * 4;
    png_read_image(png, rows.data());
    // Reads the chunks after the pixels too, so a file cut off there also fails.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

struct JpegErrorManager {
    // Must stay the first member: JpegErrorExit casts libjpeg's pointer to base back to the whole
    // manager.
    jpeg_error_mgr base;
    std::jmp_buf jump;
    std::string* error;
};

// Replaces libjpeg's default handler, which would end the process. The text is formatted before
// the jump, while cinfo is still intact.
void JpegErrorExit(j_common_ptr cinfo)
{
    auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    *manager->error = text;
    std::longjmp(manager->jump, 1);
}

void JpegSilence(j_common_ptr, int) {}

bool DecodeJpeg(std::span<const uint8_t> file, DecodedImage& image, std::vector<uint8_t>& row,
                std::string& error)
{
    jpeg_decompress_struct cinfo;
    JpegErrorManager manager;
    // The error manager is installed before jpeg_create_decompress because that call can already
    // report an error.
    cinfo.err = jpeg_std_error(&manager.base);
    manager.base.error_exit = JpegErrorExit;
    manager.base.emit_message = JpegSilence;
    manager.error = &error;
    if (setjmp(manager.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), (unsigned long)file.size());
    jpeg_read_header(&cinfo, TRUE);
    // Set between reading the header, which chooses a default, and starting the decompression,
    // which fixes the output layout.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_width == 0 || cinfo.output_height == 0 || cinfo.output_width > kMaxImageSide ||
        cinfo.output_height > kMaxImageSide || cinfo.output_components != 3) {
        error = "unsupported JPEG image";
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    image.width = cinfo.output_width;
    image.height = cinfo.output_height;
    image.rgba.resize(size_t(image.width) * image.height * 4);
    row.resize(size_t(image.width) * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rowPointer = row.data();
        // Taken before the read, because jpeg_read_scanlines advances output_scanline.
        uint32_t y = cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &rowPointer, 1);
        uint8_t* out = image.rgba.data() + size_t(y) * image.width * 4;
        // Widens three bytes to four: texel 2 is read from bytes 6 to 8 and written to 8 to 11,
        // the last being opaque alpha.
        for (uint32_t x = 0; x < image.width; ++x) {
            out[4 * x + 0] = row[3 * x + 0];
            out[4 * x + 1] = row[3 * x + 1];
            out[4 * x + 2] = row[3 * x + 2];
            out[4 * x + 3] = 0xFF;
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

} // namespace

std::optional<DecodedImage> DecodeImage(std::span<const uint8_t> file, std::string& error)
{
    static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    DecodedImage image;
    // The length test comes first, so that a shorter file is not read past its end.
    if (file.size() >= 8 && std::memcmp(file.data(), kPngSignature, 8) == 0) {
        image.format = ImageFileFormat::Png;
        std::vector<png_bytep> rows;
        if (DecodePng(file, image, rows, error))
            return image;
        return std::nullopt;
    }
    if (file.size() >= 3 && file[0] == 0xFF && file[1] == 0xD8 && file[2] == 0xFF) {
        image.format = ImageFileFormat::Jpeg;
        std::vector<uint8_t> row;
        if (DecodeJpeg(file, image, row, error))
            return image;
        return std::nullopt;
    }
    error = "neither a PNG nor a JPEG file";
    return std::nullopt;
}

// All four sizes must be at least 1, since they are divisors or have 1 subtracted, and rgba must
// hold width x height x 4 bytes.
std::vector<uint8_t> ResizeRgba(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height,
                                uint32_t newWidth, uint32_t newHeight)
{
    std::vector<uint8_t> out(size_t(newWidth) * newHeight * 4);
    float sx = float(width) / float(newWidth), sy = float(height) / float(newHeight);
    for (uint32_t y = 0; y < newHeight; ++y) {
        // Maps the centre of an output texel to source coordinates. Growing 2 rows to 4 gives sy =
        // 0.5 and positions -0.25, 0.25, 0.75 and 1.25, which clamp to 0, 0.25, 0.75 and 1.
        float fy = std::clamp((float(y) + 0.5f) * sy - 0.5f, 0.0f, float(height - 1));
        // On the last row y1 equals y0, so the blend stays inside the image.
        uint32_t y0 = uint32_t(fy), y1 = std::min(y0 + 1, height - 1);
        float ty = fy - float(y0);
        for (uint32_t x = 0; x < newWidth; ++x) {
            float fx = std::clamp((float(x) + 0.5f) * sx - 0.5f, 0.0f, float(width - 1));
            uint32_t x0 = uint32_t(fx), x1 = std::min(x0 + 1, width - 1);
            float tx = fx - float(x0);
            for (int c = 0; c < 4; ++c) {
                auto at = [&](uint32_t px, uint32_t py) {
                    return float(rgba[(size_t(py) * width + px) * 4 + c]);
                };
                float top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * tx;
                float bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * tx;
                // A weighted mean of bytes stays within 0 to 255, so the rounded value fits.
                out[(size_t(y) * newWidth + x) * 4 + c] =
                    uint8_t(std::lround(top + (bottom - top) * ty));
            }
        }
    }
    return out;
}

} // namespace vell::gfx
