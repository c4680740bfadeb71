#include "pipeline/psd_images.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <system_error>

#include "core/utf8.h"
#include "pipeline/atlas_packer.h"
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

std::string unique_name(const std::string& base, const std::set<std::string>& taken) {
    if (!taken.count(base)) return base;
    for (size_t n = 2;; ++n) {
        std::string candidate = base + "_" + std::to_string(n);
        if (!taken.count(candidate)) return candidate;
    }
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

void crop_to_visible(PsdPixels& px) {
    const auto box = visible_box(px.image);
    if (!box) {
        px.image = RgbaImage{};  // nothing visible: the import skips it
        return;
    }
    px.image = crop(px.image, *box);
    px.left = int32_t(int64_t(px.left) + box->x);
    px.top = int32_t(int64_t(px.top) + box->y);
}

bool has_merge_group(const std::vector<PsdReaderLayer>& layers) {
    for (const PsdReaderLayer& l : layers)
        if (l.children) {
            const PsdName name = parse_psd_name(l.name.value_or(""));
            if (first_tag(name, "ignore")) continue;
            if (first_tag(name, "merge") || has_merge_group(*l.children)) return true;
        }
    return false;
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

void composite_psd_layers(RgbaImage& canvas, const std::vector<PsdReaderLayer>& layers) {
    for (const PsdReaderLayer& layer : layers) {
        if (layer.hidden) continue;
        if (layer.children) {
            composite_psd_layers(canvas, *layer.children);
            continue;
        }
        const auto px = psd_layer_pixels(layer);
        if (!px) continue;
        const float o = std::clamp(layer.opacity.value_or(1.0f), 0.0f, 1.0f);
        const int64_t cw = canvas.width, ch = canvas.height;
        for (uint32_t y = 0; y < px->image.height; ++y) {
            const int64_t ty = int64_t(px->top) + y;
            if (ty < 0 || ty >= ch) continue;
            for (uint32_t x = 0; x < px->image.width; ++x) {
                const int64_t tx = int64_t(px->left) + x;
                if (tx < 0 || tx >= cw) continue;
                const uint8_t* s = &px->image.pixels[(size_t(y) * px->image.width + x) * 4];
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

void walk_psd_layers(const std::vector<PsdReaderLayer>& layers, const PsdContext& context,
                     std::vector<PsdSourceLayer>& out, std::vector<PsdGroup>& groups,
                     std::map<std::string, std::vector<size_t>>& members, std::vector<std::string>& skins,
                     uint32_t width, uint32_t height) {
    for (const PsdReaderLayer& layer : layers) {
        const std::string full = layer.name.value_or("");
        const PsdName name = parse_psd_name(full);
        if (first_tag(name, "ignore")) continue;
        if (layer.children) {
            if (first_tag(name, "merge")) {
                PsdSourceLayer merged;
                merged.pixels.image = RgbaImage{width, height, std::vector<uint8_t>(size_t(width) * height * 4, 0)};
                composite_psd_layers(merged.pixels.image, *layer.children);
                // Only the visible box is kept, so many merged groups do not each hold a whole canvas.
                crop_to_visible(merged.pixels);
                merged.name = name.clean.empty() ? "merged" : name.clean;
                merged.context = context;
                merged.hidden = layer.hidden;
                out.push_back(std::move(merged));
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
            PsdContext inner = context;
            if (slot) {
                inner.slot = psd_layer_file_name(slot->value.value_or(n));
            } else if (skin) {
                inner.skin = psd_layer_file_name(skin->value.value_or(n));
                if (std::find(skins.begin(), skins.end(), *inner.skin) == skins.end()) skins.push_back(*inner.skin);
            } else if (bone) {
                std::set<std::string> taken;
                for (const PsdGroup& g : groups) taken.insert(g.name);
                const std::string bone_name = unique_name(psd_layer_file_name(bone->value.value_or(n)), taken);
                groups.push_back(PsdGroup{bone_name, context.bone, 0, 0});
                members[bone_name];
                inner.bone = bone_name;
            } else {
                const std::string folder = psd_layer_file_name(n);
                inner.folder = context.folder ? *context.folder + "/" + folder : folder;
            }
            walk_psd_layers(*layer.children, inner, out, groups, members, skins, width, height);
            continue;
        }
        auto pixels = psd_layer_pixels(layer);
        if (!pixels) continue;
        PsdSourceLayer source;
        source.pixels = std::move(*pixels);
        source.name = name.clean.empty() ? full : name.clean;
        source.context = context;
        source.hidden = layer.hidden;
        if (context.bone) members[*context.bone].push_back(out.size());
        out.push_back(std::move(source));
    }
}

Result<PsdImport> import_psd(const fs::path& psd, const fs::path& images) {
    auto bytes = read_file_bytes(psd.string(), kMaxPsdBytes);
    if (!bytes) return Result<PsdImport>::failure(bytes.error());
    auto document = read_psd(*bytes);
    if (!document) return Result<PsdImport>::failure("PSD: " + document.error());
    bytes->clear();
    bytes->shrink_to_fit();
    return import_psd_document(*document, images);
}

Result<PsdImport> import_psd_document(const PsdDocument& document, const fs::path& images) {
    using R = Result<PsdImport>;
    std::error_code ec;
    fs::create_directories(images, ec);
    if (ec) return R::failure("cannot create " + images.string() + ": " + ec.message());

    PsdImport result;
    result.width = std::max<uint32_t>(document.width, 1);
    result.height = std::max<uint32_t>(document.height, 1);
    const float W = float(result.width), H = float(result.height);
    // A merged group is drawn on a canvas of the document's size.
    if (has_merge_group(document.layers))
        if (auto size = check_image_size(result.width, result.height); !size)
            return R::failure("PSD: document too large to merge layers: " + size.error());

    std::vector<PsdSourceLayer> sources;
    std::map<std::string, std::vector<size_t>> members;
    walk_psd_layers(document.layers, PsdContext{}, sources, result.groups, members, result.skins, result.width,
                    result.height);

    std::set<std::string> taken;
    std::vector<std::optional<size_t>> produced(sources.size());  // source index -> PsdLayer index
    for (size_t si = 0; si < sources.size(); ++si) {
        const PsdSourceLayer& src = sources[si];
        const RgbaImage& img = src.pixels.image;
        const auto box = img.width > 0 && img.height > 0 ? visible_box(img) : std::nullopt;
        if (!box) continue;
        const uint32_t x0 = box->x, y0 = box->y, bw = box->w, bh = box->h;
        const RgbaImage cropped = crop(img, *box);

        PsdLayer out;
        out.image_name = unique_name(psd_layer_file_name(src.name), taken);
        taken.insert(out.image_name);
        out.image_path = images / (out.image_name + ".png");
        if (auto written = write_png_file(out.image_path.string(), cropped); !written) return R::failure(written.error());

        out.x = float(src.pixels.left) + float(x0) + float(bw) / 2 - W / 2;
        out.y = H / 2 - (float(src.pixels.top) + float(y0) + float(bh) / 2);

        if (src.context.slot) {
            out.slot_name = *src.context.slot;
            out.attachment_name = psd_layer_file_name(src.name);
        } else if (!src.context.skin) {
            out.slot_name = out.attachment_name = psd_layer_file_name(src.name);
        } else {
            std::string name = src.name;
            const std::string marker = "(" + ascii_lower(*src.context.skin) + ")";
            const size_t at = ascii_lower(name).find(marker);
            if (at != std::string::npos) name.erase(at, marker.size());
            const std::string a = psd_layer_file_name(trim(name));
            out.attachment_name = a;
            out.slot_name = a;
            const size_t digits = a.find_last_not_of("0123456789");
            if (digits != std::string::npos && digits + 1 < a.size()) {
                std::string b = a.substr(0, digits + 1);
                while (!b.empty() && b.back() == '_') b.pop_back();
                for (const PsdLayer& earlier : result.layers)
                    if (earlier.slot_name == b && earlier.skin == src.context.skin) {
                        out.slot_name = b;
                        break;
                    }
            }
        }
        out.skin = src.context.skin;
        out.bone = src.context.bone;
        out.folder = src.context.folder;
        out.width = bw;
        out.height = bh;
        out.visible = !src.hidden;
        produced[si] = result.layers.size();
        result.layers.push_back(std::move(out));
    }

    for (PsdGroup& group : result.groups) {
        float sx = 0, sy = 0;
        size_t n = 0;
        for (size_t si : members[group.name])
            if (produced[si]) {
                sx += result.layers[*produced[si]].x;
                sy += result.layers[*produced[si]].y;
                ++n;
            }
        if (n > 0) group.x = sx / float(n), group.y = sy / float(n);
    }
    return result;
}

}  // namespace rw
