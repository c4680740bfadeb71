/*
 * Checks that reading a skeleton document, writing it and reading it again loses nothing. The
 * parameterised test compares the two written texts byte for byte and then the two skeletons field
 * by field, with expect_same walking the lists and handing attachments, vertices, sequences and
 * colours to the smaller helpers. Two further tests pin concrete values from one current and one
 * legacy fixture, because a reader that drops a field both times would still agree with itself. A
 * fatal assertion inside a helper leaves only that helper, so its caller goes on with the next
 * item.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "format/json.h"
#include "json_fixtures.h"

using namespace rw;
using rw::test::fixture;
using rw::test::read_ok;

namespace {

// Channels are compared exactly, without a tolerance, since the second skeleton is read from text
// written out of the first. Each channel has its own non-fatal check, so one run reports all that
// differ.
void expect_color(const Color& a, const Color& b) {
    EXPECT_EQ(a.r, b.r);
    EXPECT_EQ(a.g, b.g);
    EXPECT_EQ(a.b, b.b);
    EXPECT_EQ(a.a, b.a);
}

void expect_vertices(const VertexData& a, const VertexData& b) {
    EXPECT_EQ(a.vertices, b.vertices);
    EXPECT_EQ(a.bones, b.bones);
    EXPECT_EQ(a.worldVerticesLength, b.worldVerticesLength);
}

// Once both sides are known to agree on having a value, testing a alone is enough to dereference b
// as well. The regions are compared by count only.
void expect_sequence(const std::optional<Sequence>& a, const std::optional<Sequence>& b) {
    ASSERT_EQ(a.has_value(), b.has_value());
    if (!a) return;
    EXPECT_EQ(a->regions.size(), b->regions.size());
    EXPECT_EQ(a->start, b->start);
    EXPECT_EQ(a->digits, b->digits);
    EXPECT_EQ(a->setupIndex, b->setupIndex);
}

// The kinds must agree before anything else, because the branch is picked from x alone and y is
// then fetched as the same type and dereferenced without a null check. A new attachment kind needs
// its own branch here; without one, only its kind and name would be compared.
void expect_attachment(const Attachment& x, const Attachment& y) {
    ASSERT_EQ(x.kind(), y.kind());
    EXPECT_EQ(x.name(), y.name());
    if (auto* a = x.get<RegionAttachment>()) {
        auto* b = y.get<RegionAttachment>();
        EXPECT_EQ(a->path, b->path);
        expect_color(a->color, b->color);
        EXPECT_EQ(a->offsets, b->offsets);
        EXPECT_EQ(a->uvs, b->uvs);
        // Tying the fields compares them as one tuple of references, without copying. Both lists
        // must name the same fields in the same order, so a field added to one has to be added at
        // the same place in the other.
        EXPECT_EQ(std::tie(a->x, a->y, a->scaleX, a->scaleY, a->rotation, a->width, a->height),
                  std::tie(b->x, b->y, b->scaleX, b->scaleY, b->rotation, b->width, b->height));
        expect_sequence(a->sequence, b->sequence);
    } else if (auto* a = x.get<MeshAttachment>()) {
        auto* b = y.get<MeshAttachment>();
        expect_vertices(*a, *b);
        EXPECT_EQ(a->path, b->path);
        EXPECT_EQ(a->regionUVs, b->regionUVs);
        EXPECT_EQ(a->triangles, b->triangles);
        EXPECT_EQ(a->edges, b->edges);
        EXPECT_EQ(a->uvs, b->uvs);
        expect_color(a->color, b->color);
        EXPECT_EQ(a->hull, b->hull);
        EXPECT_EQ(a->deformKey, b->deformKey);
        EXPECT_EQ(a->width, b->width);
        EXPECT_EQ(a->height, b->height);
        EXPECT_EQ(a->timelines, b->timelines);
        // The two meshes come from separately read skeletons, so their parent pointers cannot be
        // expected to match. The check is that both or neither have a parent, and then that the
        // parents' names agree.
        ASSERT_EQ(a->parent != nullptr, b->parent != nullptr);
        if (a->parent) {
            EXPECT_EQ(a->parent->name(), b->parent->name());
        }
        expect_sequence(a->sequence, b->sequence);
    } else if (auto* a = x.get<BoundingBoxAttachment>()) {
        expect_vertices(*a, *y.get<BoundingBoxAttachment>());
        expect_color(a->color, y.get<BoundingBoxAttachment>()->color);
    } else if (auto* a = x.get<ClippingAttachment>()) {
        auto* b = y.get<ClippingAttachment>();
        expect_vertices(*a, *b);
        EXPECT_EQ(a->end, b->end);
        EXPECT_EQ(a->inverse, b->inverse);
        EXPECT_EQ(a->convexHull, b->convexHull);
        expect_color(a->color, b->color);
    } else if (auto* a = x.get<PathAttachment>()) {
        auto* b = y.get<PathAttachment>();
        expect_vertices(*a, *b);
        EXPECT_EQ(a->lengths, b->lengths);
        EXPECT_EQ(a->closed, b->closed);
        EXPECT_EQ(a->constantSpeed, b->constantSpeed);
        expect_color(a->color, b->color);
    } else if (auto* a = x.get<PointAttachment>()) {
        auto* b = y.get<PointAttachment>();
        EXPECT_EQ(std::tie(a->x, a->y, a->rotation), std::tie(b->x, b->y, b->rotation));
        expect_color(a->color, b->color);
    }
}

// Every field a document carries, compared one by one.
void expect_same(const SkeletonData& a, const SkeletonData& b) {
    // Animations are not walked here; a difference in them shows up in the text comparison that
    // the test makes before calling this.
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(std::tie(a.x, a.y, a.width, a.height, a.fps, a.referenceScale),
              std::tie(b.x, b.y, b.width, b.height, b.fps, b.referenceScale));
    EXPECT_EQ(std::tie(a.images, a.audio, a.credits, a.creditsUrl),
              std::tie(b.images, b.audio, b.credits, b.creditsUrl));
    EXPECT_EQ(a.defaultSkin, b.defaultSkin);
    // Each list's size is asserted before its loop, because the loop runs over a's count and
    // indexes b with it. A mismatch returns from the whole function, so the lists further down are
    // then not compared in that run.
    ASSERT_EQ(a.bones.size(), b.bones.size());
    for (size_t i = 0; i < a.bones.size(); ++i) {
        const BoneData &p = a.bones[i], &q = b.bones[i];
        // The trace lives for one pass of the loop and adds the bone's name to any failure inside
        // it, including those raised in expect_color. Otherwise a failing colour channel would not
        // tell which bone it belongs to.
        SCOPED_TRACE("bone " + p.name);
        EXPECT_EQ(std::tie(p.name, p.parent, p.length, p.x, p.y, p.rotation, p.scaleX, p.scaleY, p.shearX, p.shearY,
                           p.skinRequired, p.inherit),
                  std::tie(q.name, q.parent, q.length, q.x, q.y, q.rotation, q.scaleX, q.scaleY, q.shearX, q.shearY,
                           q.skinRequired, q.inherit));
        expect_color(p.color, q.color);
    }
    ASSERT_EQ(a.slots.size(), b.slots.size());
    for (size_t i = 0; i < a.slots.size(); ++i) {
        const SlotData &p = a.slots[i], &q = b.slots[i];
        SCOPED_TRACE("slot " + p.name);
        EXPECT_EQ(std::tie(p.name, p.attachment, p.folder, p.bone, p.blend),
                  std::tie(q.name, q.attachment, q.folder, q.bone, q.blend));
        expect_color(p.color, q.color);
        // The dark colour is optional. Agreement on its presence must be fatal, since the next
        // line dereferences both sides after testing only p.
        ASSERT_EQ(p.dark.has_value(), q.dark.has_value());
        if (p.dark) expect_color(*p.dark, *q.dark);
    }
    ASSERT_EQ(a.ik.size(), b.ik.size());
    for (size_t i = 0; i < a.ik.size(); ++i) {
        const auto &p = a.ik[i], &q = b.ik[i];
        EXPECT_EQ(std::tie(p.name, p.bones, p.target, p.order, p.bendDirection, p.mix, p.softness, p.skinRequired,
                           p.compress, p.stretch, p.uniform, p.volumetric),
                  std::tie(q.name, q.bones, q.target, q.order, q.bendDirection, q.mix, q.softness, q.skinRequired,
                           q.compress, q.stretch, q.uniform, q.volumetric));
    }
    ASSERT_EQ(a.transform.size(), b.transform.size());
    for (size_t i = 0; i < a.transform.size(); ++i) {
        const auto &p = a.transform[i], &q = b.transform[i];
        EXPECT_EQ(std::tie(p.name, p.bones, p.target, p.order, p.mixRotate, p.mixX, p.mixY, p.mixScaleX, p.mixScaleY,
                           p.mixShearY, p.rotation, p.x, p.y, p.scaleX, p.scaleY, p.shearY, p.skinRequired,
                           p.relative, p.local, p.sourceLocal),
                  std::tie(q.name, q.bones, q.target, q.order, q.mixRotate, q.mixX, q.mixY, q.mixScaleX, q.mixScaleY,
                           q.mixShearY, q.rotation, q.x, q.y, q.scaleX, q.scaleY, q.shearY, q.skinRequired,
                           q.relative, q.local, q.sourceLocal));
        // Mappings are a nested list and cannot go into the tie above as they are, so they get
        // their own size check and are compared pairwise, in order.
        ASSERT_EQ(p.mappings.size(), q.mappings.size());
        for (size_t m = 0; m < p.mappings.size(); ++m) {
            const auto &u = p.mappings[m], &v = q.mappings[m];
            EXPECT_EQ(std::tie(u.fromMin, u.fromMax, u.toMin, u.toMax, u.from, u.to, u.clamp),
                      std::tie(v.fromMin, v.fromMax, v.toMin, v.toMax, v.from, v.to, v.clamp));
        }
    }
    ASSERT_EQ(a.physics.size(), b.physics.size());
    for (size_t i = 0; i < a.physics.size(); ++i) {
        const auto &p = a.physics[i], &q = b.physics[i];
        EXPECT_EQ(std::tie(p.name, p.bone, p.order, p.x, p.y, p.rotate, p.scaleX, p.shearX, p.limit, p.step,
                           p.inertia, p.strength, p.damping, p.massInverse, p.wind, p.gravity, p.mix, p.skinRequired),
                  std::tie(q.name, q.bone, q.order, q.x, q.y, q.rotate, q.scaleX, q.shearX, q.limit, q.step,
                           q.inertia, q.strength, q.damping, q.massInverse, q.wind, q.gravity, q.mix, q.skinRequired));
        EXPECT_EQ(std::tie(p.inertiaGlobal, p.strengthGlobal, p.dampingGlobal, p.massGlobal, p.windGlobal,
                           p.gravityGlobal, p.mixGlobal),
                  std::tie(q.inertiaGlobal, q.strengthGlobal, q.dampingGlobal, q.massGlobal, q.windGlobal,
                           q.gravityGlobal, q.mixGlobal));
    }
    ASSERT_EQ(a.path.size(), b.path.size());
    for (size_t i = 0; i < a.path.size(); ++i) {
        const auto &p = a.path[i], &q = b.path[i];
        EXPECT_EQ(std::tie(p.name, p.bones, p.target, p.order, p.rotation, p.position, p.spacing, p.mixRotate, p.mixX,
                           p.mixY, p.skinRequired, p.positionMode, p.rotateMode, p.spacingMode),
                  std::tie(q.name, q.bones, q.target, q.order, q.rotation, q.position, q.spacing, q.mixRotate, q.mixX,
                           q.mixY, q.skinRequired, q.positionMode, q.rotateMode, q.spacingMode));
    }
    ASSERT_EQ(a.skins.size(), b.skins.size());
    for (size_t i = 0; i < a.skins.size(); ++i) {
        const Skin &p = a.skins[i], &q = b.skins[i];
        SCOPED_TRACE("skin " + p.name);
        EXPECT_EQ(p.name, q.name);
        EXPECT_EQ(p.bones, q.bones);
        EXPECT_EQ(p.constraints, q.constraints);
        // Entries are paired by position in the two sorted lists, so the comparison does not rest
        // on the order in which a skin happens to store them. A differing key is reported but does
        // not stop the loop, so after one missing entry the following pairs may be shifted and
        // fail too.
        const auto pe = p.sorted_entries(), qe = q.sorted_entries();
        ASSERT_EQ(pe.size(), qe.size());
        for (size_t e = 0; e < pe.size(); ++e) {
            SCOPED_TRACE("entry " + pe[e].first.name);
            EXPECT_EQ(pe[e].first, qe[e].first);
            expect_attachment(*pe[e].second, *qe[e].second);
        }
    }
    // Events are paired by index like the lists above, so the same events in another order count
    // as a difference.
    ASSERT_EQ(a.events.size(), b.events.size());
    for (size_t i = 0; i < a.events.size(); ++i) {
        const auto &p = a.events[i], &q = b.events[i];
        EXPECT_EQ(std::tie(p.name, p.string, p.audio, p.int_, p.float_, p.volume, p.balance),
                  std::tie(q.name, q.string, q.audio, q.int_, q.float_, q.volume, q.balance));
    }
    ASSERT_EQ(a.sliders.size(), b.sliders.size());
    for (size_t i = 0; i < a.sliders.size(); ++i) {
        const auto &p = a.sliders[i], &q = b.sliders[i];
        EXPECT_EQ(std::tie(p.bone, p.name, p.animation, p.min, p.max, p.default_, p.offset, p.scale, p.mix,
                           p.additive, p.loop, p.property),
                  std::tie(q.bone, q.name, q.animation, q.min, q.max, q.default_, q.offset, q.scale, q.mix,
                           q.additive, q.loop, q.property));
    }
}

// The parameter is the file name of a fixture, which the test body passes to fixture().
class RoundTrip : public testing::TestWithParam<const char*> {};

// The fixture's own text is never compared with the output, since its layout, or its legacy form,
// need not be what the writer prints. The chain is fixture to first, first to text1, text1 to
// second, second to text2. Equal texts show that writing has settled after one pass, and
// expect_same then shows that the data agree too. The text check is non-fatal, so when it fails
// the field comparison still runs and can name the field that changed.
TEST_P(RoundTrip, SecondWriteIsByteIdenticalAndDataAgree) {
    const SkeletonData first = read_ok(fixture(GetParam()));
    const std::string text1 = to_json_text(first);
    const SkeletonData second = read_ok(text1);
    const std::string text2 = to_json_text(second);
    EXPECT_EQ(text1, text2);
    expect_same(first, second);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RoundTrip, testing::Values("rich.json", "legacy_3x.json", "animations.json",
                                                          "legacy_38_animations.json"));

// Turns the skin and slot names into indices before looking up the key. Null means that the skin,
// the slot or the attachment was not found. The pointer does not own the attachment, so d must
// outlive its use.
const Attachment* entry(const SkeletonData& d, const char* skin, const char* slot, const char* key) {
    auto s = d.find_skin(skin);
    auto i = d.find_slot(slot);
    if (!s || !i) return nullptr;
    return d.skins[*s].get_attachment(*i, key).get();
}

TEST(RoundTrip, RichDocumentKeepsWhatItHolds) {
    const SkeletonData d = read_ok(fixture("rich.json"));
    // Fatal because d.skins[1] is read further down.
    ASSERT_EQ(d.skins.size(), 2u);
    EXPECT_EQ(d.version, "4.1.17");
    // LEGACY_JSON is expected to be false after this document and true after the one in
    // LegacyDocument, so it is not a constant. Check it before another document is read.
    EXPECT_FALSE(LEGACY_JSON);
    // Linked meshes across skins and slots, and chains defined in any order, take the root's geometry.
    for (auto [skin, slot, key, parentName] :
         {std::tuple{"default", "arm", "sleeve", "base-mesh"}, std::tuple{"default", "arm", "chained", "sleeve"},
          std::tuple{"default", "cape", "cape", "cloth"}, std::tuple{"armor", "arm", "late", "early"},
          std::tuple{"armor", "arm", "early", "cloth"}, std::tuple{"armor", "cape", "cloak", "cloth"}}) {
        SCOPED_TRACE(key);
        const Attachment* a = entry(d, skin, slot, key);
        ASSERT_NE(a, nullptr);
        const auto* mesh = a->get<MeshAttachment>();
        ASSERT_NE(mesh, nullptr);
        ASSERT_NE(mesh->parent, nullptr);
        // The parent is the direct one, not the root of the chain: "late" links to "early", which
        // itself links to "cloth". The name compared is the attachment's own, not the key it is
        // stored under.
        EXPECT_EQ(mesh->parent->name(), parentName);
        EXPECT_FALSE(mesh->triangles.empty());
        // Both lengths count two floats per vertex, so a mesh of four vertices has 8 in each. A
        // linked mesh that took only part of its parent's geometry would break this.
        EXPECT_EQ(mesh->worldVerticesLength, mesh->regionUVs.size());
    }
    // The loop above has already asserted that "sleeve" and "chained" exist and are meshes, and a
    // failed assertion there ends the test, so the unchecked dereferences here and below hold.
    const auto* sleeve = entry(d, "default", "arm", "sleeve")->get<MeshAttachment>();
    EXPECT_EQ(sleeve->width, 20);
    // "sleeve" has a key hashed from its own entry although it links to "base-mesh", while
    // "chained" must carry the same key as its parent "sleeve". Together the two checks cover both
    // ways a linked mesh can get its key.
    EXPECT_EQ(sleeve->deformKey, name_hash("default/1/sleeve"));
    EXPECT_EQ(entry(d, "default", "arm", "chained")->get<MeshAttachment>()->deformKey, sleeve->deformKey);
    EXPECT_EQ(entry(d, "default", "socket", "ghost"), nullptr);
    const Skin& armor = d.skins[1];
    // Vectors compare element by element, so the order of the kinds, Ik, Transform, Path, Physics,
    // is part of the expectation.
    EXPECT_EQ(armor.constraints, (std::vector<ConstraintRef>{{ConstraintKind::Ik, 0}, {ConstraintKind::Transform, 0},
                                                              {ConstraintKind::Path, 0}, {ConstraintKind::Physics, 0}}));

    // The written links name the parent's key and, where the reader would not look, its skin and slot.
    const std::string text = to_json_text(d);
    // The searched strings include line breaks and indentation, so a change to the printer's
    // layout fails here even when the data are right. The whole text is printed on failure to make
    // that visible.
    EXPECT_NE(text.find("\"physics\": [\n        \"sway\"\n      ]"), std::string::npos) << text;
    EXPECT_NE(text.find("\"parent\": \"base\",\n            \"slot\": \"body\""), std::string::npos);
    EXPECT_NE(text.find("\"skin\": \"armor\""), std::string::npos);
}

TEST(RoundTrip, LegacyDocument) {
    const SkeletonData d = read_ok(fixture("legacy_3x.json"));
    EXPECT_TRUE(LEGACY_JSON);
    // Fatal because both skins are indexed below.
    ASSERT_EQ(d.skins.size(), 2u);
    EXPECT_EQ(d.skins[0].name, "default");
    EXPECT_EQ(d.skins[1].name, "zeta");
    EXPECT_EQ(d.defaultSkin, 0u);
    // The three mixes have different values, so a reader that copied one mix into the others would
    // fail. Exact comparison works because 0.5, 0 and 1 are all representable as floats.
    EXPECT_EQ(d.transform[0].mixRotate, 0.5f);
    EXPECT_EQ(d.transform[0].mixX, 0);
    EXPECT_EQ(d.transform[0].mixScaleY, 1);
    const auto* head = entry(d, "zeta", "head", "head")->get<MeshAttachment>();
    ASSERT_NE(head->parent, nullptr);
    EXPECT_FALSE(head->timelines);
    EXPECT_EQ(head->bones, (std::vector<uint32_t>{1, 0, 1, 1, 1, 1}));
    EXPECT_EQ(d.events[0].name, "a");
}

}  // namespace
