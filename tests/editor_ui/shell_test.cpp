/*
 * Drives the editor's whole window through a test harness and checks the layout, the clock, the
 * menus, the question about unsaved changes, the status bar and the start-up. A test changes the
 * app or the input, runs one or more frames, then reads the drawn text, the app, the UI state or
 * the returned UiFrame. Native dialogs are replaced by a queue of answers, which has to be filled
 * before the click that uses it; an empty queue acts as a cancelled dialog. A change to the app
 * shows up in the drawn text only after another frame.
 */
#include <gtest/gtest.h>

#include "editor/app/files.h"
#include "tests/editor_ui/ui_harness.h"
#include "tests/platform/test_env.h"

namespace rw {
namespace {

using test::UiHarness;

TEST(FrameLayout, PanelsTakeTheirSizesAroundTheCanvas) {
    UiHarness ui;
    ui.frame();
    // The first frame, before the bars have measured themselves, lays the canvas out as the next.
    const float first_canvas = ui.state.canvas_height;
    ui.frame();
    // An exact comparison on purpose: even a small jump between the first two frames would count
    // as a failure.
    EXPECT_EQ(ui.state.canvas_height, first_canvas);
    ImGuiWindow* hierarchy = ui.window("##hierarchy");
    ImGuiWindow* inspector = ui.window("##inspector");
    ImGuiWindow* timeline = ui.window("##timeline");
    ImGuiWindow* canvas = ui.window("##canvas");
    ImGuiWindow* status = ui.window("##status_bar");
    ASSERT_TRUE(hierarchy && inspector && timeline && canvas && status);
    EXPECT_FLOAT_EQ(hierarchy->Size.x, 260);
    EXPECT_FLOAT_EQ(inspector->Size.x, 300);
    EXPECT_FLOAT_EQ(timeline->Size.y, 250);
    EXPECT_GE(status->Size.y, 20);
    // From here the panels are checked as a stack from the bottom up: the status bar ends at 736,
    // the timeline ends where the status bar starts, and the canvas ends where the timeline
    // starts.
    EXPECT_FLOAT_EQ(status->Pos.y + status->Size.y, 736);
    EXPECT_FLOAT_EQ(timeline->Pos.y + timeline->Size.y, status->Pos.y);
    EXPECT_FLOAT_EQ(canvas->Pos.x, 260);
    // The canvas gets what the side panels leave over: 1200 - 260 - 300 = 640.
    EXPECT_FLOAT_EQ(canvas->Size.x, 1200 - 260 - 300);
    EXPECT_FLOAT_EQ(canvas->Pos.y + canvas->Size.y, timeline->Pos.y);
    EXPECT_FLOAT_EQ(hierarchy->Pos.y, canvas->Pos.y);
    // Below the menu bar (at least 20 points) and the tool bar (at least 20 points).
    EXPECT_GE(canvas->Pos.y, 40);
}

TEST(FrameLayout, DraggingAnInnerEdgeResizesThePanelDownToItsMinimum) {
    UiHarness ui;
    ui.frame();
    ImGuiWindow* hierarchy = ui.window("##hierarchy");
    const float y = hierarchy->Pos.y + 100;
    // The panel is 260 wide, so x = 258 lies just inside its right edge, where the drag can take
    // hold.
    ui.move_to(ImVec2(258, y));
    ui.frame();
    ImGui::GetIO().MouseDown[0] = true;
    ui.frame();
    ui.move_to(ImVec2(338, y));
    ui.frame();
    ui.frame();
    // The width follows the pointer's travel and not its position: 338 - 258 = 80, and 260 + 80 =
    // 340.
    EXPECT_FLOAT_EQ(ui.state.panels.hierarchy_width, 340);
    // The button is still down, so this continues the same drag. The travel alone would make the
    // width negative, and the minimum of 96 holds it.
    ui.move_to(ImVec2(-500, y));
    ui.frame();
    ImGui::GetIO().MouseDown[0] = false;
    ui.frame();
    EXPECT_FLOAT_EQ(ui.state.panels.hierarchy_width, 96);
    EXPECT_FLOAT_EQ(ui.window("##canvas")->Pos.x, 96);

    // The timeline's top edge.
    ImGuiWindow* timeline = ui.window("##timeline");
    const float top = timeline->Pos.y;
    ui.move_to(ImVec2(600, top + 2));
    ui.frame();
    ImGui::GetIO().MouseDown[0] = true;
    ui.frame();
    // The pointer goes up by 50, from top + 2 to top - 48. The timeline grows upwards, so 250
    // becomes 300.
    ui.move_to(ImVec2(600, top - 48));
    ui.frame();
    ImGui::GetIO().MouseDown[0] = false;
    ui.frame();
    EXPECT_FLOAT_EQ(ui.state.panels.timeline_height, 300);
}

TEST(FrameClock, StepIsCappedAtATenthOfASecond) {
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FLOAT_EQ(frame_step(t0, t0 + std::chrono::seconds(2)), 0.1f);
    EXPECT_NEAR(frame_step(t0, t0 + std::chrono::milliseconds(16)), 0.016f, 1e-6f);
    // A clock that seems to run backwards gives a step of 0, so time never goes back.
    EXPECT_EQ(frame_step(t0 + std::chrono::seconds(1), t0), 0);
}

TEST(FrameClock, PlaybackAdvancesByTheCappedStepAndRepaintsWhilePlaying) {
    UiHarness ui;
    ui.app->load_file(test::demo_path("bird"));
    // Without looping the playhead has an end to stop at, which the second half of the test needs.
    ui.app->looping = false;
    ui.app->speed = 2;
    ui.frame();
    ui.app->toggle_play();
    const UiFrame playing = ui.frame(2.0f);  // a frame long after the last one
    EXPECT_NEAR(ui.app->time, 0.2f, 1e-4f);  // 0.1 s times the speed
    EXPECT_TRUE(playing.repaint);
    // A non-looping animation stops at its end, and the repainting stops with it.
    for (int i = 0; i < 40 && ui.app->playing; ++i) ui.frame(0.1f);
    EXPECT_FALSE(ui.app->playing);
    EXPECT_FALSE(ui.frame().repaint);
}

TEST(MenuBar, ShowsTheMenusAndTheFileName) {
    UiHarness ui;
    ui.frame();
    for (const char* label : {"Datei", "Bearbeiten", "Ansicht", "Hilfe", "unbenannt"})
        EXPECT_TRUE(ui.seen.contains(label)) << label;
    EXPECT_FALSE(ui.seen.contains("unbenannt *"));
    ui.app->mark_document_edited();
    ui.frame();
    EXPECT_TRUE(ui.seen.contains("unbenannt *"));

    ui.app->load_file(test::demo_path("bird"));
    ui.frame();
    EXPECT_TRUE(ui.seen.contains("bird.json"));
    EXPECT_FALSE(ui.seen.contains("bird.json *"));
    ui.app->mark_document_edited();
    // The label is computed directly from the app here, so no further frame is needed to see the
    // star.
    EXPECT_EQ(file_name_label(*ui.app), "bird.json *");
}

TEST(FileMenu, ListsEveryItemInOrder) {
    UiHarness ui;
    ui.open_file_menu();
    const char* items[] = {"Neu", "Öffnen…", "Strg+O", "Demo laden", "Speichern", "Strg+S", "Speichern unter…",
                           "Strg+Umschalt+S", "Als Binärformat (.rwt) speichern…", "PSD importieren…", "Strg+I",
                           "Bilder importieren (Ordner)…", "Animationen importieren…", "Atlas pro Skin packen…",
                           "PNG / Sprite-Sheet exportieren…", "GIF exportieren…", "Bildsequenz exportieren…",
                           "HTML-Player exportieren…", "Nach Godot exportieren (.tscn + Addon)…",
                           "Projekt als ZIP packen…", "Beenden"};
    // The text is taken from the menu's own window, so the same words drawn elsewhere cannot stand
    // in for a missing item.
    const test::SeenText menu = ui.seen_in("##Menu_");
    float last_y = -1;
    for (const char* item : items) {
        auto at = menu.find(item);
        ASSERT_TRUE(at) << item;
        // Equal heights are allowed because a shortcut such as "Strg+O" stands in the same row as
        // its item.
        EXPECT_GE(at->y, last_y) << item;
        last_y = at->y;
    }
}

TEST(FileMenu, OpenGoesThroughTheNativeDialogBetweenFrames) {
    UiHarness ui;
    // The answer is queued before the click, because the dialog has already been asked and
    // answered by the time click_text returns.
    ui.dialogs.answers.push_back(test::demo_path("puppet").string());
    ui.open_file_menu();
    ASSERT_TRUE(ui.click_text("Öffnen…", "##Menu_"));
    ASSERT_EQ(ui.dialogs.calls.size(), 1u);
    EXPECT_EQ(ui.dialogs.calls[0].title, "Projekt öffnen");
    EXPECT_EQ(ui.app->status, "Geladen: " + test::demo_path("puppet").string());
    ui.frame();
    EXPECT_TRUE(ui.seen.contains("puppet.json"));
    EXPECT_TRUE(ui.seen.contains("Geladen:"));
}

TEST(FileMenu, SaveAsWritesTheFileAndTheStatusSaysSo) {
    UiHarness ui;
    // The process id in the folder name keeps test runs going on at the same time out of each
    // other's files.
    const auto dir = std::filesystem::temp_directory_path() / ("rw_ui_save_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The answer has no extension. Saving has to add it, so "held" ends up on disk as "held.json",
    // and the status names the path with the extension.
    ui.dialogs.answers.push_back((dir / "held").string());
    ui.open_file_menu();
    ASSERT_TRUE(ui.click_text("Speichern unter…", "##Menu_"));
    ASSERT_EQ(ui.dialogs.calls.size(), 1u);
    EXPECT_EQ(ui.dialogs.calls[0].title, "Speichern unter");
    EXPECT_EQ(ui.dialogs.calls[0].file_name, "skeleton.json");
    EXPECT_TRUE(std::filesystem::exists(dir / "held.json"));
    EXPECT_EQ(ui.app->status, "Gespeichert: " + (dir / "held.json").string());
    ui.frame();
    EXPECT_TRUE(ui.seen.contains("held.json"));
    std::filesystem::remove_all(dir);
}

TEST(FileMenu, NewAndQuitRunAtOnceWithoutUnsavedChanges) {
    UiHarness ui;
    ui.app->load_file(test::demo_path("bird"));
    ui.open_file_menu();
    ASSERT_TRUE(ui.click_text("Neu", "##Menu_"));
    EXPECT_FALSE(ui.app->file_path);
    // A new document is not empty: it starts with one bone.
    EXPECT_EQ(ui.app->document.bones.size(), 1u);

    ui.open_file_menu();
    auto at = ui.seen_in("##Menu_").find("Beenden");
    ASSERT_TRUE(at);
    // The click is played by hand instead of through click_text, because quit is reported in the
    // UiFrame of the very frame in which the button is released.
    ui.move_to(*at);
    ui.frame();
    ImGui::GetIO().MouseDown[0] = true;
    ui.frame();
    ImGui::GetIO().MouseDown[0] = false;
    EXPECT_TRUE(ui.frame().quit);
}

// A frame in which the window's close button was pressed.
UiFrame close_request(UiHarness& ui) {
    // The frame is run by hand so that close_requested can be set before update_frame sees it.
    // update_frame writes its result into the same object, so the caller can read quit from the
    // returned value. Moving ui.now on by 16 ms keeps the harness clock in step with this extra
    // frame.
    UiFrame close;
    ui.now += std::chrono::milliseconds(16);
    close.now = ui.now;
    close.close_requested = true;
    ImGui::NewFrame();
    update_frame(*ui.app, ui.state, close);
    ImGui::Render();
    return close;
}

TEST(UnsavedChanges, AskFirstAndDoWhatTheAnswerSays) {
    UiHarness ui;
    ui.app->load_file(test::demo_path("bird"));
    ui.app->mark_document_edited();
    ui.open_file_menu();
    ASSERT_TRUE(ui.click_text("Neu", "##Menu_"));
    ui.frame();
    EXPECT_TRUE(ui.seen.contains(kUnsavedTitle));
    EXPECT_TRUE(ui.seen.contains("„bird.json *“ hat ungespeicherte Änderungen."));
    EXPECT_EQ(ui.app->document.animations.size(), 18u);  // nothing thrown away yet

    // Cancelling has to close the question and drop the waiting command as well, so the document
    // is still there a frame later.
    ASSERT_TRUE(ui.click_text("Abbrechen"));
    ui.frame();
    EXPECT_FALSE(ui.seen.contains(kUnsavedTitle));
    EXPECT_EQ(ui.app->document.animations.size(), 18u);

    // Closing the window asks too; discarding closes it.
    EXPECT_FALSE(close_request(ui).quit);
    ui.frame();
    auto discard = ui.seen.find("Verwerfen");
    ASSERT_TRUE(discard);
    ui.move_to(*discard);
    ui.frame();
    ImGui::GetIO().MouseDown[0] = true;
    ui.frame();
    ImGui::GetIO().MouseDown[0] = false;
    EXPECT_TRUE(ui.frame().quit);
}

TEST(UnsavedChanges, OpenAndTheDemosAskToo) {
    // The menu looks for the demos from the working folder, as a user starts the program from its tree.
    test::InFolder source(test::repo_root());
    UiHarness ui;
    ui.app->load_file(test::demo_path("puppet"));
    ui.app->mark_document_edited();
    // The answer waits in the queue from the start, so an early dialog would find it and load the
    // file; the empty call list below shows that this did not happen.
    ui.dialogs.answers.push_back(test::demo_path("bird").string());
    ui.open_file_menu();
    ASSERT_TRUE(ui.click_text("Öffnen…", "##Menu_"));
    EXPECT_TRUE(ui.dialogs.calls.empty());  // no dialog before the answer
    ui.frame();
    ASSERT_TRUE(ui.click_text("Verwerfen"));
    ASSERT_EQ(ui.dialogs.calls.size(), 1u);
    EXPECT_EQ(ui.app->document.animations.size(), 18u);

    ui.app->mark_document_edited();
    UiFrame frame;
    // The demo command is called directly with a frame of its own. The document is marked as
    // edited, so the call only stores the request, and the load happens after "Verwerfen" is
    // clicked.
    open_demo(*ui.app, ui.state, frame, kDemos[0]);
    EXPECT_EQ(ui.app->document.animations.size(), 18u);
    ui.frame();
    ui.frame();  // the question fits its size to its contents in its first frame
    EXPECT_TRUE(ui.seen.contains(kUnsavedTitle));
    ASSERT_TRUE(ui.click_text("Verwerfen"));
    EXPECT_EQ(ui.app->file_path->filename(), "puppet.json");
}

// Every way the question comes up; each leaves it open for the next frame.
struct PromptOpener {
    const char* name;
    // A plain function pointer is enough because the openers capture nothing and get everything
    // they need from the harness.
    void (*open)(UiHarness&);
};
// The openers cover three different routes: a menu click, a keyboard shortcut and a request from
// the window. A guard placed in only one of them would fail the test below.
const PromptOpener kPromptOpeners[] = {
    {"Neu",
     [](UiHarness& ui) {
         ui.open_file_menu();
         ui.click_text("Neu", "##Menu_");
     }},
    {"Strg+O", [](UiHarness& ui) { ui.frame(1.0f / 60, {KeyPress{Key::O, true, false, false, false}}); }},
    {"close request", [](UiHarness& ui) { close_request(ui); }},
};

TEST(UnsavedChanges, NoKeyAndNoPointerReachesWhatIsBehindThePrompt) {
    for (const PromptOpener& opener : kPromptOpeners) {
        SCOPED_TRACE(opener.name);
        UiHarness ui;
        ui.app->load_file(test::demo_path("bird"));
        // A selected bone gives Delete and similar keys something to act on. Without it, an
        // unchanged document would prove nothing.
        ui.app->selection.bones = {1};
        ui.app->mark_document_edited();
        ui.frame();
        opener.open(ui);
        ui.frame();
        ui.frame();
        ASSERT_TRUE(ui.seen.contains(kUnsavedTitle));

        // The state is captured only after the question is open, so anything the opener itself did
        // does not count as a change.
        const SkeletonData before = ui.app->document;
        const size_t undo_depth = ui.app->undo_stack.size();
        const float zoom = ui.app->zoom;
        const auto key = [](Key k, bool ctrl = false) { return KeyPress{k, ctrl, false, false, false}; };
        // The shortcuts that edit, switch or move something, each in a frame of its own.
        for (KeyPress k : {key(Key::Delete), key(Key::Backspace), key(Key::Tab), key(Key::B), key(Key::K),
                           key(Key::D, true), key(Key::Z, true), key(Key::Space), key(Key::F), key(Key::Right),
                           key(Key::G), key(Key::I), key(Key::W)})
            ui.frame(1.0f / 60, {k});
        // A drag, a click and the wheel on the canvas, away from the question in the middle.
        const ImGuiWindow* canvas = ui.window("##canvas");
        ASSERT_TRUE(canvas);
        // The drag starts 30 units inside the canvas corner and ends 60 by 40 further on, in four
        // steps with a frame each, so that the canvas could see it as a real drag.
        const ImVec2 corner(canvas->Pos.x + 30, canvas->Pos.y + 30);
        ui.move_to(corner);
        ui.frame();
        ImGui::GetIO().MouseDown[0] = true;
        ui.frame();
        for (int i = 1; i <= 4; ++i) {
            ui.move_to(ImVec2(corner.x + 15.0f * float(i), corner.y + 10.0f * float(i)));
            ui.frame();
        }
        ImGui::GetIO().MouseDown[0] = false;
        ui.frame();
        ui.click(corner);
        ImGui::GetIO().MouseWheel = 3;
        ui.frame();

        EXPECT_TRUE(ui.seen.contains(kUnsavedTitle));
        // From here each check stands for inputs that got through: the counts for deleting and
        // duplicating, the bone position for a drag, the undo depth for any recorded edit, and the
        // rest for mode, playback, tool, time, zoom and graph switches.
        EXPECT_EQ(ui.app->document.bones.size(), before.bones.size());
        EXPECT_EQ(ui.app->document.slots.size(), before.slots.size());
        EXPECT_EQ(ui.app->document.bones[1].x, before.bones[1].x);
        EXPECT_EQ(ui.app->document.bones[1].y, before.bones[1].y);
        EXPECT_EQ(ui.app->undo_stack.size(), undo_depth);
        EXPECT_EQ(ui.app->selection.bones, std::vector<size_t>{1});
        EXPECT_FALSE(ui.app->animate_mode);
        EXPECT_FALSE(ui.app->playing);
        EXPECT_FALSE(ui.app->isolate);
        EXPECT_EQ(ui.app->tool, Tool::Select);
        EXPECT_EQ(ui.app->time, 0.0f);
        EXPECT_EQ(ui.app->zoom, zoom);
        EXPECT_FALSE(ui.state.show_graph);

        // Once the question is answered, the same key acts again.
        ASSERT_TRUE(ui.click_text("Abbrechen"));
        // This is the counter-check: the bone is still selected and the key does delete it now, so
        // the silence before came from the question and not from a key without effect.
        ui.frame(1.0f / 60, {key(Key::Delete)});
        EXPECT_LT(ui.app->document.bones.size(), before.bones.size());
    }
}

TEST(UnsavedChanges, SavingFirstThenRunsTheCommand) {
    UiHarness ui;
    const auto dir = std::filesystem::temp_directory_path() / ("rw_ui_guard_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ui.app->mark_document_edited();
    ui.open_file_menu();
    ASSERT_TRUE(ui.click_text("Neu", "##Menu_"));
    ui.frame();
    // No file yet: saving asks for a name; cancelling it keeps the document.
    ASSERT_TRUE(ui.click_text("Speichern"));
    EXPECT_TRUE(ui.app->modified);
    ASSERT_EQ(ui.dialogs.calls.size(), 1u);

    // The new name tells the two documents apart: if "Neu" did not run after the save, the last
    // check would find "kept" instead of "skeleton".
    ui.app->document.name = "kept";
    ui.dialogs.answers.push_back((dir / "kept.json").string());
    ui.open_file_menu();
    ASSERT_TRUE(ui.click_text("Neu", "##Menu_"));
    ui.frame();
    ASSERT_TRUE(ui.click_text("Speichern"));
    EXPECT_TRUE(std::filesystem::exists(dir / "kept.json"));
    EXPECT_FALSE(ui.app->modified);
    EXPECT_EQ(ui.app->document.name, "skeleton");  // then "Neu" ran
    std::filesystem::remove_all(dir);
}

TEST(DemoMenu, OpensTheDemosAndNamesAMissingOne) {
    test::InFolder source(test::repo_root());
    UiHarness ui;
    // The count is checked first because the lines below index both entries.
    ASSERT_EQ(kDemos.size(), 2u);
    ui.open_file_menu();
    ASSERT_TRUE(ui.click_text("Demo laden", "##Menu_"));
    ui.frame();
    EXPECT_TRUE(ui.seen.contains(kDemos[0].title));
    EXPECT_TRUE(ui.seen.contains(kDemos[1].title));
    ASSERT_TRUE(ui.click_text(kDemos[1].title));
    EXPECT_EQ(ui.app->document.animations.size(), 18u);
    ASSERT_TRUE(ui.app->file_path);
    EXPECT_EQ(ui.app->file_path->filename(), "bird.json");
    // rfind with position 0 matches only at the start, so this tests the prefix and leaves the
    // path open.
    EXPECT_EQ(ui.app->status.rfind("Geladen: ", 0), 0u);

    UiFrame frame;
    // The document has no unsaved changes, so the call goes straight to the lookup without a
    // question. A missing file is reported in the status with its relative path, and the loaded
    // document stays.
    open_demo(*ui.app, ui.state, frame, {"Nichts", "assets/demo/none/none.json"});
    EXPECT_EQ(ui.app->status, "Demo nicht gefunden – assets/demo/none/none.json fehlt");
    EXPECT_EQ(ui.app->document.animations.size(), 18u);
}

TEST(StatusBar, ShowsTheStatusAndTheCreditsByTheirKind) {
    struct Case {
        std::optional<std::string> credits, url;
        bool shown, opens;
    };
    // The cases separate showing from opening: credits without a link are still shown, and a link
    // opens only if its scheme is a web one.
    const Case cases[] = {
        {std::nullopt, std::nullopt, false, false},
        {"Kunst: Mia", std::nullopt, true, false},
        {"Kunst: Mia", "https://example.org/mia", true, true},
        {"Kunst: Mia", "file:///etc/passwd", true, false},  // only web links open
        {"Kunst: Mia", "javascript:alert(1)", true, false},
    };
    for (const Case& c : cases) {
        UiHarness ui;
        ui.app->document.credits = c.credits;
        ui.app->document.creditsUrl = c.url;
        ui.app->status = "Alles gut";
        ui.frame();
        ui.frame();  // the bar fits its height to its contents in the first frame
        EXPECT_TRUE(ui.seen.contains("Alles gut"));
        EXPECT_TRUE(ui.seen.contains("Rigwright"));
        EXPECT_EQ(ui.seen.contains("Kunst: Mia"), c.shown);
        if (c.shown) ui.click_text("Kunst: Mia");
        // The count is checked in every case, so hidden credits and refused links also have to
        // leave the list of opened links empty.
        EXPECT_EQ(ui.urls.opened.size(), c.opens ? 1u : 0u) << (c.url ? *c.url : "");
    }
}

TEST(TimelineTabs, ClicksSelectAndGTogglesUnlessTyping) {
    UiHarness ui;
    ui.frame();
    EXPECT_FALSE(ui.state.show_graph);
    ASSERT_TRUE(ui.click_text("Graph"));
    EXPECT_TRUE(ui.state.show_graph);
    // A second click on the same tab changes nothing, unlike the key, which flips the view each
    // time.
    ui.click_text("Graph");
    EXPECT_TRUE(ui.state.show_graph);
    ui.frame(1.0f / 60, {{Key::G, true, false, false, false}});  // Ctrl+G counts as G
    EXPECT_FALSE(ui.state.show_graph);
    ui.frame(1.0f / 60, {{Key::G, false, false, false, true}});  // so does a repeat
    EXPECT_TRUE(ui.state.show_graph);

    // With a text field focused the key is typing, not a switch.
    static char text[32] = "";
    // The focus is asked for once only. ImGui grants such a request in the following frame, which
    // is why two frames run before the key is pressed.
    bool focus = true;
    ui.extra = [&] {
        ImGui::Begin("typing");
        if (focus) ImGui::SetKeyboardFocusHere();
        focus = false;
        ImGui::InputText("##t", text, sizeof text);
        ImGui::End();
    };
    ui.frame();
    ui.frame();
    ui.frame(1.0f / 60, {{Key::G, false, false, false, false}});
    // The graph was showing before the key press, so a G that got through would have hidden it.
    EXPECT_TRUE(ui.state.show_graph);
}

TEST(CreateApp, OpensTheFileOfTheCommandLineOrSaysWhyNot) {
    UiHarness ui;
    EditorApp loaded = create_app(ui.services, test::demo_path("puppet").string());
    EXPECT_EQ(loaded.status, "Geladen: " + test::demo_path("puppet").string());
    EXPECT_GE(loaded.document.skins.size(), 3u);

    EditorApp missing = create_app(ui.services, std::string("/nonexistent/hero.json"));
    // Only the prefix is compared, since the reason that follows depends on the failure.
    EXPECT_EQ(missing.status.rfind("Fehler beim Laden: ", 0), 0u) << missing.status;
    // A failed load still gives a usable app: it holds the default document and no file path, just
    // as if no file had been named.
    EXPECT_EQ(missing.document.name, "skeleton");
    EXPECT_FALSE(missing.file_path);

    EditorApp fresh = create_app(ui.services, std::nullopt);
    EXPECT_EQ(fresh.status, "Willkommen bei Rigwright");
}

}  // namespace
}  // namespace rw
