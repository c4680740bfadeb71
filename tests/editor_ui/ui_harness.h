/*
 * Runs whole editor frames without a window or GPU, so a test can set mouse state in ImGuiIO, step
 * the editor and check what it drew. frame() advances a private clock, lets update_frame build the
 * GUI, renders it to draw lists and turns the glyph quads in them back into text with positions.
 * click() and click_text() are built on frame(), so a click replaces the text read before it. The
 * fakes record the calls that reach them, and the dialogs answer from a queue that the test fills
 * beforehand.
 */
#pragma once
// Headless ImGui for the editor's panels: a context without a backend, the editor's fonts and theme,
// faked outside services, and a reader of the text that the draw lists show.
#include <imgui.h>
#include <imgui_internal.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/app/services.h"
#include "editor/app/state.h"
#include "editor/ui/shell/appearance.h"
#include "editor/ui/shell/shell.h"
#include "editor/ui/thread_state.h"
#include "editor/ui/ui_frame.h"

namespace rw::test {

inline std::filesystem::path repo_root() { return std::filesystem::path(RW_SOURCE_DIR); }
inline std::filesystem::path demo_path(const char* name) {
    return repo_root() / "assets" / "demo" / name / (std::string(name) + ".json");
}

struct FakeTextures : TextureService {
    // Ids count up from 100, so no two uploads share one and a test can find draw commands by
    // texture.
    uint64_t next = 100;
    std::vector<std::string> names;
    GuiTextureHandle upload(const std::string& name, const RgbaImage& image, bool) override {
        names.push_back(name);
        return std::make_shared<GuiTexture>(GuiTexture{next++, image.width, image.height, name});
    }
};

struct FakeDialogs : DialogService {
    struct Call {
        std::string kind, title, start_dir, file_name;
        std::vector<FileFilter> filters;
    };
    std::vector<Call> calls;
    std::deque<std::optional<std::string>> answers;  // empty: cancelled
    // Answers go out in the order of the calls, whatever their kind. With {"a.json", nullopt}
    // queued, the first dialog returns a.json, the second is cancelled by its entry and a third by
    // the empty queue.
    std::optional<std::string> answer() {
        if (answers.empty()) return std::nullopt;
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
    std::optional<std::string> open_file(const std::string& title, const std::vector<FileFilter>& filters,
                                         const std::string& start_dir) override {
        calls.push_back({"open", title, start_dir, {}, filters});
        return answer();
    }
    std::optional<std::string> save_file(const std::string& title, const std::vector<FileFilter>& filters,
                                         const std::string& start_dir, const std::string& file_name) override {
        calls.push_back({"save", title, start_dir, file_name, filters});
        return answer();
    }
    std::optional<std::string> pick_folder(const std::string& title, const std::string& start_dir) override {
        calls.push_back({"folder", title, start_dir, {}, {}});
        return answer();
    }
};

struct FakeUrls : UrlService {
    std::vector<std::string> opened;
    Status open_url(const std::string& url) override {
        opened.push_back(url);
        return {};
    }
};

// Text drawn in a frame, glyph by glyph, with where each glyph sits. Spaces draw nothing, so the
// text carries none.
struct SeenText {
    // Both keep the same length: where[i] belongs to text[i], which find() relies on.
    std::u32string text;
    std::vector<ImVec2> where;

    // Decodes to code points and drops spaces and tabs, so that a label compares with the glyphs:
    // "Projekt öffnen" becomes 13 code points.
    static std::u32string strip(const std::string& utf8) {
        std::u32string out;
        const char* s = utf8.c_str();
        while (*s) {
            unsigned int c = 0;
            s += ImTextCharFromUtf8(&c, s, nullptr);
            if (c != ' ' && c != '\t') out += char32_t(c);
        }
        return out;
    }
    bool contains(const std::string& utf8) const { return text.find(strip(utf8)) != std::u32string::npos; }
    // The centre of the first glyph of the first occurrence.
    std::optional<ImVec2> find(const std::string& utf8) const {
        const size_t at = text.find(strip(utf8));
        if (at == std::u32string::npos) return std::nullopt;
        return where[at];
    }
};

class UiHarness {
public:
    explicit UiHarness(ImVec2 display = ImVec2(1200, 736)) {
        IMGUI_CHECKVERSION();
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = display;
        io.DeltaTime = 1.0f / 60.0f;
        // Lets a draw list hold more than 65,536 vertices with 16-bit indices, through a vertex
        // offset in each command.
        io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
        for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = k;
        pixels_ = ImVec2(display.x * kUiScale, display.y * kUiScale);
        build_fonts(kUiScale);
        apply_theme();
        services.textures = &textures;
        services.dialogs = &dialogs;
        services.urls = &urls;
        app = std::make_unique<EditorApp>(services);
        now = std::chrono::steady_clock::now();
        state.last_frame = now;
    }
    // The body runs before the members are destroyed, so the destructors of app and state find no
    // ImGui context.
    ~UiHarness() { ImGui::DestroyContext(context_); }

    // One editor frame; the frame clock moves by `dt` seconds. Native dialogs queued by the frame
    // run after it, as the window host runs them.
    UiFrame frame(float dt = 1.0f / 60.0f, std::vector<KeyPress> keys = {}) {
        // Only the editor's clock follows dt; io.DeltaTime stays at 1/60 s, so ImGui's own timing
        // does not stretch with it.
        now += std::chrono::nanoseconds(int64_t(double(dt) * 1e9));
        UiFrame ui;
        ui.now = now;
        ui.keys = std::move(keys);
        ImGui::NewFrame();
        if (extra) extra();
        update_frame(*app, state, ui);
        ImGui::Render();
        // Draw data is complete only after Render. The actions below run later, so what they
        // change shows in the text of the next frame.
        read_text();
        for (auto& action : ui.after_frame) action();
        // Last, because the font atlas is locked between NewFrame and Render.
        if (ui.ui_scale) set_ui_scale(*ui.ui_scale);
        return ui;
    }

    // The GUI scale, as the window host takes it between frames: the window keeps its pixels, the
    // points grow or shrink, the fonts are rasterised anew.
    void set_ui_scale(float scale) {
        // Twice kUiScale turns the default 1200 × 736 points into 600 × 368.
        ImGui::GetIO().DisplaySize = ImVec2(pixels_.x / scale, pixels_.y / scale);
        state.ui_scale = scale;
        build_fonts(scale);
    }

    void move_to(ImVec2 p) { ImGui::GetIO().MousePos = p; }
    // Hover, press, release: ImGui needs the three frames for a click.
    void click(ImVec2 p, int button = 0) {
        move_to(p);
        frame();
        ImGui::GetIO().MouseDown[button] = true;
        frame();
        ImGui::GetIO().MouseDown[button] = false;
        frame();
    }
    // Text of the windows whose names start with the prefix ("##Menu_" for open menus).
    SeenText seen_in(const std::string& prefix) const {
        // Windows come in name order, not draw order.
        SeenText out;
        for (const auto& [owner, text] : by_window)
            if (owner.rfind(prefix, 0) == 0) {
                out.text += text.text;
                out.where.insert(out.where.end(), text.where.begin(), text.where.end());
            }
        return out;
    }
    bool click_text(const std::string& label, const std::string& window_prefix = "") {
        // The position is from the last frame, so the label must have been drawn by then; of
        // several matches the first is clicked. On false no frame has run.
        auto p = window_prefix.empty() ? seen.find(label) : seen_in(window_prefix).find(label);
        if (!p) return false;
        click(*p);
        return true;
    }
    void open_file_menu() {
        frame();
        click_text("Datei", "##MainMenuBar");
    }

    ImGuiWindow* window(const char* name) const { return ImGui::FindWindowByName(name); }

    // The services and fakes are declared before app, so they outlive it and the pointers stay
    // valid while it is destroyed.
    AppServices services;
    FakeTextures textures;
    FakeDialogs dialogs;
    FakeUrls urls;
    std::unique_ptr<EditorApp> app;
    EditorThreadState state;
    std::chrono::steady_clock::time_point now;
    SeenText seen;
    std::map<std::string, SeenText> by_window;
    std::function<void()> extra;  // more GUI in each frame, before the editor's

private:
    static void build_fonts(float pixels_per_point) {
        setup_fonts(pixels_per_point);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        // Called for its effect: it builds the atlas, which NewFrame requires, and sets the glyph
        // texture coordinates that read_text compares. The pixels go unused.
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }

    void read_text() {
        seen = {};
        by_window.clear();
        // Maps the upper left texture corner to the glyph and its lower edge. A glyph has its own
        // rectangle in the atlas, so the corner identifies it.
        std::map<std::pair<float, float>, std::pair<const ImFontGlyph*, float>> glyphs;
        for (ImFont* font : ImGui::GetIO().Fonts->Fonts)
            for (const ImFontGlyph& g : font->Glyphs)
                if (g.Visible) glyphs[{g.U0, g.V0}] = {&g, g.V1};
        const ImDrawData* data = ImGui::GetDrawData();
        for (int l = 0; l < data->CmdListsCount; ++l) {
            const ImDrawList* list = data->CmdLists[l];
            SeenText& mine = by_window[list->_OwnerName ? list->_OwnerName : ""];
            const ImDrawVert* v = list->VtxBuffer.Data;
            const int n = list->VtxBuffer.Size;
            for (int i = 0; i + 3 < n;) {
                // Other shapes have varying vertex counts, so the scan moves by one until four
                // vertices line up with a glyph. Exact float comparison works because ImGui copies
                // the glyph's coordinates into the quad; vertex i + 2 is the corner opposite i.
                auto it = glyphs.find({v[i].uv.x, v[i].uv.y});
                if (it != glyphs.end() && v[i + 2].uv.y == it->second.second && v[i + 2].uv.x == it->second.first->U1) {
                    const ImVec2 at((v[i].pos.x + v[i + 2].pos.x) / 2, (v[i].pos.y + v[i + 2].pos.y) / 2);
                    for (SeenText* t : {&seen, &mine}) {
                        t->text += char32_t(it->second.first->Codepoint);
                        t->where.push_back(at);
                    }
                    i += 4;
                } else {
                    ++i;
                }
            }
            for (SeenText* t : {&seen, &mine}) {
                // Ends each list, so that a match cannot run across two windows. The dummy
                // position keeps both vectors equally long.
                t->text += U'\n';
                t->where.push_back(ImVec2());
            }
        }
    }

    ImGuiContext* context_ = nullptr;
    ImVec2 pixels_;  // the window's inner size in pixels
};

}  // namespace rw::test
