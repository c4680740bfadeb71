/*
 * Turns the layer tree of a PSD into PNG images in a folder plus a description of layers, bones
 * and skins. walk_psd_layers first flattens the tree into sources in document order, with name
 * tags on groups setting the slot, skin, bone or folder their contents inherit. stage_document
 * then decodes, crops and encodes the sources in parallel under a memory budget, but names and
 * stages them strictly in source order, so the result does not depend on thread timing. The import
 * functions commit the staged files at the end; the stage functions leave that to their caller.
 */
#include "pipeline/psd_images.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <system_error>

#include "core/utf8.h"
#include "pipeline/atlas_packer.h"
#include "pipeline/file_names.h"
#include "pipeline/parallel.h"
#include "platform/file_write.h"

namespace rw {

namespace fs = std::filesystem;

namespace {

// Documents past this are refused before reading; the reader bounds everything inside.
constexpr uint64_t kMaxPsdBytes = uint64_t(2) << 30;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// With a repeated tag the first one wins. Keys compare exactly, which works because parse_psd_name
// lowercases them; the pointer is valid only while `name` lives.
const PsdNameTag* first_tag(const PsdName& name, std::string_view key) {
    for (const PsdNameTag& t : name.tags)
        if (t.key == key) return &t;
    return nullptr;
}

int32_t saturate(double v) {
    // NaN is the one value unequal to itself. It and the out-of-range values are handled before
    // the cast, because converting them to int32_t is undefined.
    if (!(v == v)) return 0;
    if (v >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (v <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return int32_t(v);  // drops the fraction
}

// The smallest box holding every pixel whose alpha is not 0; none for a fully transparent image.
struct Box {
    uint32_t x, y, w, h;
};
std::optional<Box> visible_box(const RgbaImage& img) {
    // The box starts inverted, so an image without a visible pixel keeps x0 > x1 and gives none.
    // x1 and y1 are inclusive, hence the + 1 below: visible pixels at columns 3 and 7 give x 3 and
    // w 5.
    uint32_t x0 = img.width, y0 = img.height, x1 = 0, y1 = 0;
    for (uint32_t y = 0; y < img.height; ++y) {
        const uint8_t* row = img.pixels.data() + size_t(y) * img.width * 4;
        for (uint32_t x = 0; x < img.width; ++x)
            if (row[size_t(x) * 4 + 3] != 0) {
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    }
    if (x0 > x1 || y0 > y1) return std::nullopt;
    return Box{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

RgbaImage crop(const RgbaImage& img, const Box& b) {
    RgbaImage out{b.w, b.h, std::vector<uint8_t>(size_t(b.w) * b.h * 4)};
    for (uint32_t y = 0; y < b.h; ++y)
        std::memcpy(out.pixels.data() + size_t(y) * b.w * 4, img.pixels.data() + (size_t(b.y + y) * img.width + b.x) * 4,
                    size_t(b.w) * 4);
    return out;
}

// Cuts an image to the box within its own pixels: a kept row never lands past where it was read.
void crop_in_place(RgbaImage& img, const Box& b) {
    if (b.w == img.width && b.h == img.height) return;
    // Rows must go top to bottom: each one is written at or before its source, so no later row is
    // overwritten before it is read. With a 10 wide image and a box 4 wide at (3, 2), row 0 moves
    // from pixel 23 to 0 and row 1 from pixel 33 to 4. Source and target can overlap, which memcpy
    // does not allow.
    for (uint32_t y = 0; y < b.h; ++y)
        std::memmove(img.pixels.data() + size_t(y) * b.w * 4, img.pixels.data() + (size_t(b.y + y) * img.width + b.x) * 4,
                     size_t(b.w) * 4);
    img.width = b.w;
    img.height = b.h;
    img.pixels.resize(size_t(b.w) * b.h * 4);
    img.pixels.shrink_to_fit();
}

// The layer's pixels when they are usable: none without pixels, with a side of 0 or with fewer
// bytes than the size needs.
const RgbaImage* usable_pixels(const PsdReaderLayer& layer) {
    if (!layer.pixels) return nullptr;
    const RgbaImage& img = *layer.pixels;
    if (img.width == 0 || img.height == 0 || img.pixels.size() < uint64_t(img.width) * img.height * 4) return nullptr;
    return &img;
}

// The size of the layer's pixels, decoded or not; none when it has none.
std::optional<std::pair<uint32_t, uint32_t>> layer_size(const PsdReaderLayer& layer) {
    // Decoded pixels take precedence over encoded ones. When usable_pixels gives nothing but this
    // function gives a size, layer.encoded is set; the callers dereference it on that ground.
    if (const RgbaImage* img = usable_pixels(layer)) return std::pair{img->width, img->height};
    if (layer.encoded && layer.encoded->width && layer.encoded->height)
        return std::pair{layer.encoded->width, layer.encoded->height};
    return std::nullopt;
}

// A rectangle of document pixels, [x0, x1) x [y0, y1).
struct Bounds {
    // 64 bits wide, so a position at the int32_t limit plus a layer's size cannot overflow.
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

// What compositing the layers can cover inside the document: the visible layers' pixels, hidden
// groups left out with everything inside.
Bounds merged_bounds(const std::vector<PsdReaderLayer>& layers, uint32_t width, uint32_t height) {
    // Starts inverted, so it stays empty when no layer has pixels. Only `hidden` is looked at, not
    // name tags, just as in composite_psd_layers; the two must agree or painted pixels would fall
    // outside the canvas.
    Bounds b{int64_t(width), int64_t(height), 0, 0};
    std::vector<const std::vector<PsdReaderLayer>*> todo{&layers};
    while (!todo.empty()) {
        const std::vector<PsdReaderLayer>* list = todo.back();
        todo.pop_back();
        for (const PsdReaderLayer& l : *list) {
            if (l.hidden) continue;
            if (l.children) {
                todo.push_back(&*l.children);
                continue;
            }
            const auto size = layer_size(l);
            if (!size) continue;
            const int64_t left = saturate(l.left.value_or(0)), top = saturate(l.top.value_or(0));
            // Clamped to the document. In a document 100 wide, a layer at 200 gives x0 = 100 and
            // x1 = 100, which is empty. Beside other layers such a layer can widen the box but not
            // shrink it, and the transparent surplus is cropped later.
            b.x0 = std::min(b.x0, std::max<int64_t>(left, 0));
            b.y0 = std::min(b.y0, std::max<int64_t>(top, 0));
            b.x1 = std::max(b.x1, std::min<int64_t>(left + size->first, width));
            b.y1 = std::max(b.y1, std::min<int64_t>(top + size->second, height));
        }
    }
    return b;
}

Status too_deep() {
    return Status::failure("PSD: groups nested deeper than " + std::to_string(kMaxPsdGroupDepth) + " levels");
}

}  // namespace

// Copies the text outside brackets to `clean` and turns each [key] or [key:value] into a tag. "Arm
// [Slot: hand ]" gives clean "Arm", key "slot" and value "hand". A tag ends at the first "]" after
// its "[", and only its first colon separates, so "[a:b:c]" has the value "b:c".
PsdName parse_psd_name(std::string_view name) {
    PsdName out;
    std::string clean;
    size_t i = 0;
    while (i < name.size()) {
        const size_t open = name.find('[', i);
        if (open == std::string_view::npos) {
            clean.append(name.substr(i));
            break;
        }
        const size_t close = name.find(']', open + 1);
        if (close == std::string_view::npos) {
            clean.append(name.substr(i));  // no tag: the rest stays as written
            break;
        }
        clean.append(name.substr(i, open - i));
        const std::string_view tag = name.substr(open + 1, close - open - 1);
        PsdNameTag t;
        const size_t colon = tag.find(':');
        if (colon == std::string_view::npos) {
            t.key = ascii_lower(trim(tag));
        } else {
            t.key = ascii_lower(trim(tag.substr(0, colon)));
            const std::string_view value = trim(tag.substr(colon + 1));
            // "[slot:]" leaves the value unset, exactly like "[slot]", so the walk falls back to
            // the group's name for both.
            if (!value.empty()) t.value = std::string(value);
        }
        out.tags.push_back(std::move(t));
        i = close + 1;
    }
    out.clean = std::string(trim(clean));
    return out;
}

std::string psd_layer_file_name(std::string_view name) {
    std::string s = file_name_sanitize(trim(name));
    // Underscores are cut from both ends but kept inside the name. When nothing else is left,
    // "layer" stands in, so the result is never empty.
    const size_t first = s.find_first_not_of('_');
    if (first == std::string::npos) return "layer";
    const size_t last = s.find_last_not_of('_');
    return s.substr(first, last - first + 1);
}

Result<std::optional<PsdPixels>> psd_layer_pixels(const PsdReaderLayer& layer) {
    using R = Result<std::optional<PsdPixels>>;
    PsdPixels out;
    if (const RgbaImage* img = usable_pixels(layer)) {
        out.image.width = img->width;
        out.image.height = img->height;
        // Copies only the bytes the size calls for, since the buffer may be longer.
        out.image.pixels.assign(img->pixels.begin(), img->pixels.begin() + ptrdiff_t(uint64_t(img->width) * img->height * 4));
    } else if (layer_size(layer)) {
        auto decoded = decode_psd_pixels(*layer.encoded);
        if (!decoded) return R::failure("PSD: " + decoded.error());
        out.image = std::move(*decoded);
    } else {
        // A layer without pixels is a success holding nothing, which callers can tell apart from a
        // failed decode.
        return std::optional<PsdPixels>();
    }
    out.left = saturate(layer.left.value_or(0));
    out.top = saturate(layer.top.value_or(0));
    return std::optional<PsdPixels>(std::move(out));
}

// Paints the layers over the canvas in list order, so later ones end up on top. (left, top) is the
// document position of the canvas's first pixel, and canvas.pixels must already hold width *
// height * 4 bytes. A decode failure returns at once and leaves the canvas partly painted.
Status composite_psd_layers(RgbaImage& canvas, const std::vector<PsdReaderLayer>& layers, int64_t left, int64_t top) {
    // Without recursion: the depth of the tree costs no stack.
    std::vector<std::pair<const std::vector<PsdReaderLayer>*, size_t>> todo{{&layers, 0}};
    while (!todo.empty()) {
        auto& [list, next] = todo.back();
        if (next == list->size()) {
            todo.pop_back();
            continue;
        }
        const PsdReaderLayer& layer = (*list)[next++];
        if (layer.hidden) continue;
        if (layer.children) {
            todo.emplace_back(&*layer.children, 0);
            continue;
        }
        const RgbaImage* img = usable_pixels(layer);
        // Lives for one turn of the loop, so at most one layer decoded here is in memory at a
        // time.
        std::optional<RgbaImage> decoded;
        if (!img && layer_size(layer)) {
            auto pixels = decode_psd_pixels(*layer.encoded);
            if (!pixels) return Status::failure("PSD: " + pixels.error());
            decoded = std::move(*pixels);
            img = &*decoded;
        }
        if (!img) continue;
        const float o = std::clamp(layer.opacity.value_or(1.0f), 0.0f, 1.0f);
        const int64_t cw = canvas.width, ch = canvas.height;
        const int64_t lx = int64_t(saturate(layer.left.value_or(0))) - left;
        const int64_t ly = int64_t(saturate(layer.top.value_or(0))) - top;
        for (uint32_t y = 0; y < img->height; ++y) {
            const int64_t ty = ly + y;
            if (ty < 0 || ty >= ch) continue;
            for (uint32_t x = 0; x < img->width; ++x) {
                const int64_t tx = lx + x;
                if (tx < 0 || tx >= cw) continue;
                const uint8_t* s = &img->pixels[(size_t(y) * img->width + x) * 4];
                uint8_t* d = &canvas.pixels[(size_t(ty) * canvas.width + size_t(tx)) * 4];
                // Source-over blending with colours not premultiplied by alpha. At opacity 0.5 an
                // opaque 200 over an opaque 100 gives a = 0.5, c = 1 and colour 150. Over a fully
                // transparent pixel it gives c = 0.5, colour 200 and alpha 128: dividing by c
                // keeps the colour from darkening.
                const float a = float(s[3]) / 255.0f * o;
                if (a <= 0) continue;
                const float b = float(d[3]) / 255.0f;
                const float c = a + b * (1 - a);
                for (int k = 0; k < 3; ++k) {
                    const float v = std::round((float(d[k]) * b * (1 - a) + float(s[k]) * a) / std::max(c, 1e-6f));
                    d[k] = uint8_t(std::min(v, 255.0f));
                }
                d[3] = uint8_t(std::clamp(std::round(c * 255.0f), 0.0f, 255.0f));
            }
        }
    }
    return {};
}

// Goes depth first and appends to `walk`, whose width and height must be set beforehand because
// merged groups are clamped to them. Sources point into `layers`, so the document must outlive
// them. On plain layers only the ignore tag has an effect; on groups ignore comes first, then
// merge, slot, skin, bone, and a group with none of these is a folder.
Status walk_psd_layers(const std::vector<PsdReaderLayer>& layers, const std::shared_ptr<const PsdContext>& context,
                       PsdWalk& walk, size_t depth) {
    if (depth > kMaxPsdGroupDepth) return too_deep();
    for (const PsdReaderLayer& layer : layers) {
        const std::string full = layer.name.value_or("");
        const PsdName name = parse_psd_name(full);
        // For a group this drops everything inside as well, since its children are not visited.
        if (first_tag(name, "ignore")) continue;
        if (layer.children) {
            // The children are not walked, so their own tags have no effect. The group becomes a
            // single source whose pixels are composited later, in visible_pixels.
            if (first_tag(name, "merge")) {
                PsdSourceLayer merged;
                merged.layer = &layer;
                merged.merged = true;
                // The canvas covers only what the layers can reach: the rest of the document would
                // stay transparent and be cropped away.
                const Bounds b = merged_bounds(*layer.children, walk.width, walk.height);
                if (!b.empty()) {
                    const uint64_t w = uint64_t(b.x1 - b.x0), h = uint64_t(b.y1 - b.y0);
                    // Checked before anything is allocated: the canvas is created only when this
                    // source's turn comes.
                    if (auto size = check_image_size(w, h); !size)
                        return Status::failure("PSD: merged group too large: " + size.error());
                    merged.width = uint32_t(w);
                    merged.height = uint32_t(h);
                    merged.left = b.x0;
                    merged.top = b.y0;
                }
                merged.name = name.clean.empty() ? "merged" : name.clean;
                merged.context = context;
                merged.hidden = layer.hidden;
                walk.sources.push_back(std::move(merged));
                continue;
            }
            const PsdNameTag* slot = first_tag(name, "slot");
            const PsdNameTag* skin = first_tag(name, "skin");
            const PsdNameTag* bone = first_tag(name, "bone");
            std::string n = name.clean;
            // A group named only by its tag, such as "[slot:hand]", takes its name from the tag's
            // value.
            if (n.empty()) {
                if (slot && slot->value) n = *slot->value;
                else if (bone && bone->value) n = *bone->value;
                else if (skin && skin->value) n = *skin->value;
                else n = "group";
            }
            // Each group works on its own copy of the context, so its change reaches its
            // descendants but not its siblings. Only one of slot, skin, bone and folder is set per
            // group; the other three stay inherited.
            auto inner = std::make_shared<PsdContext>(*context);
            if (slot) {
                inner->slot = psd_layer_file_name(slot->value.value_or(n));
            } else if (skin) {
                inner->skin = psd_layer_file_name(skin->value.value_or(n));
                // The set keeps a skin spread over several groups from being listed twice; the
                // vector keeps the order of first appearance.
                if (walk.skin_names.insert(*inner->skin).second) walk.skins.push_back(*inner->skin);
            } else if (bone) {
                // Bone groups with the same name are made distinct here, because the name is also
                // the key of walk.members. The parent is the nearest enclosing bone, and the
                // position stays 0, 0 until stage_document averages the layers.
                const std::string bone_name = walk.group_names.take(psd_layer_file_name(bone->value.value_or(n)));
                walk.groups.push_back(PsdGroup{bone_name, context->bone, 0, 0});
                walk.members[bone_name];
                inner->bone = bone_name;
            } else {
                const std::string folder = psd_layer_file_name(n);
                // Counts the joining "/": a parent path of 10 bytes and a folder of 5 make 16. The
                // check comes before the joined string is built.
                const size_t size = (context->folder ? context->folder->size() + 1 : 0) + folder.size();
                if (size > kMaxPsdFolderBytes)
                    return Status::failure("PSD: folder path longer than " + std::to_string(kMaxPsdFolderBytes) +
                                           " bytes");
                inner->folder = std::make_shared<const std::string>(context->folder ? *context->folder + "/" + folder
                                                                                    : folder);
            }
            if (auto walked = walk_psd_layers(*layer.children, inner, walk, depth + 1); !walked) return walked;
            continue;
        }
        if (!layer_size(layer)) continue;
        PsdSourceLayer source;
        source.layer = &layer;
        source.left = saturate(layer.left.value_or(0));
        source.top = saturate(layer.top.value_or(0));
        // A layer whose name consists only of tags keeps the full text, brackets included, as its
        // name.
        source.name = name.clean.empty() ? full : name.clean;
        source.context = context;
        source.hidden = layer.hidden;
        // Records the index the source is about to get, so this has to come before the push_back.
        if (context->bone) walk.members[*context->bone].push_back(walk.sources.size());
        walk.sources.push_back(std::move(source));
    }
    return {};
}

namespace {

// What one layer gave, kept until the layers before it are staged.
struct LayerOutcome {
    // TooLarge is kept apart from Failed because its message needs the image name, which is only
    // given out in source order during staging.
    enum Kind { Nothing, Image, TooLarge, Failed } kind = Nothing;
    Box box{};
    std::vector<uint8_t> png;
    std::string error;
    uint64_t held = 0;  // budget bytes
};

// The visible pixels of one source, cut to their box; none when nothing is visible.
Result<std::optional<std::pair<RgbaImage, Box>>> visible_pixels(const PsdSourceLayer& src) {
    using R = Result<std::optional<std::pair<RgbaImage, Box>>>;
    RgbaImage image;
    if (src.merged) {
        if (src.width == 0 || src.height == 0) return std::optional<std::pair<RgbaImage, Box>>();
        image = RgbaImage{src.width, src.height, std::vector<uint8_t>(size_t(src.width) * src.height * 4, 0)};
        if (auto drawn = composite_psd_layers(image, *src.layer->children, src.left, src.top); !drawn)
            return R::failure(drawn.error());
    } else if (const RgbaImage* img = usable_pixels(*src.layer)) {
        const auto box = visible_box(*img);
        if (!box) return std::optional<std::pair<RgbaImage, Box>>();
        return std::optional(std::pair{crop(*img, *box), *box});
    } else {
        auto decoded = decode_psd_pixels(*src.layer->encoded);
        if (!decoded) return R::failure("PSD: " + decoded.error());
        image = std::move(*decoded);
    }
    // The box is relative to the source's own left and top; describe adds those back to get the
    // document position.
    const auto box = visible_box(image);
    if (!box) return std::optional<std::pair<RgbaImage, Box>>();
    crop_in_place(image, *box);
    return std::optional(std::pair{std::move(image), *box});
}

// Bytes a source needs while it is decoded, cut and encoded.
uint64_t working_bytes(const PsdSourceLayer& src) {
    uint64_t w = src.width, h = src.height;
    if (!src.merged)
        if (const auto size = layer_size(*src.layer)) w = size->first, h = size->second;
    // Counts whole images of four bytes per pixel: 1000 x 500 is 2,000,000 bytes, charged as
    // 4,000,000, or as 6,000,000 for a merged group, where a decoded layer can exist beside the
    // canvas.
    return w * h * 4 * (src.merged ? 3 : 2);
}

// Walks the tree, runs the sources through parallel_for, then places the bones. Files only reach
// the staging folder here; the caller commits them. Without `limits` no page size is checked.
Result<StagedPsd> stage_document(const PsdDocument& document, const fs::path& images,
                                 std::optional<PsdPageLimits> limits) {
    using R = Result<StagedPsd>;
    StagedPsd out;
    out.made = std::make_unique<CreatedFolders>();
    if (Status created = out.made->create(images); !created) return R::failure(created.error());
    StagedFolder::remove_stale(images.string());

    PsdImport& result = out.import;
    result.width = std::max<uint32_t>(document.width, 1);
    result.height = std::max<uint32_t>(document.height, 1);
    const float W = float(result.width), H = float(result.height);

    PsdWalk walk;
    walk.width = result.width;
    walk.height = result.height;
    if (auto walked = walk_psd_layers(document.layers, std::make_shared<const PsdContext>(), walk); !walked)
        return R::failure(walked.error());
    result.groups = std::move(walk.groups);
    result.skins = std::move(walk.skins);

    auto staged = StagedFolder::open(images.string());
    if (!staged) return R::failure(staged.error());
    out.images = std::move(*staged);

    UniqueNames image_names("_");
    std::set<std::pair<std::string, std::string>> skin_slots;  // (skin, slot name) of the layers so far
    std::vector<std::optional<size_t>> produced(walk.sources.size());  // source index -> PsdLayer index

    // Describes the source's layer once the ones before it are described, so names number in order.
    const auto describe = [&](size_t si, const Box& box) -> PsdLayer& {
        // Must run with `staging` held and with `si` rising, since it hands out image names and
        // fills skin_slots, produced and result.layers. The returned reference is valid only until
        // the next call, whose push_back can move the layers.
        const PsdSourceLayer& src = walk.sources[si];
        const PsdContext& context = *src.context;
        PsdLayer layer;
        // Capped, so a long layer name still gives a file name that can be written.
        layer.image_name = image_names.take(cap_file_name_component(psd_layer_file_name(src.name)));
        layer.image_path = images / (layer.image_name + ".png");
        // The centre of the box relative to the document's centre, with y pointing up. In a
        // document 100 wide, a source at left 10 with a box at x 5 and 20 wide gives 10 + 5 + 10 -
        // 50 = -25.
        layer.x = float(src.left) + float(box.x) + float(box.w) / 2 - W / 2;
        layer.y = H / 2 - (float(src.top) + float(box.y) + float(box.h) / 2);
        if (context.slot) {
            layer.slot_name = *context.slot;
            layer.attachment_name = psd_layer_file_name(src.name);
        } else if (!context.skin) {
            layer.slot_name = layer.attachment_name = psd_layer_file_name(src.name);
        } else {
            std::string name = src.name;
            // Inside a skin, the first "(skin)" in the layer's name is dropped whatever its case:
            // "arm (Red)" in skin "red" becomes "arm". The offset found in the lowercased copy is
            // applied to the original, so lowercasing must not change the length.
            const std::string marker = "(" + ascii_lower(*context.skin) + ")";
            const size_t at = ascii_lower(name).find(marker);
            if (at != std::string::npos) name.erase(at, marker.size());
            const std::string a = psd_layer_file_name(trim(name));
            layer.attachment_name = a;
            layer.slot_name = a;
            // Numbered variants share a slot: once the skin has a slot "arm", a later "arm2" or
            // "arm_2" is put in it under its own attachment name. If "arm2" comes first, or the
            // name is all digits, it keeps a slot of its own.
            const size_t digits = a.find_last_not_of("0123456789");
            if (digits != std::string::npos && digits + 1 < a.size()) {
                std::string b = a.substr(0, digits + 1);
                while (!b.empty() && b.back() == '_') b.pop_back();
                if (skin_slots.count({*context.skin, b})) layer.slot_name = b;
            }
        }
        layer.skin = context.skin;
        layer.bone = context.bone;
        if (context.folder) layer.folder = *context.folder;
        layer.width = box.w;
        layer.height = box.h;
        layer.visible = !src.hidden;
        if (layer.skin) skin_slots.insert({*layer.skin, layer.slot_name});
        produced[si] = result.layers.size();
        result.layers.push_back(std::move(layer));
        return result.layers.back();
    };

    // Each layer is decoded, cut and encoded on its own core within the budget and staged as soon as
    // the ones before it are, so neither decoded layers nor encoded files pile up.
    ByteBudget budget(import_memory_budget());
    std::vector<std::optional<LayerOutcome>> outcomes(walk.sources.size());
    std::mutex staging;
    // The first source not staged yet. It, `failure` and the entries of `outcomes` are touched
    // only with `staging` held while the jobs run.
    size_t next = 0;
    std::optional<std::string> failure;
    std::atomic<size_t> stop{SIZE_MAX};  // sources after this one are not decoded
    parallel_for(walk.sources.size(), [&](size_t i) {
        const PsdSourceLayer& src = walk.sources[i];
        LayerOutcome outcome;
        // Only sources after the earliest known failure are skipped. Those before it still run,
        // because one of them may fail too, and the failure reported is the first in source order.
        const bool skip = i > stop.load();
        outcome.held = skip ? 0 : working_bytes(src);
        // Skipped sources pass here as well, with 0 bytes, or the turn would never reach the ones
        // after them. The bytes stay held until the source is staged, not just until it is
        // encoded, so finished PNGs waiting for an earlier source count too.
        budget.acquire_in_turn(i, outcome.held);
        if (!skip) try {
                auto visible = visible_pixels(src);
                if (!visible) {
                    outcome.kind = LayerOutcome::Failed;
                    outcome.error = visible.error();
                } else if (*visible) {
                    auto& [image, box] = **visible;
                    outcome.box = box;
                    if (limits && !check_fits_page("", box.w, box.h, limits->max_size, limits->padding)) {
                        outcome.kind = LayerOutcome::TooLarge;
                    } else if (auto png = encode_png(std::move(image)); !png) {
                        outcome.kind = LayerOutcome::Failed;
                        outcome.error = png.error();
                    } else {
                        outcome.kind = LayerOutcome::Image;
                        outcome.png = std::move(*png);
                    }
                }
            } catch (const std::bad_alloc&) {
                // Turned into an outcome rather than left to escape: without one, staging would
                // stop at this index, and the bytes held from here on would not be released for
                // the jobs waiting on them.
                outcome.kind = LayerOutcome::Failed;
                outcome.error = "PSD: out of memory";
            }
        if (outcome.kind == LayerOutcome::TooLarge || outcome.kind == LayerOutcome::Failed) {
            // Lowers `stop` to i unless it is already lower; a failed exchange reloads `at`. If
            // source 5 fails and then source 7, it stays at 5.
            for (size_t at = stop.load(); i < at && !stop.compare_exchange_weak(at, i);) {
            }
        }
        const std::lock_guard<std::mutex> hold(staging);
        outcomes[i] = std::move(outcome);
        // Whichever thread closes the gap stages the whole finished run. If sources 1 and 2 finish
        // before 0, they wait in `outcomes`, and the job of source 0 then stages all three.
        for (; next < outcomes.size() && outcomes[next]; ++next) {
            LayerOutcome& done = *outcomes[next];
            // After a failure nothing more is staged, but the loop goes on so that budget bytes
            // are still released.
            if (!failure) {
                if (done.kind == LayerOutcome::Failed) {
                    failure = done.error;
                } else if (done.kind == LayerOutcome::TooLarge) {
                    // Called for the image name alone; the layer it adds is dropped with the rest
                    // of the result.
                    failure = describe(next, done.box).image_name + " larger than max page size";
                } else if (done.kind == LayerOutcome::Image) {
                    const PsdLayer& layer = describe(next, done.box);
                    if (auto added = out.images.add(layer.image_name + ".png", done.png); !added)
                        failure = added.error();
                    else
                        out.sources.push_back({layer.image_name, out.images.staged_path(out.images.size() - 1),
                                               PackedSize{done.box.w, done.box.h, 0, 0, done.box.w, done.box.h},
                                               std::nullopt});
                }
                if (failure) stop = next;
            }
            // Frees the PNG before its bytes are given back, as `outcomes` itself lives until the
            // end of the batch.
            done.png = {};
            budget.release(done.held);
        }
    });
    if (failure) return R::failure(*failure);

    // A bone sits at the mean of its layers' centres: x of -20 and 40 give 10. Sources that showed
    // no visible pixel have no `produced` index and do not count, and a bone with no counted
    // layers stays at 0, 0. Layers under a nested bone belong to that bone only.
    for (PsdGroup& group : result.groups) {
        float sx = 0, sy = 0;
        size_t n = 0;
        for (size_t si : walk.members[group.name])
            if (produced[si]) {
                sx += result.layers[*produced[si]].x;
                sy += result.layers[*produced[si]].y;
                ++n;
            }
        if (n > 0) group.x = sx / float(n), group.y = sy / float(n);
    }
    return out;
}

Result<PsdImport> commit_staged(Result<StagedPsd> staged) {
    if (!staged) return Result<PsdImport>::failure(staged.error());
    // The created folders are kept only once the files are committed; a failed commit returns
    // before keep().
    if (auto committed = staged->images.commit(); !committed) return Result<PsdImport>::failure(committed.error());
    staged->made->keep();
    return std::move(staged->import);
}

}  // namespace

Result<StagedPsd> stage_psd_document(const PsdDocument& document, const fs::path& images,
                                     std::optional<PsdPageLimits> limits) {
    try {
        // Catches allocation failures outside the parallel jobs, such as in the walk, so callers
        // get a failed Result instead of an exception.
        return stage_document(document, images, limits);
    } catch (const std::bad_alloc&) {
        return Result<StagedPsd>::failure("PSD: out of memory");
    }
}

Result<StagedPsd> stage_psd(const fs::path& psd, const fs::path& images, std::optional<PsdPageLimits> limits) try {
    auto bytes = read_file_bytes(psd.string(), kMaxPsdBytes);
    if (!bytes) return Result<StagedPsd>::failure(bytes.error());
    // The pixels stay in the file's bytes until each layer's turn.
    auto document = read_psd(*bytes, PsdPixelMode::Deferred);
    if (!document) return Result<StagedPsd>::failure("PSD: " + document.error());
    // The document's deferred pixels still lie in `bytes`, so both must live until staging
    // returns. The staged result carries names, paths and sizes but none of the source pointers,
    // which end with the walk.
    return stage_psd_document(*document, images, limits);
} catch (const std::bad_alloc&) {
    return Result<StagedPsd>::failure("PSD: out of memory");
}

// Passes no page limits, so a layer of any size the reader and encoder accept is imported.
Result<PsdImport> import_psd(const fs::path& psd, const fs::path& images) { return commit_staged(stage_psd(psd, images)); }

Result<PsdImport> import_psd_document(const PsdDocument& document, const fs::path& images) {
    return commit_staged(stage_psd_document(document, images));
}

}  // namespace rw
