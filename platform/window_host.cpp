#include "platform/window_host.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include <algorithm>
#include <cfloat>
#include <optional>
#include <string>

#include <GL/gl.h>

namespace rw {

namespace {

float g_pixels_per_point = 1.0f;

Key translate_key(SDL_Keycode code) {
    if (code >= SDLK_a && code <= SDLK_z) return Key(uint16_t('A' + (code - SDLK_a)));
    if (code >= SDLK_0 && code <= SDLK_9) return Key(uint16_t('0' + (code - SDLK_0)));
    if (code >= SDLK_KP_1 && code <= SDLK_KP_9) return Key(uint16_t('1' + (code - SDLK_KP_1)));
    if (code >= SDLK_F1 && code <= SDLK_F12) return Key(uint16_t(uint16_t(Key::F1) + (code - SDLK_F1)));
    switch (code) {
    case SDLK_KP_0: return Key::Num0;
    case SDLK_ESCAPE: return Key::Escape;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return Key::Enter;
    case SDLK_TAB: return Key::Tab;
    case SDLK_BACKSPACE: return Key::Backspace;
    case SDLK_DELETE: return Key::Delete;
    case SDLK_INSERT: return Key::Insert;
    case SDLK_SPACE: return Key::Space;
    case SDLK_LEFT: return Key::Left;
    case SDLK_RIGHT: return Key::Right;
    case SDLK_UP: return Key::Up;
    case SDLK_DOWN: return Key::Down;
    case SDLK_HOME: return Key::Home;
    case SDLK_END: return Key::End;
    case SDLK_PAGEUP: return Key::PageUp;
    case SDLK_PAGEDOWN: return Key::PageDown;
    case SDLK_PLUS:
    case SDLK_KP_PLUS:
    case SDLK_EQUALS: return Key::Plus;
    case SDLK_MINUS:
    case SDLK_KP_MINUS: return Key::Minus;
    default: return Key::None;
    }
}

struct Window {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    ~Window() {
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
    }
};

void set_icon(SDL_Window* window, const RgbaImage& icon) {
    if (icon.width == 0 || icon.height == 0 || icon.pixels.size() != size_t(icon.width) * icon.height * 4) return;
    // The bytes are R, G, B, A in memory whatever the machine's byte order.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(icon.pixels.data()),
                                                              int(icon.width), int(icon.height), 32,
                                                              int(icon.width * 4), SDL_PIXELFORMAT_RGBA32);
    if (!surface) return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

// An OpenGL 3.3 core context, else whatever the driver offers by default.
const char* create_context(Window& w, const WindowOptions& options, std::string& error) {
    const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    struct Attempt {
        int major, minor, profile;
        const char* glsl;
    };
    const Attempt attempts[] = {{3, 3, SDL_GL_CONTEXT_PROFILE_CORE, "#version 330 core"},
                                {3, 0, 0, "#version 130"}};
    for (const Attempt& a : attempts) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, a.major);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, a.minor);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, a.profile);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, a.profile ? SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG : 0);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        if (!w.window) {
            w.window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        options.width, options.height, flags);
            if (!w.window) {
                error = SDL_GetError();
                return nullptr;
            }
        }
        w.context = SDL_GL_CreateContext(w.window);
        if (w.context) return a.glsl;
        error = SDL_GetError();
    }
    return nullptr;
}

// The GUI works in points; ImGui's OpenGL backend draws DisplaySize points into
// DisplaySize × FramebufferScale pixels, so the scale becomes part of the framebuffer scale.
void apply_ui_scale(float ui_scale, const std::optional<ImVec2>& pointer) {
    ImGuiIO& io = ImGui::GetIO();
    // The pointer as the motion events report it: SDL's global pointer state is refreshed only by
    // raw input events, which some X servers (Xvfb with synthetic input among them) never send.
    if (pointer) io.MousePos = *pointer;
    // Off the window the pointer is nowhere (the backend would keep its last place in the window).
    else if (!ImGui::IsAnyMouseDown()) io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    const float density = io.DisplayFramebufferScale.x > 0 ? io.DisplayFramebufferScale.x : 1.0f;
    io.DisplaySize = ImVec2(io.DisplaySize.x / ui_scale, io.DisplaySize.y / ui_scale);
    io.DisplayFramebufferScale = ImVec2(density * ui_scale, density * ui_scale);
    if (io.MousePos.x != -FLT_MAX && io.MousePos.y != -FLT_MAX)
        io.MousePos = ImVec2(io.MousePos.x / ui_scale, io.MousePos.y / ui_scale);
    g_pixels_per_point = density * ui_scale;
}

// A blocking native dialog swallows the key-up events of the keys that opened it.
void forget_held_keys() {
    ImGuiIO& io = ImGui::GetIO();
    for (bool& down : io.KeysDown) down = false;
    for (bool& down : io.MouseDown) down = false;
    io.KeyCtrl = io.KeyShift = io.KeyAlt = io.KeySuper = false;
}

}  // namespace

float window_pixels_per_point() { return g_pixels_per_point; }

Status run_window_host(const WindowOptions& options, const WindowHooks& hooks) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return Status::failure(SDL_GetError());
    struct SdlQuit {
        ~SdlQuit() { SDL_Quit(); }
    } sdl_quit;

    Window w;
    std::string error;
    const char* glsl = create_context(w, options, error);
    if (!glsl) return Status::failure("no OpenGL context: " + error);
    SDL_GL_MakeCurrent(w.window, w.context);
    SDL_GL_SetSwapInterval(1);
    if (options.icon) set_icon(w.window, *options.icon);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;  // nothing is kept between runs
    ImGui::GetIO().LogFilename = nullptr;
    ImGui_ImplSDL2_InitForOpenGL(w.window, w.context);
    ImGui_ImplOpenGL3_Init(glsl);
    // Fonts are rasterised for the display's density before the first frame measures it.
    int window_w = 0, window_h = 0, drawable_w = 0, drawable_h = 0;
    SDL_GetWindowSize(w.window, &window_w, &window_h);
    SDL_GL_GetDrawableSize(w.window, &drawable_w, &drawable_h);
    const float density = window_w > 0 && drawable_w > 0 ? float(drawable_w) / float(window_w) : 1.0f;
    g_pixels_per_point = options.ui_scale * density;
    if (hooks.create) hooks.create();

    // Frames are drawn while something may still change on screen: a few after every event (hover
    // and click effects settle over two or three frames), continuously while the editor asks.
    int frames_owed = 3;
    bool running = true;
    std::optional<ImVec2> pointer;  // window pixels; none while the pointer is outside
    float ui_scale = options.ui_scale;
    while (running) {
        HostFrame input;
        SDL_Event event;
        bool got = frames_owed > 0 ? SDL_PollEvent(&event) != 0 : SDL_WaitEventTimeout(&event, 500) != 0;
        while (got) {
            ImGui_ImplSDL2_ProcessEvent(&event);
            if (event.type == SDL_QUIT) input.close_requested = true;
            if (event.type == SDL_MOUSEMOTION && event.motion.windowID == SDL_GetWindowID(w.window))
                pointer = ImVec2(float(event.motion.x), float(event.motion.y));
            if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_LEAVE &&
                !ImGui::IsAnyMouseDown())
                pointer.reset();
            if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE &&
                event.window.windowID == SDL_GetWindowID(w.window))
                input.close_requested = true;
            if (event.type == SDL_KEYDOWN) {
                const Key key = translate_key(event.key.keysym.sym);
                if (key != Key::None) {
                    const Uint16 mod = event.key.keysym.mod;
                    input.keys.push_back({key, (mod & KMOD_CTRL) != 0, (mod & KMOD_SHIFT) != 0,
                                          (mod & KMOD_ALT) != 0, event.key.repeat != 0});
                }
            }
            frames_owed = 3;
            got = SDL_PollEvent(&event) != 0;
        }

        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        apply_ui_scale(ui_scale, pointer);
        ImGui::NewFrame();
        HostReply reply = hooks.frame ? hooks.frame(input) : HostReply{};
        ImGui::Render();

        int fb_w = 0, fb_h = 0;
        SDL_GL_GetDrawableSize(w.window, &fb_w, &fb_h);
        glViewport(0, 0, fb_w, fb_h);
        glClearColor(0.125f, 0.13f, 0.15f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        SDL_GL_SwapWindow(w.window);

        if (!reply.after_frame.empty()) {
            for (auto& action : reply.after_frame) action();
            forget_held_keys();
            frames_owed = 3;
        }
        if (reply.ui_scale && *reply.ui_scale > 0 && *reply.ui_scale != ui_scale) {
            // The atlas may only change outside a frame; the next frame lays out in the new points.
            const float density = g_pixels_per_point / ui_scale;
            ui_scale = *reply.ui_scale;
            g_pixels_per_point = density * ui_scale;
            if (hooks.rebuild_fonts) {
                hooks.rebuild_fonts(g_pixels_per_point);
                ImGui_ImplOpenGL3_DestroyFontsTexture();
                ImGui_ImplOpenGL3_CreateFontsTexture();
            }
            frames_owed = 3;
        }
        if (reply.quit) running = false;
        if (reply.repaint) frames_owed = std::max(frames_owed, 1);
        else if (frames_owed > 0) --frames_owed;
    }

    if (hooks.destroy) hooks.destroy();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    return {};
}

}  // namespace rw
