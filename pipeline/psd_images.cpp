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

const PsdNameTag* first_tag(const PsdName& name, std::string_view key) {
    for (const PsdNameTag& t : name.tags)
        if (t.key == key) return &t;
    return nullptr;
}

int32_t saturate(double v) {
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

// The layer's pixels when they are usable: none without pixels, with a side of 0 or with fewer
// bytes than the size needs.
const RgbaImage* usable_pixels(const PsdReaderLayer& layer) {
    if (!layer.pixels) return nullptr;
    const RgbaImage& img = *layer.pixels;
    if (img.width == 0 || img.height == 0 || img.pixels.size() < uint64_t(img.width) * img.height * 4) return nullptr;
    return &img;
}

// A rectangle of document pixels, [x0, x1) x [y0, y1).
struct Bounds {
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

// What compositing the layers can cover inside the document: the visible layers' pixels, hidden
// groups left out with everything inside.
Bounds merged_bounds(const std::vector<PsdReaderLayer>& layers, uint32_t width, uint32_t height) {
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
            const RgbaImage* img = usable_pixels(l);
            if (!img) continue;
            const int64_t left = saturate(l.left.value_or(0)), top = saturate(l.top.value_or(0));
            b.x0 = std::min(b.x0, std::max<int64_t>(left, 0));
            b.y0 = std::min(b.y0, std::max<int64_t>(top, 0));
            b.x1 = std::max(b.x1, std::min<int64_t>(left + img->width, width));
            b.y1 = std::max(b.y1, std::min<int64_t>(top + img->height, height));
        }
    }
    return b;
}

// The part of the layer's pixels inside their visible box, and where that box lies in the layer.
void take_visible(PsdSourceLayer& out, const RgbaImage& img) {
    const auto box = visible_box(img);
    if (!box) return;  // an empty image: the import skips it
    out.pixels.image = box->w == img.width && box->h == img.height ? img : crop(img, *box);
    out.box_x = box->x;
    out.box_y = box->y;
}

Status too_deep() {
    return Status::failure("PSD: groups nested deeper than " + std::to_string(kMaxPsdGroupDepth) + " levels");
}

}  // namespace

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
    const size_t first = s.find_first_not_of('_');
    if (first == std::string::npos) return "layer";
    const size_t last = s.find_last_not_of('_');
    return s.substr(first, last - first + 1);
}

std::optional<PsdPixels> psd_layer_pixels(const PsdReaderLayer& layer) {
    if (!layer.pixels) return std::nullopt;
    const RgbaImage& img = *layer.pixels;
    const uint64_t bytes = uint64_t(img.width) * img.height * 4;
    if (img.width == 0 || img.height == 0 || img.pixels.size() < bytes) return std::nullopt;
    PsdPixels out;
    out.image.width = img.width;
    out.image.height = img.height;
    out.image.pixels.assign(img.pixels.begin(), img.pixels.begin() + ptrdiff_t(bytes));
    out.left = saturate(layer.left.value_or(0));
    out.top = saturate(layer.top.value_or(0));
    return out;
}

void composite_psd_layers(RgbaImage& canvas, const std::vector<PsdReaderLayer>& layers, int64_t left, int64_t top) {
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
}

Status walk_psd_layers(const std::vector<PsdReaderLayer>& layers, const std::shared_ptr<const PsdContext>& context,
                       PsdWalk& walk, size_t depth) {
    if (depth > kMaxPsdGroupDepth) return too_deep();
    for (const PsdReaderLayer& layer : layers) {
        const std::string full = layer.name.value_or("");
        const PsdName name = parse_psd_name(full);
        if (first_tag(name, "ignore")) continue;
        if (layer.children) {
            if (first_tag(name, "merge")) {
                PsdSourceLayer merged;
                // The canvas covers only what the layers can reach: the rest of the document would
                // stay transparent and be cropped away.
                const Bounds b = merged_bounds(*layer.children, walk.width, walk.height);
                if (!b.empty()) {
                    const uint64_t w = uint64_t(b.x1 - b.x0), h = uint64_t(b.y1 - b.y0);
                    if (auto size = check_image_size(w, h); !size)
                        return Status::failure("PSD: merged group too large: " + size.error());
                    RgbaImage canvas{uint32_t(w), uint32_t(h), std::vector<uint8_t>(size_t(w * h * 4), 0)};
                    composite_psd_layers(canvas, *layer.children, b.x0, b.y0);
                    take_visible(merged, canvas);
                    merged.pixels.left = int32_t(b.x0);
                    merged.pixels.top = int32_t(b.y0);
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
            if (n.empty()) {
                if (slot && slot->value) n = *slot->value;
                else if (bone && bone->value) n = *bone->value;
                else if (skin && skin->value) n = *skin->value;
                else n = "group";
            }
            auto inner = std::make_shared<PsdContext>(*context);
            if (slot) {
                inner->slot = psd_layer_file_name(slot->value.value_or(n));
            } else if (skin) {
                inner->skin = psd_layer_file_name(skin->value.value_or(n));
                if (walk.skin_names.insert(*inner->skin).second) walk.skins.push_back(*inner->skin);
            } else if (bone) {
                const std::string bone_name = walk.group_names.take(psd_layer_file_name(bone->value.value_or(n)));
                walk.groups.push_back(PsdGroup{bone_name, context->bone, 0, 0});
                walk.members[bone_name];
                inner->bone = bone_name;
            } else {
                const std::string folder = psd_layer_file_name(n);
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
        const RgbaImage* img = usable_pixels(layer);
        if (!img) continue;
        PsdSourceLayer source;
        take_visible(source, *img);
        source.pixels.left = saturate(layer.left.value_or(0));
        source.pixels.top = saturate(layer.top.value_or(0));
        source.name = name.clean.empty() ? full : name.clean;
        source.context = context;
        source.hidden = layer.hidden;
        if (context->bone) walk.members[*context->bone].push_back(walk.sources.size());
        walk.sources.push_back(std::move(source));
    }
    return {};
}

Result<PsdImport> import_psd(const fs::path& psd, const fs::path& images) try {
    auto bytes = read_file_bytes(psd.string(), kMaxPsdBytes);
    if (!bytes) return Result<PsdImport>::failure(bytes.error());
    auto document = read_psd(*bytes);
    if (!document) return Result<PsdImport>::failure("PSD: " + document.error());
    bytes->clear();
    bytes->shrink_to_fit();
    return import_psd_document(*document, images);
} catch (const std::bad_alloc&) {
    return Result<PsdImport>::failure("PSD: out of memory");
}

namespace {

Result<PsdImport> import_document(const PsdDocument& document, const fs::path& images) {
    using R = Result<PsdImport>;
    CreatedFolders made;
    if (Status created = made.create(images); !created) return R::failure(created.error());

    PsdImport result;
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
    UniqueNames image_names("_");
    std::set<std::pair<std::string, std::string>> skin_slots;  // (skin, slot name) of the layers so far
    std::vector<std::optional<size_t>> produced(walk.sources.size());  // source index -> PsdLayer index
    std::vector<size_t> encoded_from;  // PsdLayer index -> source index
    for (size_t si = 0; si < walk.sources.size(); ++si) {
        PsdSourceLayer& src = walk.sources[si];
        const RgbaImage& img = src.pixels.image;
        if (img.width == 0 || img.height == 0) continue;  // nothing visible
        const uint32_t bw = img.width, bh = img.height;
        const PsdContext& context = *src.context;

        PsdLayer out;
        // Capped, so a long layer name still gives a file name that can be written.
        out.image_name = image_names.take(cap_file_name_component(psd_layer_file_name(src.name)));
        out.image_path = images / (out.image_name + ".png");

        out.x = float(src.pixels.left) + float(src.box_x) + float(bw) / 2 - W / 2;
        out.y = H / 2 - (float(src.pixels.top) + float(src.box_y) + float(bh) / 2);

        if (context.slot) {
            out.slot_name = *context.slot;
            out.attachment_name = psd_layer_file_name(src.name);
        } else if (!context.skin) {
            out.slot_name = out.attachment_name = psd_layer_file_name(src.name);
        } else {
            std::string name = src.name;
            const std::string marker = "(" + ascii_lower(*context.skin) + ")";
            const size_t at = ascii_lower(name).find(marker);
            if (at != std::string::npos) name.erase(at, marker.size());
            const std::string a = psd_layer_file_name(trim(name));
            out.attachment_name = a;
            out.slot_name = a;
            const size_t digits = a.find_last_not_of("0123456789");
            if (digits != std::string::npos && digits + 1 < a.size()) {
                std::string b = a.substr(0, digits + 1);
                while (!b.empty() && b.back() == '_') b.pop_back();
                if (skin_slots.count({*context.skin, b})) out.slot_name = b;
            }
        }
        out.skin = context.skin;
        out.bone = context.bone;
        if (context.folder) out.folder = *context.folder;
        out.width = bw;
        out.height = bh;
        out.visible = !src.hidden;
        if (out.skin) skin_slots.insert({*out.skin, out.slot_name});
        produced[si] = result.layers.size();
        encoded_from.push_back(si);
        result.layers.push_back(std::move(out));
    }
    // Encoding is most of an import's time: every layer on its own core. Each finished image is staged
    // as soon as the ones before it are, in layer order, so the encoded files are not all held at once.
    std::vector<std::optional<Result<std::vector<uint8_t>>>> pngs(encoded_from.size());
    std::mutex staging;
    size_t next_staged = 0;
    std::optional<std::string> failure;
    std::atomic<bool> failed{false};
    parallel_for(pngs.size(), [&](size_t i) {
        if (failed) return;  // the import fails anyway: no more encoding
        auto png = encode_png(std::move(walk.sources[encoded_from[i]].pixels.image));
        const std::lock_guard<std::mutex> hold(staging);
        if (failure) return;
        pngs[i] = std::move(png);
        for (; !failure && next_staged < pngs.size() && pngs[next_staged]; ++next_staged) {
            const Result<std::vector<uint8_t>>& ready = *pngs[next_staged];
            if (!ready) failure = ready.error();
            else if (auto added = staged->add(result.layers[next_staged].image_name + ".png", *ready); !added)
                failure = added.error();
            pngs[next_staged] = Result<std::vector<uint8_t>>(std::vector<uint8_t>{});  // staged: bytes dropped
        }
        if (failure) failed = true;
    });
    if (failure) return R::failure(*failure);
    if (auto committed = staged->commit(); !committed) return R::failure(committed.error());
    made.keep();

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
    return result;
}

}  // namespace

Result<PsdImport> import_psd_document(const PsdDocument& document, const fs::path& images) {
    try {
        return import_document(document, images);
    } catch (const std::bad_alloc&) {
        return Result<PsdImport>::failure("PSD: out of memory");
    }
}

}  // namespace rw
