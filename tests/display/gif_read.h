// Reading back the GIFs the program records, for tests.
#pragma once
#include <gif_lib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

namespace display_test {

// Each frame stands alone: rgb is the full picture, three bytes a pixel from the top left, even
// where the file stored only a changed rectangle, so tests can compare frames directly.
struct GifFrame {
    std::vector<uint8_t> rgb;  // the whole picture after this frame
    // In centiseconds, the GIF unit; 0 when the frame has no graphics control block.
    int delay;
};

// Gives an empty list when the file cannot be opened or decoded, so callers check for that first.
inline std::vector<GifFrame> read_gif(const std::filesystem::path& path) {
    int code = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &code);
    if (!gif) return {};
    std::vector<GifFrame> frames;
    if (DGifSlurp(gif) == GIF_OK) {
        std::vector<uint8_t> canvas(static_cast<size_t>(gif->SWidth) * gif->SHeight, 0);
        for (int i = 0; i < gif->ImageCount; ++i) {
            const SavedImage& image = gif->SavedImages[i];
            const GifImageDesc& d = image.ImageDesc;
            for (int y = 0; y < d.Height; ++y)
                std::memcpy(&canvas[static_cast<size_t>(d.Top + y) * gif->SWidth + d.Left],
                            &image.RasterBits[y * d.Width], d.Width);
            GraphicsControlBlock control{};
            DGifSavedExtensionToGCB(gif, i, &control);
            const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
            GifFrame frame{{}, control.DelayTime};
            // The canvas keeps colour indexes, not colours, so the whole picture is looked up in
            // this frame's map.
            for (uint8_t index : canvas) {
                const GifColorType c = map->Colors[index];
                frame.rgb.insert(frame.rgb.end(), {c.Red, c.Green, c.Blue});
            }
            frames.push_back(std::move(frame));
        }
    }
    DGifCloseFile(gif, &code);
    return frames;
}

}  // namespace display_test
