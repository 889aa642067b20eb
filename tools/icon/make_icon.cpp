// Build-time tool: turns one frame the program dumped (an indexed 320 x 240
// PNG) into the application icon, a square around the die scaled to each
// size asked for, written as OUTDIR/NxN/apps/dieroll.png as the hicolor
// theme lays them out.
//
//   make_icon FRAME.png OUTDIR SIZE...
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Pixel (x, y) is index[y * width + x], because rows are stored one after another with no padding.
// Palette entries the PNG does not define stay zero, which is black.
struct Frame {
    int width = 0, height = 0;
    std::vector<unsigned char> index;  // one palette index a pixel
    png_color palette[256] = {};
};

// Returns true only for an 8-bit palette image. The frame is filled only after that check, so
// another PNG type leaves it as it was.
bool read_indexed_png(const char* path, Frame* frame) {
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports a fatal error by jumping back to this setjmp, so a damaged file met further
    // down also ends up here, where the structures are freed and the file is closed.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    // The identity transform keeps the stored palette indices instead of expanding them to
    // colours; find_die needs the indices to recognise the die.
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    bool ok = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE && png_get_bit_depth(png, info) == 8;
    png_colorp colours = nullptr;
    int count = 0;
    ok = ok && png_get_PLTE(png, info, &colours, &count);
    if (ok) {
        frame->width = static_cast<int>(png_get_image_width(png, info));
        frame->height = static_cast<int>(png_get_image_height(png, info));
        std::copy(colours, colours + count, frame->palette);
        png_bytepp rows = png_get_rows(png, info);
        for (int y = 0; y < frame->height; ++y)
            frame->index.insert(frame->index.end(), rows[y], rows[y] + frame->width);
    }
    // This also frees the row buffers and the palette that libpng owns, so both must be copied
    // into the frame before it.
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return ok;
}

struct Square {
    int x, y, side;
};

// The die is drawn in the face and pip ramps, palette indices 1..128; the
// icon is the square around it with a margin, inside the frame.
bool find_die(const Frame& frame, Square* square) {
    // The bounds start inverted, so the first matching pixel sets all four. If x_max is still -1
    // after the scan, nothing matched.
    int x_min = frame.width, y_min = frame.height, x_max = -1, y_max = -1;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            int i = frame.index[y * frame.width + x];
            if (i < 1 || i > 128) continue;
            x_min = std::min(x_min, x), x_max = std::max(x_max, x);
            y_min = std::min(y_min, y), y_max = std::max(y_max, y);
        }
    if (x_max < 0) return false;
    // Both bounds are inclusive, hence the + 1. A die at x 100..179 and y 80..149 gives 80, and
    // the added eighth makes the side 90.
    int side = std::max(x_max - x_min, y_max - y_min) + 1;
    side = std::min(side + side / 8, std::min(frame.width, frame.height));
    // Centres the square on the die, then shifts it back inside the frame if it overhangs an edge.
    // For x 100..179 and side 90 it starts at (280 - 90) / 2 = 95. Capping side at the shorter
    // frame dimension keeps limit - side from going negative, which clamp requires.
    auto place = [&](int low, int high, int limit) { return std::clamp((low + high + 1 - side) / 2, 0, limit - side); };
    *square = {place(x_min, x_max, frame.width), place(y_min, y_max, frame.height), side};
    return true;
}

// Each icon pixel is the average of the frame area it covers, so small
// sizes keep the die's shading rather than a random sample of its pixels.
std::vector<unsigned char> scale_square(const Frame& frame, const Square& square, int size) {
    std::vector<unsigned char> rgb(static_cast<size_t>(size) * size * 3);
    // Frame pixels per icon pixel, usually fractional: side 90 at size 48 gives 1.875. Below 1 the
    // same loops enlarge the image.
    const double step = static_cast<double>(square.side) / size;
    for (int v = 0; v < size; ++v)
        for (int u = 0; u < size; ++u) {
            double sum[3] = {0, 0, 0}, area = 0;
            const double x0 = u * step, x1 = x0 + step, y0 = v * step, y1 = y0 + step;
            // The test against square.side matters when rounding puts y1 just past the edge;
            // without it the last row could read outside the square.
            for (int y = static_cast<int>(y0); y < y1 && y < square.side; ++y)
                for (int x = static_cast<int>(x0); x < x1 && x < square.side; ++x) {
                    // The weight is the overlap of the two pixels. With step 1.875, icon column 1
                    // spans 1.875..3.75 and takes 0.125, 1 and 0.75 of frame columns 1, 2 and 3.
                    double w = (std::min<double>(x + 1, x1) - std::max<double>(x, x0)) *
                               (std::min<double>(y + 1, y1) - std::max<double>(y, y0));
                    const png_color& c = frame.palette[frame.index[(square.y + y) * frame.width + square.x + x]];
                    sum[0] += w * c.red, sum[1] += w * c.green, sum[2] += w * c.blue;
                    area += w;
                }
            // Dividing by the summed weights normalises the average, and adding 0.5 rounds to
            // nearest instead of truncating.
            for (int k = 0; k < 3; ++k)
                rgb[(static_cast<size_t>(v) * size + u) * 3 + k] = static_cast<unsigned char>(sum[k] / area + 0.5);
        }
    return rgb;
}

bool write_rgb_png(const std::string& path, const std::vector<unsigned char>& rgb, int size) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(size);
    image.height = static_cast<png_uint_32>(size);
    image.format = PNG_FORMAT_RGB;
    // The row stride of 0 tells libpng the rows are tightly packed, which matches the layout
    // scale_square returns.
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: make_icon FRAME.png OUTDIR SIZE...\n");
        return 2;
    }
    Frame frame;
    Square square;
    if (!read_indexed_png(argv[1], &frame)) {
        std::fprintf(stderr, "make_icon: %s is not an 8-bit indexed PNG\n", argv[1]);
        return 1;
    }
    if (!find_die(frame, &square)) {
        std::fprintf(stderr, "make_icon: no die in %s\n", argv[1]);
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        // atoi yields 0 for text that is not a number, so that is rejected here too. Sizes are
        // handled in order, so icons written before a bad one remain.
        if (size < 1 || size > 1024) {
            std::fprintf(stderr, "make_icon: bad size %s\n", argv[i]);
            return 2;
        }
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const std::filesystem::path dir = std::filesystem::path(argv[2]) / name / "apps";
        std::error_code ec;
        // With an error_code this call reports failure through ec, and an existing directory is no
        // error. The test of ec below comes first, so a failed directory skips the scaling and
        // writing.
        std::filesystem::create_directories(dir, ec);
        const std::string path = (dir / "dieroll.png").string();
        if (ec || !write_rgb_png(path, scale_square(frame, square, size), size)) {
            std::fprintf(stderr, "make_icon: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
