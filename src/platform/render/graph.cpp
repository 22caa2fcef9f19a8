/*
 * Loads, makes, replaces and deletes graphs and soft images, chooses the draw screen and draw
 * area, clears and flips, and copies screen pixels into graphs, soft images and image files.
 * Decoded files pass through DecodeGraphImage, and each new graph gets its own PixelStore through
 * AddImageGraph, while a derived graph shares its parent's store and keeps a rectangle within it.
 * Calls that read the current screen's pixels or replace a graph's pixels run render::FlushDraws
 * first, so recorded draws land before the pixels are used. Calls that change an existing store's
 * pixels call Touch on it afterwards.
 */
#include "platform/render/graph.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "platform/files/fs.h"
#include "platform/render/graph_state.h"
#include "platform/image/image_codec.h"
#include "platform/files/file_read.h"
#include "platform/files/path_resolver.h"
#include "platform/movie/movie.h"
#include "platform/render/window.h"

namespace kit {
namespace {

using render::FindGraph;
using render::GraphItem;
using render::PixelStore;
using render::State;

// Both sides must lie in 1..kMaxImageSide, so zero or negative sizes are refused.
bool ValidSize(int width, int height) {
    return width >= 1 && height >= 1 && width <= kMaxImageSide && height <= kMaxImageSide;
}

// The transparent colour: an image without alpha of its own loses its pure black pixels.
void KeyTransparentColour(Image& image) {
    for (uint32_t& p : image.pixels) {
        // The mask ignores the alpha byte, so opaque black 0xFF000000 also becomes 0, fully
        // transparent.
        if ((p & 0x00FFFFFFu) == 0) p = 0;
    }
}

std::optional<Image> DecodeGraphImage(std::span<const std::byte> bytes) {
    std::optional<Image> image = DecodeImage(bytes);
    if (!image) return std::nullopt;
    // Only images the decoder reports as having no alpha are keyed; an image with alpha keeps its
    // black pixels.
    if (!image->hasAlpha) KeyTransparentColour(*image);
    return image;
}

std::span<const std::byte> BytesOf(const void* data, int64_t size) {
    // A null pointer or a size of zero or less gives an empty span, which still goes to the
    // decoder.
    if (data == nullptr || size <= 0) return {};
    return {static_cast<const std::byte*>(data), static_cast<size_t>(size)};
}

// Whether the file's first bytes are those of an image format the decoders read.
bool StartsAsImage(std::string_view path) {
    const int handle = FileRead_open(path);
    if (handle <= 0) return false;
    // The buffer is zeroed, and `is` also requires at least as many bytes read as the signature is
    // long, so a short file never matches a longer signature.
    unsigned char head[8] = {};
    const int64_t got = FileRead_read(head, sizeof head, handle);
    FileRead_close(handle);
    // Fewer than two bytes cannot match any signature; the shortest has two.
    if (got < 2) return false;
    const auto is = [&](std::initializer_list<unsigned char> magic) {
        return got >= static_cast<int64_t>(magic.size()) && std::equal(magic.begin(), magic.end(), head);
    };
    // PNG, JPEG, BMP, and TIFF in little-endian and big-endian byte order.
    return is({0x89, 'P', 'N', 'G'}) || is({0xFF, 0xD8}) || is({'B', 'M'}) || is({'I', 'I', 42, 0}) ||
           is({'M', 'M', 0, 42});
}

int AddImageGraph(Image image) {
    GraphItem item;
    item.store = std::make_shared<PixelStore>();
    item.store->image = std::move(image);
    return render::AddGraph(std::move(item));
}

int Recreate(int handle, std::optional<Image> image) {
    GraphItem* graph = FindGraph(handle);
    // A derived graph shares its parent's store, so it is refused; a failed decode (nullopt) is
    // also refused, before anything is flushed.
    if (graph == nullptr || graph->derived || !image) return -1;
    // Draws recorded against the old pixels are made before the image is replaced.
    render::FlushDraws();
    PixelStore& store = *graph->store;
    // A screen keeps its kind: only its pixels and size change.
    if (graph->screen) image->hasAlpha = graph->screenAlpha;
    store.image = std::move(*image);
    store.Touch();
    return 0;
}

// Clips the rectangle x1..x2 x y1..y2 (either order) to width x height.
Rect ClipRect(int x1, int y1, int x2, int y2, int width, int height) {
    // Corners are put in order, then clamped in 64 bits; for example, x1 = 5, x2 = -3 and width 4
    // give left 0 and right 4, a width of 4.
    const int64_t left = std::max<int64_t>(std::min(x1, x2), 0);
    const int64_t top = std::max<int64_t>(std::min(y1, y2), 0);
    const int64_t right = std::min<int64_t>(std::max(x1, x2), width);
    const int64_t bottom = std::min<int64_t>(std::max(y1, y2), height);
    if (left >= right || top >= bottom) return Rect{};
    return Rect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                static_cast<int>(bottom - top)};
}

// A copy of a rectangle of the current draw screen (clipped to it); nullopt when empty.
std::optional<Image> CaptureScreen(int x1, int y1, int x2, int y2) {
    // The flush makes sure the copy includes every draw recorded so far.
    render::FlushDraws();
    PixelStore* store = render::CurrentScreenStore();
    if (store == nullptr) return std::nullopt;
    const Image& screen = store->image;
    const Rect r = ClipRect(x1, y1, x2, y2, screen.width, screen.height);
    if (r.Empty()) return std::nullopt;
    Image out;
    out.width = r.w;
    out.height = r.h;
    out.hasAlpha = render::CurrentScreenHasAlpha();
    out.pixels.resize(static_cast<size_t>(r.w) * r.h);
    for (int y = 0; y < r.h; ++y) {
        const uint32_t* src =
            screen.pixels.data() + static_cast<size_t>(r.y + y) * screen.width + r.x;
        std::copy(src, src + r.w, out.pixels.data() + static_cast<size_t>(y) * r.w);
    }
    return out;
}

// Copies `image` into `dest` at its top-left corner, clipped.
void CopyInto(const Image& image, uint32_t* dest, int destWidth, int destHeight, int destPitch) {
    // The copy is clipped to the smaller of both sizes, so destination pixels beyond the image
    // stay as they were.
    const int w = std::min(image.width, destWidth);
    const int h = std::min(image.height, destHeight);
    for (int y = 0; y < h; ++y) {
        const uint32_t* src = image.pixels.data() + static_cast<size_t>(y) * image.width;
        std::copy(src, src + w, dest + static_cast<size_t>(y) * destPitch);
    }
}

// Returns -1 for an empty capture, a failed encode, a path that does not resolve or a failed
// write; the file is encoded whole in memory first.
int SaveScreen(int x1, int y1, int x2, int y2, std::string_view path, bool png, int quality) {
    std::optional<Image> shot = CaptureScreen(x1, y1, x2, y2);
    if (!shot) return -1;
    std::vector<std::byte> bytes;
    const Surface surface = shot->View();
    const bool encoded = png ? EncodePng(surface, bytes) : EncodeJpeg(surface, quality, bytes);
    if (!encoded) return -1;
    const std::optional<std::string> resolved = ResolveDataPath(path);
    if (!resolved) return -1;
    return WriteWholeFile(*resolved, bytes) ? 0 : -1;
}

}  // namespace

int LoadGraph(std::string_view path) {
    // A file that does not start as an image is tried as a movie first, so that a movie is
    // never read whole into memory.
    if (!StartsAsImage(path)) {
        const int movie = movie::LoadMovieGraph(path);
        // If the movie loader gives -1, the file is still read and decoded as an image.
        if (movie != -1) return movie;
    }
    std::vector<std::byte> bytes;
    if (!render::ReadFileBytes(path, &bytes)) return -1;
    std::optional<Image> image = DecodeGraphImage(bytes);
    return image ? AddImageGraph(std::move(*image)) : -1;
}

int CreateGraphFromMem(const void* fileImage, int64_t size) {
    std::optional<Image> image = DecodeGraphImage(BytesOf(fileImage, size));
    return image ? AddImageGraph(std::move(*image)) : -1;
}

int ReCreateGraphFromMem(const void* fileImage, int64_t size, int handle) {
    // The handle is checked before decoding, so an unknown handle costs no decode.
    if (FindGraph(handle) == nullptr) return -1;
    return Recreate(handle, DecodeGraphImage(BytesOf(fileImage, size)));
}

int ReloadGraph(std::string_view path, int handle) {
    if (FindGraph(handle) == nullptr) return -1;
    std::vector<std::byte> bytes;
    if (!render::ReadFileBytes(path, &bytes)) return -1;
    return Recreate(handle, DecodeGraphImage(bytes));
}

int MakeGraph(int width, int height) {
    if (!ValidSize(width, height)) return -1;
    Image image;
    image.width = width;
    image.height = height;
    // A new graph starts as opaque black.
    image.pixels.assign(static_cast<size_t>(width) * height, 0xFF000000u);
    return AddImageGraph(std::move(image));
}

int DerivationGraph(int x, int y, int width, int height, int source) {
    const GraphItem* parent = FindGraph(source);
    // The cut must lie inside the parent's rectangle; the 64-bit sums cannot overflow. Example:
    // parent 64 x 64, x = 60, width = 8 gives 68 > 64, so -1.
    if (parent == nullptr || width < 1 || height < 1 || x < 0 || y < 0) return -1;
    const Rect parentRect = render::GraphRect(*parent);
    if (int64_t{x} + width > parentRect.w || int64_t{y} + height > parentRect.h) return -1;
    GraphItem item;
    item.store = parent->store;
    item.derived = true;
    // Offset by the parent's own rectangle, so a cut from a derived graph nests inside the same
    // store.
    item.rect = Rect{parentRect.x + x, parentRect.y + y, width, height};
    return render::AddGraph(std::move(item));
}

int DeleteGraph(int handle) {
    const render::Resource* r = render::Resources().Find(handle);
    // Soft images are refused here, but any other resource kind is removed.
    if (r == nullptr || r->kind == render::Resource::Kind::kSoftImage) return -1;
    movie::ForgetMovieGraph(handle);  // a movie stops with its sound
    render::RemoveResource(handle);
    return 0;
}

int DeleteDxHandle(int handle) {
    movie::ForgetMovieGraph(handle);
    // Unlike DeleteGraph, this removes any kind of resource, soft images included.
    return render::RemoveResource(handle) ? 0 : -1;
}

int InitGraph() {
    // Handles are gathered first and removed afterwards, so the table is not changed while ForEach
    // walks it.
    std::vector<int> graphs;
    render::Resources().ForEach([&](int handle, const render::Resource& r) {
        if (r.kind == render::Resource::Kind::kGraph) graphs.push_back(handle);
    });
    for (int handle : graphs) {
        movie::ForgetMovieGraph(handle);
        render::RemoveResource(handle);
    }
    return 0;
}

int GetGraphNum() {
    return render::GraphCount();
}

int GetGraphSize(int handle, int* width, int* height) {
    const GraphItem* graph = FindGraph(handle);
    if (graph == nullptr) return -1;
    // A derived graph keeps the size it was cut with, even when its parent shrank since.
    const int w = graph->derived ? graph->rect.w : graph->store->image.width;
    const int h = graph->derived ? graph->rect.h : graph->store->image.height;
    if (width != nullptr) *width = w;
    if (height != nullptr) *height = h;
    return 0;
}

int MakeScreen(int width, int height, int useAlpha) {
    if (!ValidSize(width, height)) return -1;
    GraphItem item;
    item.store = std::make_shared<PixelStore>();
    Image& image = item.store->image;
    image.width = width;
    image.height = height;
    image.hasAlpha = useAlpha != 0;
    // A screen with alpha starts fully transparent; one without starts opaque black.
    image.pixels.assign(static_cast<size_t>(width) * height, useAlpha != 0 ? 0u : 0xFF000000u);
    item.screen = true;
    item.screenAlpha = useAlpha != 0;
    return render::AddGraph(std::move(item));
}

int SetDrawScreen(int screen) {
    // kScreenBack is always accepted; any other handle must be a graph made as a screen.
    if (screen != kScreenBack) {
        const GraphItem* graph = FindGraph(screen);
        if (graph == nullptr || !graph->screen) return -1;
    }
    // Draws recorded for the old screen are made before switching, and the draw area goes back to
    // the whole screen.
    render::FlushDraws();
    State().screen = screen;
    State().wholeArea = true;
    return 0;
}

int GetDrawScreen() {
    return State().screen;
}

int SetDrawArea(int x1, int y1, int x2, int y2) {
    render::DrawState& state = State();
    const int64_t left = std::max<int64_t>(std::min(x1, x2), 0);
    const int64_t top = std::max<int64_t>(std::min(y1, y2), 0);
    const int64_t right = std::min<int64_t>(std::max(x1, x2), kMaxImageSide);
    const int64_t bottom = std::min<int64_t>(std::max(y1, y2), kMaxImageSide);
    state.wholeArea = false;
    // A degenerate area is stored as an empty Rect, not as the whole screen, since wholeArea is
    // already false.
    state.area = left < right && top < bottom
                     ? Rect{static_cast<int>(left), static_cast<int>(top),
                            static_cast<int>(right - left), static_cast<int>(bottom - top)}
                     : Rect{};
    return 0;
}

int ClearDrawScreen() {
    render::FlushDraws();
    PixelStore* store = render::CurrentScreenStore();
    if (store == nullptr) return 0;
    // Recorded, so that a frame drawn as the last one was is found drawn already.
    render::RecordClear(*store, render::CurrentScreenHasAlpha() ? 0u : 0xFF000000u);
    store->Touch();
    return 0;
}

int ClsDrawScreen() {
    return ClearDrawScreen();
}

int ScreenFlip() {
    // Every recorded draw is made before the back screen is presented; movie graphs advance only
    // after the present.
    render::FlushDraws();
    PixelStore& back = render::BackScreen();
    PresentFrame(back.image.View(), back.version);
    UpdateMovieGraphs();  // the pictures due for the next frame's drawing
    return 0;
}

int GetDrawScreenGraph(int x1, int y1, int x2, int y2, int graph) {
    GraphItem* item = FindGraph(graph);
    if (item == nullptr) return -1;
    std::optional<Image> shot = CaptureScreen(x1, y1, x2, y2);
    if (!shot) return 0;
    const Rect dest = render::GraphRect(*item);
    Image& image = item->store->image;
    // Only a screen without alpha forces the copied pixels opaque; any other graph takes the
    // captured alpha as it is.
    if (!item->screenAlpha && item->screen) {
        for (uint32_t& p : shot->pixels) p |= 0xFF000000u;
    }
    // The copy goes into the graph's rectangle, so a derived graph writes only into its part of
    // the shared store, clipped to that rectangle's size.
    CopyInto(*shot, image.pixels.data() + static_cast<size_t>(dest.y) * image.width + dest.x,
             dest.w, dest.h, image.width);
    item->store->Touch();
    return 0;
}

int SaveDrawScreenToPNG(int x1, int y1, int x2, int y2, std::string_view path,
                        int /*compressionLevel*/) {
    return SaveScreen(x1, y1, x2, y2, path, true, 0);
}

int SaveDrawScreenToJPEG(int x1, int y1, int x2, int y2, std::string_view path, int quality,
                         int /*sample2x1*/) {
    // Quality is clamped to 1..100; the sample2x1 argument is ignored, as PNG's compression level
    // is.
    return SaveScreen(x1, y1, x2, y2, path, false, std::clamp(quality, 1, 100));
}

int SetRestoreGraphCallback(void (*callback)()) {
    State().restoreCallback = callback;
    return 0;
}

int MakeSoftImage(int width, int height) {
    if (!ValidSize(width, height)) return -1;
    // Soft images are plain images kept as resources rather than PixelStores, so they are never
    // flushed or touched.
    render::Resource r{render::Resource::Kind::kSoftImage, {}, {}, {}};
    r.soft.image.width = width;
    r.soft.image.height = height;
    r.soft.image.pixels.assign(static_cast<size_t>(width) * height, 0xFF000000u);
    return render::Resources().Add(std::move(r));
}

int GetDrawScreenSoftImage(int x1, int y1, int x2, int y2, int softImage) {
    render::SoftImageItem* soft = render::FindSoftImage(softImage);
    if (soft == nullptr) return -1;
    std::optional<Image> shot = CaptureScreen(x1, y1, x2, y2);
    if (!shot) return 0;
    Image& image = soft->image;
    // The shot lands at the soft image's top-left corner; pixels beyond it keep their old values.
    CopyInto(*shot, image.pixels.data(), image.width, image.height, image.width);
    return 0;
}

int CreateGraphFromSoftImage(int softImage) {
    const render::SoftImageItem* soft = render::FindSoftImage(softImage);
    if (soft == nullptr) return -1;
    // The soft image is copied into a new graph without transparent-colour keying; later changes
    // to the soft image do not reach the graph.
    return AddImageGraph(soft->image);
}

int GetSoftImageSize(int softImage, int* width, int* height) {
    const render::SoftImageItem* soft = render::FindSoftImage(softImage);
    if (soft == nullptr) return -1;
    if (width != nullptr) *width = soft->image.width;
    if (height != nullptr) *height = soft->image.height;
    return 0;
}

int DeleteSoftImage(int softImage) {
    if (render::FindSoftImage(softImage) == nullptr) return -1;
    render::RemoveResource(softImage);
    return 0;
}

int InitSoftImage() {
    // Removes every soft image and leaves graphs alone.
    render::Resources().RemoveIf(
        [](const render::Resource& r) { return r.kind == render::Resource::Kind::kSoftImage; });
    return 0;
}

}  // namespace kit
