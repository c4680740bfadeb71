// Every text of the panels, bars and dialogs can be read in full at the default window size and at
// the smallest, the starting and the largest GUI scale.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "editor/ui/dialogs/dialogs.h"
#include "tests/editor_app/commands_fixture.h"
#include "tests/editor_ui/fit_check.h"
#include "tests/editor_ui/ui_harness.h"

namespace rw {
namespace {

using test::UiHarness;

// The default window, 1500 x 920 pixels, with a document that has every kind of element.
struct Editor : UiHarness {
    Editor() {
        app->document = test::rich_document();
        app->document.credits = "Figuren: Studio Nordlicht, 2026";
        app->document.creditsUrl = "https://example.org/nordlicht";
        app->rebuild_runtime();
        app->selected_animation = 0;
        app->status = "Geöffnet: /home/nutzerin/Projekte/Figuren/ausgesprochen_langer_dateiname_der_figur.json";
        frame();
        // The sections a new user opens first.
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (std::string(w->Name).rfind("##inspector/", 0) == 0)
                for (const char* header : {"Skeleton", "Onion Skin"})
                    w->StateStorage.SetInt(ImHashStr(header, 0, w->IDStack.back()), 1);
    }
    // The side panels scrolled to a share of their length: the toolkit draws only the rows in view.
    void scroll_side_panels(float share) {
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
            const std::string name = w->Name;
            if (name.rfind("##inspector/", 0) == 0 || name.rfind("##hierarchy/", 0) == 0)
                w->Scroll.y = share * w->ScrollMax.y;
        }
    }
    // How many views of the side panels, a view apart, show every row at least in part (at the
    // largest scale a view is shorter than a row).
    int views_of_side_panels() {
        int views = 1;
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
            const std::string name = w->Name;
            if (w->WasActive && (name.rfind("##inspector/", 0) == 0 || name.rfind("##hierarchy/", 0) == 0))
                views = std::max(views, 1 + int(std::ceil(w->ScrollMax.y / std::max(w->InnerRect.GetHeight(), 1.0f))));
        }
        return views;
    }
    void select(std::function<void(Selection&)> pick) {
        app->selection = {};
        pick(app->selection);
    }
    void show(const struct Scene& scene);
};

struct Scene {
    const char* name;
    std::function<void(Editor&)> set_up;
    bool dialog = false;
};

void Editor::show(const Scene& scene) {
    app->animate_mode = false;
    app->tool = Tool::Select;
    app->pose_overrides.clear();
    app->dialog = DialogKind::None;
    state.show_graph = false;
    scene.set_up(*this);
    // Auto-sized windows take their size over two frames.
    for (int i = 0; i < 3; ++i) frame();
}

const ConstraintRef kIk{ConstraintKind::Ik, 0}, kTransform{ConstraintKind::Transform, 0},
    kPath{ConstraintKind::Path, 0}, kPhysics{ConstraintKind::Physics, 0};

std::vector<Scene> scenes() {
    std::vector<Scene> out = {
        {"skeleton", [](Editor&) {}},
        {"bone", [](Editor& e) { e.select([](Selection& s) { s.bones = {3}; }); }},
        {"region slot", [](Editor& e) { e.select([](Selection& s) { s.slot = 0; }); }},
        {"mesh slot", [](Editor& e) { e.select([](Selection& s) { s.slot = 1; }); }},
        {"point", [](Editor& e) { e.select([](Selection& s) { s.slot = 2, s.attachment = "pointer"; }); }},
        {"linked mesh", [](Editor& e) { e.select([](Selection& s) { s.slot = 3, s.attachment = "legLinked"; }); }},
        {"path attachment", [](Editor& e) { e.select([](Selection& s) { s.slot = 5; }); }},
        {"clipping", [](Editor& e) { e.select([](Selection& s) { s.slot = 6; }); }},
        {"bounding box", [](Editor& e) { e.select([](Selection& s) { s.slot = 7; }); }},
        {"ik", [](Editor& e) { e.select([](Selection& s) { s.constraint = kIk; }); }},
        {"transform with mappings",
         [](Editor& e) {
             // The mappings of the "follow" constraint in rich.json, and one with wider ranges.
             TransformMapping wide;
             wide.from = TransformProperty::X;
             wide.fromMin = -10, wide.fromMax = 10, wide.toMin = 0, wide.toMax = 45;
             wide.clamp = false;
             TransformMapping plain;
             plain.from = TransformProperty::ScaleY, plain.to = TransformProperty::ShearY;
             TransformMapping wider = wide;
             wider.fromMin = -1000, wider.fromMax = 1000, wider.toMin = -360, wider.toMax = 360;
             e.app->document.transform[0].mappings = {wide, plain, wider};
             e.select([](Selection& s) { s.constraint = kTransform; });
         }},
        {"path", [](Editor& e) { e.select([](Selection& s) { s.constraint = kPath; }); }},
        {"physics", [](Editor& e) { e.select([](Selection& s) { s.constraint = kPhysics; }); }},
        {"slider", [](Editor& e) { e.select([](Selection& s) { s.slider = 0; }); }},
        {"event", [](Editor& e) { e.select([](Selection& s) { s.event = 0; }); }},
        {"skin", [](Editor& e) { e.select([](Selection& s) { s.skin = 1; }); }},
        {"animate, weights, a selected key",
         [](Editor& e) {
             e.app->animate_mode = true;
             e.app->tool = Tool::Weights;
             e.select([](Selection& s) {
                 s.bones = {3};
                 s.slot = 1;
                 s.keys = {{0, 0}};
             });
             e.app->pose_overrides.push_back({3});
         }},
        {"graph", [](Editor& e) { e.state.show_graph = true; }},
    };
    using Opener = void (*)(EditorApp&);
    const std::pair<const char*, Opener> dialogs[] = {
        {"about", open_about_dialog},          {"slider dialog", open_slider_dialog},
        {"morph dialog", open_morph_dialog},   {"ik dialog", open_ik_dialog},
        {"transform dialog", open_transform_dialog}, {"path dialog", open_path_dialog},
        {"event dialog", open_event_dialog},   {"skin dialog", open_skin_dialog},
        {"animation dialog", open_new_animation_dialog}, {"rename dialog", open_rename_animation_dialog},
        {"attachment dialog", open_attachment_dialog}, {"physics dialog", open_physics_dialog},
        {"merge skins", open_merge_skins_dialog}, {"problems", open_problems_window},
        {"png export", open_export_png_dialog}, {"gif export", open_export_gif_dialog},
        {"sequence export", open_export_sequence_dialog}, {"html export", open_export_html_dialog},
    };
    for (const auto& [name, open] : dialogs)
        out.push_back({name, [open = open](Editor& e) {
                           e.select([](Selection& s) { s.bones = {3, 4}; });
                           open(*e.app);
                       },
                       true});
    return out;
}

TEST(LayoutFit, EveryTextIsReadableAtEachUiScale) {
    Editor ui;
    for (float scale : {1.25f, 0.5f, 3.0f}) {
        ui.set_ui_scale(scale);
        for (const Scene& scene : scenes()) {
            ui.show(scene);
            for (float share : {0.0f, 0.5f, 1.0f}) {
                ui.scroll_side_panels(share);
                ui.frame();
                for (const std::string& fault : test::unreadable())
                    ADD_FAILURE() << scale << ", " << scene.name << ", scrolled " << share << ": " << fault;
                // A dialog's buttons are in view without scrolling the dialog.
                for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
                    if (w->WasActive && !(w->Flags & (ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_Tooltip)) &&
                        std::string(w->Name).rfind("##", 0) != 0) {
                        EXPECT_EQ(w->ScrollMax.y, 0) << scale << ", " << scene.name << ": " << w->Name;
                    }
                }
                // At the start no row of the side panels needs their sideways scrolling.
                if (scale == kUiScale) {
                    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
                        const std::string name = w->Name;
                        if (name.rfind("##inspector/", 0) == 0 || name.rfind("##hierarchy/", 0) == 0) {
                            EXPECT_EQ(w->ScrollMax.x, 0) << scene.name << ": " << name;
                        }
                    }
                }
            }
            ui.scroll_side_panels(0);
        }
        // The menus open below the bar, whatever their length, and the opening click picks nothing.
        ui.app->dialog = DialogKind::None;
        for (const char* menu : {"Datei", "Bearbeiten", "Ansicht", "Hilfe"}) {
            ui.frame();
            // A click held for a few frames, as a hand holds it: the menu shows before the release.
            const auto label = ui.seen_in("##MainMenuBar").find(menu);
            ASSERT_TRUE(label) << menu;
            ui.move_to(*label);
            ui.frame();
            ImGui::GetIO().MouseDown[0] = true;
            for (int i = 0; i < 4; ++i) ui.frame();
            ImGui::GetIO().MouseDown[0] = false;
            ui.frame();
            ui.frame();
            EXPECT_EQ(ui.app->document.name, "rich") << scale << ", " << menu;
            EXPECT_EQ(ui.app->dialog, DialogKind::None) << scale << ", " << menu;
            for (const std::string& fault : test::unreadable())
                ADD_FAILURE() << scale << ", menu " << menu << ": " << fault;
            ui.frame(1.0f / 60, {KeyPress{Key::Escape}});
        }
    }
}

// At the largest scale the side panels show less than a row at a time, and the three scroll
// positions above see few rows: a window as wide but much taller shows all of them, laid out for the
// same width.
TEST(LayoutFit, EverySidePanelRowFitsItsWidthAtEachUiScale) {
    Editor ui;
    for (float scale : {1.25f, 0.5f, 3.0f}) {
        ui.set_ui_scale(scale);
        ImGui::GetIO().DisplaySize.y *= 8;
        for (const Scene& scene : scenes()) {
            if (scene.dialog) continue;
            ui.show(scene);
            const int views = ui.views_of_side_panels();
            for (int view = 0; view < views; ++view) {
                ui.scroll_side_panels(views == 1 ? 0 : float(view) / float(views - 1));
                ui.frame();
                for (const std::string& fault : test::unreadable())
                    if (fault.rfind("##inspector", 0) == 0 || fault.rfind("##hierarchy", 0) == 0)
                        ADD_FAILURE() << scale << ", " << scene.name << ", view " << view << ": " << fault;
            }
            ui.scroll_side_panels(0);
        }
    }
}

// A text cut where a space falls leaves no glyph cut in the draw list: the glyphs past the clip are
// not emitted at all, so only the text's laid-out width tells.
TEST(LayoutFit, TheCheckSeesATextCutBetweenTwoGlyphs) {
    UiHarness ui;
    for (const char* shown : {"bis 45.000", "bis"}) {
        ui.extra = [&] {
            ImGui::SetNextWindowPos(ImVec2(400, 300));
            ImGui::SetNextWindowSize(ImVec2(300, 100));
            ImGui::Begin("cut text", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoScrollbar);
            const ImVec2 at = ImGui::GetCursorScreenPos();
            const float width = ImGui::CalcTextSize(shown).x + 0.5f;
            ImGui::RenderTextClipped(at, ImVec2(at.x + width, at.y + 40), "bis 45.000", nullptr, nullptr);
            ImGui::End();
        };
        ui.frame();
        ui.frame();
        std::vector<std::string> mine;
        for (const std::string& fault : test::unreadable())
            if (fault.rfind("cut text", 0) == 0) mine.push_back(fault);
        if (std::string(shown) == "bis") {
            EXPECT_EQ(mine, std::vector<std::string>{"cut text: \"bis 45.000\" is cut"});
            EXPECT_EQ(ui.seen_in("cut text").text, U"bis\n") << "the fixture no longer cuts between glyphs";
        } else {
            EXPECT_TRUE(mine.empty()) << mine.front();
        }
    }
}

TEST(LayoutFit, PanelSizesComeBackWithTheUiScale) {
    UiHarness ui;
    ui.frame();
    ui.frame();
    auto sizes = [&] {
        return std::vector<float>{ui.window("##timeline")->Size.y, ui.window("##hierarchy")->Size.x,
                                  ui.window("##inspector")->Size.x};
    };
    const std::vector<float> start = sizes();
    for (int steps : {10, 17}) {
        for (int i = 0; i < steps; ++i) ui.frame(1.0f / 60, {KeyPress{Key::Plus, true}});
        ui.frame();
        EXPECT_LT(ui.window("##timeline")->Size.y, start[0]) << steps << " steps up";
        for (int i = 0; i < steps; ++i) ui.frame(1.0f / 60, {KeyPress{Key::Minus, true}});
        ui.frame();
        ui.frame();
        EXPECT_FLOAT_EQ(ui.state.ui_scale, kUiScale);
        EXPECT_EQ(sizes(), start) << steps << " steps up and down";
    }
}

}  // namespace
}  // namespace rw
