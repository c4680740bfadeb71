#include "editor/ui/shell/appearance.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace rw {

namespace {

UiFonts g_fonts;

constexpr const char* kHack = "/usr/share/fonts/truetype/hack/Hack-Regular.ttf";
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Latin-1 plus the punctuation and symbols the labels use: dashes, quotes, bullet and ellipsis,
// arrows, geometric shapes (▶ ● ▲), miscellaneous symbols (⚠) and dingbats (✓).
const ImWchar kRanges[] = {0x0020, 0x00ff, 0x0100, 0x017f, 0x2010, 0x2027, 0x2030, 0x203a, 0x20ac, 0x20ac,
                           0x2190, 0x21ff, 0x2200, 0x22ff, 0x2300, 0x23ff, 0x25a0, 0x25ff, 0x2600, 0x26ff,
                           0x2700, 0x27bf, 0};

bool readable(const char* path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// A font from the first file with the second merged in for the glyphs the first lacks.
ImFont* add_font(const char* file, const char* fallback, float points, float pixels_per_point) {
    ImGuiIO& io = ImGui::GetIO();
    const float pixels = points * pixels_per_point;
    ImFontConfig config;
    config.OversampleH = 2;
    config.OversampleV = 1;
    ImFont* font = io.Fonts->AddFontFromFileTTF(file, pixels, &config, kRanges);
    if (font && fallback && readable(fallback)) {
        ImFontConfig merge;
        merge.MergeMode = true;
        merge.OversampleH = 2;
        io.Fonts->AddFontFromFileTTF(fallback, pixels, &merge, kRanges);
    }
    return font;
}

}  // namespace

void setup_fonts(float pixels_per_point) {
    ImGuiIO& io = ImGui::GetIO();
    io.Fonts->Clear();
    g_fonts = {};
    const bool dejavu = readable(kDejaVu), hack = readable(kHack);
    if (dejavu || hack) {
        // Without DejaVu Sans, Hack stands in as the only face.
        const char* face = dejavu ? kDejaVu : kHack;
        const char* fallback = dejavu ? kHack : nullptr;
        g_fonts.regular = add_font(face, fallback, 13.0f, pixels_per_point);
        g_fonts.proportional = add_font(face, fallback, 14.0f, pixels_per_point);
        g_fonts.large = add_font(face, fallback, 22.0f, pixels_per_point);
        g_fonts.mono = hack ? add_font(kHack, kDejaVu, 13.0f, pixels_per_point) : g_fonts.regular;
        g_fonts.system_fonts = g_fonts.regular && g_fonts.proportional && g_fonts.large && g_fonts.mono;
    }
    if (!g_fonts.system_fonts) {
        io.Fonts->Clear();
        ImFontConfig config;
        config.SizePixels = 13.0f * pixels_per_point;
        g_fonts.regular = io.Fonts->AddFontDefault(&config);
        g_fonts.mono = g_fonts.proportional = g_fonts.large = g_fonts.regular;
    }
    // Glyphs are rasterised in pixels and laid out in points.
    io.FontGlobalScale = 1.0f / pixels_per_point;
    io.FontDefault = g_fonts.regular;
    io.Fonts->Build();
}

const UiFonts& ui_fonts() { return g_fonts; }

float stepped_ui_scale(float scale, int steps) {
    // Hundredths, so that ten steps up and ten down come back to the start exactly.
    const float next = std::round((scale + float(steps) * kUiScaleStep) * 100.0f) / 100.0f;
    return std::clamp(next, kMinUiScale, kMaxUiScale);
}

void apply_theme() {
    ImGuiStyle& style = ImGui::GetStyle();
    ImGui::StyleColorsDark(&style);
    auto rgb = [](int hex) {
        return ImVec4(float((hex >> 16) & 0xff) / 255.0f, float((hex >> 8) & 0xff) / 255.0f,
                      float(hex & 0xff) / 255.0f, 1.0f);
    };
    const ImVec4 panel = rgb(0x202126), window = rgb(0x26272d), sunken = rgb(0x16171b), selection = rgb(0x2d5f8c);
    ImVec4* c = style.Colors;
    c[ImGuiCol_WindowBg] = panel;
    c[ImGuiCol_MenuBarBg] = panel;
    c[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_PopupBg] = window;
    c[ImGuiCol_TitleBg] = window;
    c[ImGuiCol_TitleBgActive] = window;
    c[ImGuiCol_TitleBgCollapsed] = window;
    c[ImGuiCol_FrameBg] = sunken;
    c[ImGuiCol_ScrollbarBg] = sunken;
    c[ImGuiCol_TextSelectedBg] = selection;
    c[ImGuiCol_Header] = selection;
    c[ImGuiCol_HeaderActive] = selection;
    style.WindowRounding = 0;
    style.WindowBorderSize = 1;
}

}  // namespace rw
