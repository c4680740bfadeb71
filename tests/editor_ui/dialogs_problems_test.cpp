/*
 * Drives the editor's problems window through ImGui input without a screen. Most tests load a
 * document made to fail the checks, open the window from the menu, read the drawn text and click
 * rows or their "Beheben" buttons. Rows refer to bones, slots and animations by index, so the list
 * must be checked again after an edit. The app compares problems_generation with generation for
 * this: equal numbers mean that the list belongs to the current document.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "editor/app/checks.h"
#include "editor/app/commands/structure.h"
#include "editor/ui/dialogs/dialogs.h"
#include "tests/editor_ui/dialogs_fixture.h"
#include "tests/editor_ui/inspector_harness.h"

namespace rw {
namespace {

using test::make_bone;
using test::make_slot;
using test::UiHarness;

// Doubles as the window's name when its text is read, its rows are clicked or its ImGui window is
// looked up.
constexpr const char* kTitle = "Probleme";

// One finding of every check but "no skin" (which needs a document without skins).
SkeletonData every_finding() {
    SkeletonData d;
    d.name = "problems";
    // The last bone has no children, and no slot below uses it; its final argument gives it length
    // 0. A length, a child or a slot would each end the finding.
    d.bones = {make_bone("root", std::nullopt), make_bone("upper", 0), make_bone("lower", 1),
               make_bone("stub", 0, 0, 0, 0, 0)};
    IkConstraintData ik;
    ik.name = "reversed";
    // Child before parent: bone 1 is the parent of bone 2, so the second bone is not a child of
    // the first.
    ik.bones = {2, 1};
    d.ik = {ik};
    // Three cases: no setup attachment although the skin offers "img", a name that no skin holds,
    // and a valid one.
    d.slots = {make_slot("bare", 1), make_slot("lost", 2, "gone"), make_slot("art", 1, "r")};
    d.skins = {Skin("default")};
    d.defaultSkin = 0;
    d.skins[0].set_attachment(0, "img", test::make_region("img"));
    d.skins[0].set_attachment(2, "r", test::make_region("r"));
    MeshAttachment bare = *test::make_mesh("m").get<MeshAttachment>();
    // With a region set, this mesh is not reported for a missing image, so it gives just the
    // finding about its triangles. The mesh "u" below keeps its triangles and is reported for its
    // image.
    bare.region = AtlasRegion{};
    bare.triangles.clear();
    d.skins[0].set_attachment(2, "m", Attachment{bare});
    MeshAttachment unbound = *test::make_mesh("u").get<MeshAttachment>();
    d.skins[0].set_attachment(2, "u", Attachment{unbound});
    d.sliders = {SliderData::make("sl", "nowhere")};
    // An animation without timelines and one whose only timeline has no keys are separate
    // findings.
    d.animations = {std::make_shared<const Animation>("empty", std::vector<Timeline>{}, 1.0f),
                    std::make_shared<const Animation>(
                        "holes", std::vector<Timeline>{Timeline{BoneTimeline(TimelineKind::Rotate, 0)}}, 1.0f)};
    EventData e;
    e.name = "boom";
    d.events = {e};
    return d;
}

// The document has to be in place before the menu opens the window, as opening runs the checks. An
// empty atlas makes images count as missing. The extra frames let the window draw its rows. A
// failed ASSERT in here leaves only this helper, so callers still check what they need.
void open_with(UiHarness& ui, SkeletonData d, bool atlas = true) {
    test::use_document(ui, std::move(d));
    if (atlas) ui.app->atlas = Atlas{};
    ASSERT_TRUE(test::open_menu_item(ui, "Bearbeiten", "Probleme anzeigen…"));
    ui.frame();
    ui.frame();
}

TEST(ProblemsWindow, ListsOneRowPerFindingWithFixButtons) {
    UiHarness ui;
    open_with(ui, every_finding());
    ASSERT_EQ(ui.app->dialog, DialogKind::Problems);
    const test::SeenText seen = ui.seen_in(kTitle);
    const char* messages[] = {"Bone 'stub' hat keine Länge, keine Kinder und keine Slots",
                              "Slot 'bare' hat kein Setup-Attachment (verfügbar: img)",
                              "Slot 'lost': Setup-Attachment 'gone' existiert in keinem Skin",
                              "Region 'r' (Slot 'art'): Bild 'r' fehlt im Atlas",
                              "Mesh 'u' (Slot 'art'): Bild 'u' fehlt im Atlas",
                              "Region 'img' (Slot 'bare'): Bild 'img' fehlt im Atlas",
                              "Mesh 'm' hat keine Triangles",
                              "Slider 'sl' zeigt auf fehlende Animation 'nowhere'",
                              "Animation 'empty' ist leer",
                              "Animation 'holes' enthält leere Timelines",
                              "Event 'boom' wird in keiner Animation benutzt",
                              "IK 'reversed': zweiter Bone ist kein Kind des ersten"};
    for (const char* m : messages) EXPECT_TRUE(seen.contains(m)) << m;
    EXPECT_TRUE(seen.contains("Neu prüfen"));
    EXPECT_TRUE(seen.contains("12 Einträge"));
    EXPECT_FALSE(seen.contains("Keine Probleme gefunden"));
    // Five findings have a fix.
    size_t buttons = 0;
    // The seen text is stored in stripped form, so the label is stripped the same way before the
    // search. Each hit moves the start by one character until none is left.
    for (size_t at = seen.text.find(test::SeenText::strip("Beheben")); at != std::u32string::npos;
         at = seen.text.find(test::SeenText::strip("Beheben"), at + 1))
        ++buttons;
    // The findings with a button are the slots "bare" and "lost", the slider, the animation
    // "holes" and the event.
    EXPECT_EQ(buttons, 5u);
    // A free window: movable, resizable, 560 wide at first.
    ImGuiWindow* w = ui.window(kTitle);
    EXPECT_FLOAT_EQ(w->Size.x, 560);
    EXPECT_FALSE(w->Flags & (ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize));

    SkeletonData none = every_finding();
    none.skins.clear();
    // The default skin is an index into the list just cleared, so it has to go too.
    none.defaultSkin.reset();
    UiHarness other;
    open_with(other, std::move(none), false);
    EXPECT_TRUE(other.seen_in(kTitle).contains("Kein Skin vorhanden"));
}

TEST(ProblemsWindow, ClicksSelectWhatTheRowNames) {
    UiHarness ui;
    open_with(ui, every_finding());
    EditorApp& app = *ui.app;
    ASSERT_TRUE(ui.click_text("Bone 'stub'", kTitle));
    EXPECT_EQ(app.selection.bones, (std::vector<size_t>{3}));
    ASSERT_TRUE(ui.click_text("Slot 'lost'", kTitle));
    EXPECT_EQ(app.selection.slot, std::optional<size_t>(1));
    // Bone 2 is "lower", to which the slot "lost" is attached.
    EXPECT_EQ(app.selection.bones, (std::vector<size_t>{2})) << "the slot's bone";
    // State that belongs to another animation: a time, a selected key and a pose override.
    // Choosing an animation from a row while stopped has to drop all three.
    app.time = 0.5f;
    app.selection.keys = {KeyRef{0, 0}};
    app.pose_overrides = {PoseOverride{1}};
    ASSERT_TRUE(ui.click_text("Animation 'holes'", kTitle));
    EXPECT_EQ(app.selected_animation, std::optional<size_t>(1));
    EXPECT_EQ(app.time, 0);
    EXPECT_TRUE(app.selection.keys.empty() && app.pose_overrides.empty());
    // While playing the time stays and the animation starts on track 0.
    app.playing = true;
    // A value other than 0 shows that the click leaves the time alone during playback.
    app.time = 0.25f;
    ASSERT_TRUE(ui.click_text("Animation 'empty'", kTitle));
    EXPECT_EQ(app.selected_animation, std::optional<size_t>(0));
    ASSERT_TRUE(app.anim_state.current(0));
    EXPECT_EQ(app.anim_state.current(0)->animation->name, "empty");
    EXPECT_EQ(app.time, 0.25f);
    // Choosing rows is not an edit: no undo step, and the document does not become modified.
    EXPECT_TRUE(app.undo_stack.empty());
    EXPECT_FALSE(app.modified);
}

TEST(ProblemsWindow, EachFixIsOneUndoStepAndTheListFollows) {
    // The start of the row to click and the count line expected afterwards; the list begins at 12.
    struct Case {
        const char* row;
        const char* count;
    };
    // Without its empty timelines 'holes' is an empty animation: another finding takes the row's place.
    for (const auto& [row, count] : {Case{"Slot 'bare' hat kein Setup-Attachment", "11 Einträge"},
                                     Case{"Slot 'lost': Setup-Attachment", "11 Einträge"},
                                     Case{"Slider 'sl' zeigt", "11 Einträge"},
                                     Case{"Animation 'holes' enthält", "12 Einträge"},
                                     Case{"Event 'boom' wird", "11 Einträge"}}) {
        SCOPED_TRACE(row);
        // A new editor for each case, so the single undo step at the end can come only from this
        // click.
        UiHarness ui;
        open_with(ui, every_finding());
        auto at = ui.seen_in(kTitle).find(row);
        ASSERT_TRUE(at);
        // The row's button is the first "Beheben" at the row's height.
        const test::SeenText seen = ui.seen_in(kTitle);
        std::optional<ImVec2> button;
        const std::u32string b = test::SeenText::strip("Beheben");
        // The text and the positions run in parallel, so the index of a match also gives its place
        // on screen. A button belongs to the row when their heights differ by less than 6 pixels.
        for (size_t i = seen.text.find(b); i != std::u32string::npos; i = seen.text.find(b, i + 1))
            if (std::abs(seen.where[i].y - at->y) < 6) button = seen.where[i];
        ASSERT_TRUE(button) << at->y;
        ui.click(*button);
        ui.frame();
        // The row must be gone by its text as well as by the count, since for "holes" the count
        // stays at 12.
        EXPECT_FALSE(ui.seen_in(kTitle).contains(row));
        EXPECT_TRUE(ui.seen_in(kTitle).contains(count));
        EXPECT_EQ(ui.app->undo_stack.size(), 1u);
        EXPECT_TRUE(ui.app->modified);
    }
}

TEST(ProblemsWindow, AnEditElsewhereChecksAgainBeforeARowIsUsed) {
    UiHarness ui;
    open_with(ui, every_finding());
    EditorApp& app = *ui.app;
    // Deleting the first slot moves "lost" to index 0: a stale row would fix or select the wrong slot.
    delete_slot(app, 0);
    // Gives the window time to notice the new generation and draw the new rows.
    ui.frame();
    ui.frame();
    // The finding goes away together with the slot it named.
    EXPECT_FALSE(ui.seen_in(kTitle).contains("Slot 'bare'"));
    ASSERT_TRUE(ui.click_text("Slot 'lost'", kTitle));
    EXPECT_EQ(app.selection.slot, std::optional<size_t>(0));
    EXPECT_EQ(app.problems_generation, app.generation);

    // An edit earlier in the same frame (the Edit menu runs before the window): the runtime waits for
    // its rebuild, so the rows of that frame are shown disabled and the check runs a frame later.
    app.selection.bones = {3};
    // The new slot goes to the selected bone 3, "stub", which ends that bone's finding.
    ASSERT_TRUE(test::open_menu_item(ui, "Bearbeiten", "Slot hinzufügen"));
    // The edit has raised the generation, but the list still carries the number of its last check.
    EXPECT_NE(app.problems_generation, app.generation);
    ui.frame();
    EXPECT_EQ(app.problems_generation, app.generation);
    EXPECT_FALSE(ui.seen_in(kTitle).contains("Bone 'stub'")) << "the new slot makes it useful";

    // A load replaces the document: the list is the new document's.
    app.load_file(test::demo_path("bird"));
    // Again two frames, this time for the list of the loaded document.
    ui.frame();
    ui.frame();
    EXPECT_FALSE(ui.seen_in(kTitle).contains("Slot 'lost'"));
    EXPECT_EQ(app.dialog, DialogKind::Problems) << "loading does not close it";
}

TEST(ProblemsWindow, AnInspectorEditRenewsTheList) {
    test::InspectorHarness h(every_finding());
    h.app->atlas = Atlas{};
    ASSERT_TRUE(test::open_menu_item(h, "Bearbeiten", "Probleme anzeigen…"));
    h.frame();
    ASSERT_TRUE(h.seen_in(kTitle).contains("Bone 'stub' hat keine Länge"));
    // Selects "stub", so the inspector shows the length field that is typed into next.
    h.app->selection.bones = {3};
    ASSERT_TRUE(h.type_number("bone", "Länge", "20"));
    EXPECT_EQ(h.app->document.bones[3].length, 20);
    h.frame();
    // An edit made in the inspector reaches the window by the same generation numbers as a menu
    // command.
    EXPECT_EQ(h.app->problems_generation, h.app->generation);
    EXPECT_FALSE(h.seen_in(kTitle).contains("Bone 'stub'"));
    EXPECT_TRUE(h.seen_in(kTitle).contains("Slot 'lost'")) << "the rest of the list stays";
}

TEST(ProblemsWindow, EmptyListRecheckAndClose) {
    UiHarness ui;
    // The default document without an atlas has no findings, so this is the empty state.
    open_with(ui, default_document(), false);
    const test::SeenText seen = ui.seen_in(kTitle);
    EXPECT_TRUE(seen.contains("0 Einträge"));
    EXPECT_TRUE(seen.contains("Keine Probleme gefunden ✔"));

    // "Neu prüfen" finds what changed since.
    EventData late;
    late.name = "late";
    // Written straight into the document, which leaves the generation as it was. Only the button
    // below can bring the change into the list.
    ui.app->document.events.push_back(late);
    ui.frame();
    EXPECT_FALSE(ui.seen_in(kTitle).contains("Event 'late'")) << "a change without the edit rule is not seen";
    ASSERT_TRUE(ui.click_text("Neu prüfen", kTitle));
    ui.frame();
    EXPECT_TRUE(ui.seen_in(kTitle).contains("Event 'late' wird in keiner Animation benutzt"));
    EXPECT_TRUE(ui.seen_in(kTitle).contains("1 Einträge"));

    // The close box ends it; the list stays.
    ImGuiWindow* w = ui.window(kTitle);
    // The close button is found by geometry, as it has no text to click: its centre lies half a
    // font size plus the frame padding left of the title bar's right edge. With a 13-pixel font
    // and a padding of 4 that is 10.5 pixels.
    const ImRect close = w->TitleBarRect();
    ui.click(ImVec2(close.Max.x - ImGui::GetFontSize() * 0.5f - ImGui::GetStyle().FramePadding.x, close.GetCenter().y));
    EXPECT_EQ(ui.app->dialog, DialogKind::None);
    // The one finding is the late event; closing changes the dialog state and not the stored
    // results.
    EXPECT_EQ(ui.app->problems.size(), 1u);
}

}  // namespace
}  // namespace rw
