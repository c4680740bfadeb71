// Reattaching and duplicating slots whose meshes are linked across slots: nothing outside the slot
// moves, in any skin or animation, in memory or after the file is read again, and one undo restores
// the start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/app/commands/structure.h"
#include "editor/app/state.h"
#include "tests/editor_app/commands_fixture.h"
#include "tests/editor_app/shown_fixture.h"

namespace rw {
namespace {

using test::deform_of;
using test::make_bone;
using test::make_linked;
using test::make_mesh;
using test::make_slot;

Attachment mesh_keyed(const std::string& name, const std::string& readerKey, float shift = 0) {
    Attachment a = make_mesh(name);
    auto* m = a.get<MeshAttachment>();
    for (float& v : m->vertices) v += shift;
    // The key the file reader gives it, so the document reads back as it is.
    m->deformKey = name_hash(readerKey);
    return a;
}

// Bones root, D, E, L. Slots: um (on D) holds u, uu (linked to u) and ul (linked to f of slot far);
// lk (on L) holds lnk, linked to u; lk2 holds lnk2, linked to lnk; far holds f. Skin B has its own u
// and its own lnk linked to it. Deform keys on lnk in both skins and on u.
SkeletonData linked_across_slots() {
    SkeletonData d;
    d.name = "linked";
    d.bones = {make_bone("root", std::nullopt), make_bone("D", 0, 20, 10, 30), make_bone("E", 0, -15, 40, -60),
               make_bone("L", 0, 5, -20, 10)};
    d.bones[2].scaleX = 1.5f;
    d.slots = {make_slot("um", 1, "u"), make_slot("lk", 3, "lnk"), make_slot("lk2", 3, "lnk2"),
               make_slot("far", 3, "f")};
    Skin base("default");
    base.set_attachment(0, "u", mesh_keyed("u", "default/0/u"));
    base.set_attachment(3, "f", mesh_keyed("f", "default/3/f", 3));
    base.set_attachment(0, "uu", make_linked("uu", base.get_attachment(0, "u")));
    base.set_attachment(0, "ul", make_linked("ul", base.get_attachment(3, "f")));
    base.set_attachment(1, "lnk", make_linked("lnk", base.get_attachment(0, "u")));
    base.set_attachment(2, "lnk2", make_linked("lnk2", base.get_attachment(1, "lnk")));
    Skin b("B");
    b.set_attachment(0, "u", mesh_keyed("u", "B/0/u", -4));
    b.set_attachment(1, "lnk", make_linked("lnk", b.get_attachment(0, "u")));
    std::vector<Timeline> bend;
    bend.push_back(deform_of(1, base.get_attachment(1, "lnk"), 2));
    bend.push_back(deform_of(1, b.get_attachment(1, "lnk"), -3));
    bend.push_back(deform_of(0, base.get_attachment(0, "u"), 1.5f));
    d.skins = {std::move(base), std::move(b)};
    d.defaultSkin = 0;
    d.animations.push_back(std::make_shared<const Animation>("bend", std::move(bend), 1.0f));
    return d;
}

std::vector<test::ShownItem> without_slot(const std::vector<test::ShownItem>& items, const std::string& slot) {
    std::vector<test::ShownItem> out;
    for (const auto& item : items)
        if (item.label.find(" " + slot + "/") == std::string::npos) out.push_back(item);
    return out;
}

const test::ShownItem* item(const std::vector<test::ShownItem>& items, const std::string& prefix) {
    for (const auto& i : items)
        if (i.label.rfind(prefix, 0) == 0) return &i;
    return nullptr;
}

TEST(ReattachSlotCommand, LinkedMeshesOfOtherSlotsStayInPlace) {
    const std::vector<float> times = {0, 0.25f, 0.5f, 1};
    const SkeletonData start = linked_across_slots();
    ASSERT_EQ(test::validate_indices(start), "");
    test::expect_reopens_as_shown(start, times);
    const auto before = test::shown(start, times);
    const std::string startText = to_json_text(start);

    EditorApp app;
    app.document = start;
    app.rebuild_runtime();
    reattach_slot(app, 0, 2);
    EXPECT_EQ(app.status,
              "„um“ hängt jetzt an Bone „E“ – Achtung: vorhandene Deform-Keys dieses Slots bitte prüfen"
              " – als eigene Meshes an ihrer Stelle behalten (nicht mehr verlinkt): „lnk“ in „lk“"
              " – Linked Meshes nicht an ihrer Stelle (Vertices vom Parent): „ul“");
    const SkeletonData& d = app.document;
    EXPECT_EQ(test::validate_indices(d), "");

    const auto after = test::shown(d, times);
    EXPECT_EQ(test::shown_difference(without_slot(before, "um"), without_slot(after, "um")), "")
        << "no other slot moves, in any skin or animation";
    for (const char* kept : {"default setup 0.000000 um/u ", "default setup 0.000000 um/uu ", "B setup 0.000000 um/u "}) {
        SCOPED_TRACE(kept);
        const auto *was = item(before, kept), *now = item(after, kept);
        ASSERT_TRUE(was && now);
        EXPECT_EQ(test::shown_difference({*was}, {*now}), "") << "the slot's own meshes keep their place";
    }
    const auto *ulWas = item(before, "default setup 0.000000 um/ul "), *ulNow = item(after, "default setup 0.000000 um/ul ");
    ASSERT_TRUE(ulWas && ulNow);
    EXPECT_NE(test::shown_difference({*ulWas}, {*ulNow}), "") << "the status names what moved";

    // lnk holds its own vertices in both skins; lnk2 still links, now to lnk's own mesh; uu follows u.
    for (size_t skin : {0u, 1u}) {
        const auto lnk = d.skins[skin].get_attachment(1, "lnk");
        ASSERT_TRUE(lnk);
        EXPECT_FALSE(lnk->get<MeshAttachment>()->parent);
        for (const Timeline& t : d.animations[0]->timelines) {
            const auto* deform = t.get<DeformTimeline>();
            if (deform && deform->slot == 1 && Attachment::deform_key(*deform->attachment) == Attachment::deform_key(*lnk)) {
                EXPECT_EQ(deform->attachment, lnk) << "its keys follow it";
            }
        }
    }
    EXPECT_EQ(d.skins[0].get_attachment(2, "lnk2")->get<MeshAttachment>()->parent, d.skins[0].get_attachment(1, "lnk"));
    EXPECT_EQ(d.skins[0].get_attachment(0, "uu")->get<MeshAttachment>()->parent, d.skins[0].get_attachment(0, "u"));

    test::expect_reopens_as_shown(d, times);

    app.undo();
    EXPECT_EQ(to_json_text(app.document), startText);
    EXPECT_EQ(test::shown_difference(before, test::shown(app.document, times), 0), "");
}

TEST(DuplicateSlotCommand, TheCopyLinksToItsOwnMeshes) {
    const std::vector<float> times = {0, 0.5f, 1};
    EditorApp app;
    app.document = linked_across_slots();
    app.rebuild_runtime();
    const auto before = test::shown(app.document, times);
    duplicate_slot(app, 0);  // "um 2" at 1
    const Skin& base = app.document.skins[0];
    const auto link_of = [&](size_t slot, const char* name) { return base.get_attachment(slot, name)->get<MeshAttachment>()->parent; };
    EXPECT_EQ(link_of(1, "uu"), base.get_attachment(1, "u")) << "the copy's linked mesh links to the copy's mesh";
    EXPECT_EQ(link_of(0, "uu"), base.get_attachment(0, "u"));
    EXPECT_EQ(link_of(1, "ul"), base.get_attachment(4, "f")) << "a parent in another slot stays";
    EXPECT_EQ(link_of(2, "lnk"), base.get_attachment(0, "u"));
    EXPECT_EQ(test::validate_indices(app.document), "");
    test::expect_reopens_as_shown(app.document, times);

    // Moving the copy moves nothing of the source or of the slots that link to it.
    reattach_slot(app, 1, 2);
    EXPECT_EQ(app.status, "„um 2“ hängt jetzt an Bone „E“ – Linked Meshes nicht an ihrer Stelle (Vertices vom Parent): „ul“");
    EXPECT_EQ(test::shown_difference(before, without_slot(test::shown(app.document, times), "um 2")), "");
    test::expect_reopens_as_shown(app.document, times);
}

}  // namespace
}  // namespace rw
