/*
 * Builds a binary skeleton by hand, one function per section, and states beside it the JSON
 * document that those bytes read to. Each section comes back as an SkelWriter, and
 * full_skel_fixture joins them with the header and string table in a SkelFile. The sections refer
 * to one another by position: bones, slots, constraints and events count from 0, strings from 1.
 * Reordering one section therefore changes what others mean, and the expected JSON with them. The
 * comparison walks two documents together and reports the first difference with its path.
 */
#include "tests/format/skel_fixture.h"

#include "tests/format/skel_encoder.h"

namespace rw::test {

namespace {

// String table entries, referenced from 1.
enum Str : int32_t {
    // The values must follow the order of f.strings in full_skel_fixture: CLIP is 7 and "clip" is
    // the seventh string. A reference of 0 means no string, as for the attachment of s-body.
    HEAD = 1,
    IMG_HEAD,
    MESH,
    BOX,
    CURVE,
    TIP,
    CLIP,
    LINK,
    HEAD2,
    ALT,
    HIT,
    STEP,
    DEFAULT
};

// A parent is the index of an earlier bone: hip writes 0 for root and arm writes 1 for hip. Root
// comes first and has no parent field at all. Inherit values 0, 1 and 4 read as normal,
// onlyTranslation and noScaleOrReflection.
SkelWriter bones() {
    SkelWriter w;
    w.varint(3);
    // name, [parent], rotation, x, y, scaleX, scaleY, shearX, shearY, length, inherit, skin, colour
    w.string("root").floats({10.5f, 1.25f, -2.5f, 1.5f, 0.75f, 3, -4, 20}).varint(0).boolean(false).color(0x9a9a9aff);
    w.string("hip").varint(0).floats({90, 5, 6, 1, 1, 0, 0, 12.5f}).varint(1).boolean(true).color(0xff000080);
    w.string("arm").varint(1).floats({-45, 0.5f, 0, 1, 1, 0, 0, 8}).varint(4).boolean(false).color(0x00ff00ff);
    return w;
}

// A dark colour of -1 means none, which leaves "dark" out of s-head and s-extra. Blend 0 to 3
// reads as normal, additive, multiply and screen.
SkelWriter slots() {
    SkelWriter w;
    w.varint(4);
    // name, bone, colour, dark, setup attachment, blend
    w.string("s-head").varint(2).color(0xff8000ff).int32(-1).ref(HEAD).varint(0);
    w.string("s-body").varint(1).color(0x11223344).int32(0x00336699).ref(0).varint(1);
    // The top byte of a dark colour is dropped, so 0xff102030 reads as "102030". It differs from
    // -1 and so still counts as a colour.
    w.string("s-clip").varint(0).color(0xffffffff).bits(0xff102030).ref(CLIP).varint(3);
    w.string("s-extra").varint(0).color(0x00000000).int32(-1).ref(0).varint(2);
    return w;
}

SkelWriter ik() {
    SkelWriter w;
    w.varint(1);
    w.string("ik1").varint(2).boolean(false).varint(2).varint(1).varint(2).varint(0);
    w.floats({0.5f, 2.5f}).byte(1).boolean(true).boolean(false).boolean(true);
    return w;
}

SkelWriter transform() {
    SkelWriter w;
    w.varint(1);
    w.string("tc1").varint(1).boolean(true).varint(1).varint(2).varint(1).boolean(true).boolean(false);
    w.floats({15, 3, 4, 0.5f, 0.25f, 1, 1, 0.5f, 0.25f, 0.125f});
    return w;
}

SkelWriter path() {
    SkelWriter w;
    w.varint(1);
    // The target of a path constraint is a slot, not a bone: the last 1 is s-body.
    w.string("pc1").varint(0).boolean(false).varint(1).varint(0).varint(1);
    w.varint(1).varint(1).varint(2).floats({45, 0.5f, 10, 0.75f, 0.25f});
    return w;
}

SkelWriter skins() {
    SkelWriter w;
    w.varint(3);  // default skin: three slots
    w.varint(0).varint(2);
    // An entry starts with its key, its name and its type byte. Name 0 lets the key serve as the
    // name, so the JSON carries no "name" here.
    w.ref(HEAD).ref(0).byte(0).ref(IMG_HEAD).floats({30, 1, 2, 1, 2, 64, 32}).color(0xffffffff);
    w.ref(MESH).ref(MESH).byte(2).ref(0).color(0xffffffff).varint(3);
    // The uvs and the vertices have no count of their own; the vertex count 3 before them fixes
    // both at 6 floats. The byte 0 marks plain vertices, and the last 3 is the hull.
    w.floats({0, 0, 1, 0, 0, 1}).shorts({0, 1, 2}).byte(0).floats({0, 0, 10, 0, 0, 10}).varint(3);
    w.shorts({0, 1, 1, 2, 2, 0}).floats({64, 32});

    w.varint(1).varint(3);
    w.ref(BOX).ref(0).byte(1).varint(2).byte(1);
    // A weighted vertex is a bone count, then index, x, y and weight per bone. This one hangs on
    // bone 0 alone, the next on bones 1 and 2 with 0.5 each, which makes 5 + 9 = 14 numbers in the
    // JSON array.
    w.varint(1).varint(0).floats({1, 2, 1});
    w.varint(2).varint(1).floats({3, 4, 0.5f}).varint(2).floats({5, 6, 0.5f});
    w.color(0x00ff00ff);
    w.ref(CURVE).ref(0).byte(4).byte(1).boolean(true).varint(3).byte(0).floats({1, 2, 3, 4, 5, 6});
    // A path has one length per three vertices, with no count written, so 3 vertices give the
    // single 100.
    w.f32(100).color(0xff00ffff);
    w.ref(TIP).ref(0).byte(5).floats({90, 3, 4}).color(0x0000ffff);

    w.varint(2).varint(1);
    w.ref(CLIP).ref(0).byte(6).varint(3).varint(3).byte(0).floats({0, 0, 1, 0, 0, 1}).color(0xff0000ff);

    w.varint(1);  // one named skin
    // Four pairs of count and index: bone 1, then ik, transform and path constraint 0. The default
    // skin has neither a name nor these lists.
    w.ref(ALT).varint(1).varint(1).varint(1).varint(0).varint(1).varint(0).varint(1).varint(0);
    w.varint(1).varint(0).varint(1);
    // A linked mesh writes no uvs or vertices; it finds its source by the skin "default" and the
    // key "mesh". Its name differs from its key, so the JSON entry does get a "name".
    w.ref(LINK).ref(HEAD2).byte(3).ref(IMG_HEAD).color(0xffffffff).ref(DEFAULT).ref(MESH).boolean(true);
    w.floats({64, 32});
    return w;
}

SkelWriter events() {
    SkelWriter w;
    w.varint(2);
    w.ref(HIT).varint(-2, false).f32(0.5f).string("bang").string("hit.wav").floats({0.75f, -0.5f});
    // Without an audio path no volume and balance may follow, or everything after them would be
    // read from the wrong place.
    w.ref(STEP).varint(7, false).f32(0).string(std::nullopt).string(std::nullopt);
    return w;
}

// The groups carry no tag and are told apart by their order alone, so a group can be neither
// swapped nor left out.
SkelWriter walk() {
    SkelWriter w;
    // slots
    w.varint(2);
    w.varint(0).varint(2);
    // Attachment keys take no curve. The 0 at time 1 clears the slot and reads as a null name.
    w.byte(0).varint(2).f32(0).ref(HEAD).f32(1).ref(0);
    // In timelines that interpolate, a curve follows every frame but the last: 0 is linear, 1
    // stepped, 2 a bezier with four floats. Two frames have one curve, a single frame has none.
    w.byte(1).varint(2).f32(0).color(0xff0000ff).byte(1).f32(1).color(0x00ff00ff);
    w.varint(1).varint(1);
    w.byte(2).varint(2).f32(0).color(0xffffffff).bits(0xff102030).byte(2).floats({0.25f, 0, 0.75f, 1});
    w.f32(0.5f).color(0x000000ff).bits(0);
    // bones
    w.varint(1).varint(2).varint(4);
    w.byte(0).varint(2).floats({0, 0}).byte(0).floats({1, 90});
    w.byte(1).varint(1).floats({0, 1, 2});
    w.byte(2).varint(2).floats({0, 1, 1}).byte(1).floats({1, 2, 2});
    w.byte(3).varint(1).floats({0.5f, 10, 0});
    // ik
    w.varint(1).varint(0).varint(2);
    // 0xff is -1 as a signed byte, hence "bendPositive": false.
    w.floats({0, 1, 0}).byte(0xff).boolean(true).boolean(false).byte(0);
    w.floats({1, 0.5f, 3}).byte(1).boolean(false).boolean(true);
    // transform
    w.varint(1).varint(0).varint(1).floats({0, 1, 0.5f, 0.25f, 0.125f});
    // path
    w.varint(1).varint(0).varint(3);
    w.byte(0).varint(1).floats({0, 0.5f});
    w.byte(1).varint(1).floats({0, 10});
    w.byte(2).varint(2).floats({0, 1, 0.5f}).byte(1).floats({1, 0, 0});
    // deform
    w.varint(1).varint(0).varint(1).varint(0).varint(1).ref(MESH).varint(2);
    // Only the changed floats are stored: two of them from offset 2, the x and y of the second
    // vertex.
    w.f32(0).varint(2).varint(2).floats({1.5f, -1.5f}).byte(2).floats({0.5f, 0.25f, 0.75f, 0.5f});
    // A count of 0 means the undeformed mesh, and no offset follows it.
    w.f32(1).varint(0);
    // draw order
    w.varint(2);
    // Slot 0 moves by 2 and slot 3 by -3. The -3 is a plain varint, not the signed form that the
    // event integers take by passing false.
    w.f32(0).varint(2).varint(0).varint(2).varint(3).varint(-3);
    w.f32(1).varint(0);
    // events
    w.varint(2);
    // The key ends in volume and balance because "hit" has an audio path; the key of "step" below
    // has neither.
    w.f32(0).varint(0).varint(-5, false).f32(0.25f).boolean(true).string("boom").floats({1, 0});
    w.f32(0.5f).varint(1).varint(3, false).f32(0).boolean(false);
    return w;
}

// Kinds are compared first, because the JSON library's own equality takes 1 and 1.0 as equal.
// After that both sides can be walked as the same sort of value.
testing::AssertionResult compare(const JsonValue& a, const JsonValue& e, const std::string& path) {
    if (a.type() != e.type())
        return testing::AssertionFailure() << path << ": " << a.dump() << " is not of the kind of " << e.dump();
    if (a.is_object()) {
        // This pass finds keys that the actual document lacks; the next finds extra ones before
        // e.at looks them up. Key order plays no part.
        for (auto it = e.begin(); it != e.end(); ++it)
            if (!a.contains(it.key())) return testing::AssertionFailure() << path << ": missing \"" << it.key() << "\"";
        for (auto it = a.begin(); it != a.end(); ++it) {
            if (!e.contains(it.key())) return testing::AssertionFailure() << path << ": extra \"" << it.key() << "\"";
            auto r = compare(it.value(), e.at(it.key()), path + "/" + it.key());
            if (!r) return r;
        }
        return testing::AssertionSuccess();
    }
    if (a.is_array()) {
        if (a.size() != e.size())
            return testing::AssertionFailure() << path << ": " << a.size() << " elements, expected " << e.size();
        for (size_t i = 0; i < a.size(); ++i) {
            auto r = compare(a[i], e[i], path + "/" + std::to_string(i));
            if (!r) return r;
        }
        return testing::AssertionSuccess();
    }
    // Leaves must match exactly, so fixture floats need to be exact in binary, such as 0.125. A
    // 32-bit 0.1 widened to double would not equal the 0.1 parsed from text.
    if (a != e) return testing::AssertionFailure() << path << ": " << a.dump() << ", expected " << e.dump();
    return testing::AssertionSuccess();
}

}  // namespace

std::vector<uint8_t> full_skel_fixture() {
    SkelFile f;
    f.hash = "abc";
    f.version = "3.8.99";
    f.x = -1.5f;
    f.y = 2.5f;
    f.width = 100;
    f.height = 200;
    // The section functions write bone colours, mesh edges and the like whatever this flag says,
    // so it has to stay true for a reader to expect them.
    f.nonessential = true;
    f.fps = 24;
    f.images = "./img/";
    f.strings = {"head", "img/head", "mesh", "box", "curve", "tip", "clip",
                 "link", "head2", "alt", "hit", "step", "default"};
    f.bones = bones();
    f.slots = slots();
    f.ik = ik();
    f.transform = transform();
    f.path = path();
    f.skins = skins();
    f.events = events();
    SkelWriter animations;
    animations.varint(2).string("walk").append(walk()).string("idle").append(empty_animation_body());
    f.animations = animations;
    return f.build();
}

// A number with .0 is a float and one without is an integer, and same_document tells them apart:
// "x": 5 in place of 5.0 would fail. Indices appear as names, for example bone 2 as "arm".
const char* full_skel_expected_json() {
    return R"json({
 "skeleton": {"hash": "abc", "spine": "3.8.99", "x": -1.5, "y": 2.5, "width": 100.0, "height": 200.0,
              "fps": 24.0, "images": "./img/"},
 "bones": [
  {"name": "root", "rotation": 10.5, "x": 1.25, "y": -2.5, "scaleX": 1.5, "scaleY": 0.75, "shearX": 3.0,
   "shearY": -4.0, "length": 20.0, "transform": "normal", "skin": false, "color": "9a9a9aff"},
  {"name": "hip", "parent": "root", "rotation": 90.0, "x": 5.0, "y": 6.0, "scaleX": 1.0, "scaleY": 1.0,
   "shearX": 0.0, "shearY": 0.0, "length": 12.5, "transform": "onlyTranslation", "skin": true, "color": "ff000080"},
  {"name": "arm", "parent": "hip", "rotation": -45.0, "x": 0.5, "y": 0.0, "scaleX": 1.0, "scaleY": 1.0,
   "shearX": 0.0, "shearY": 0.0, "length": 8.0, "transform": "noScaleOrReflection", "skin": false,
   "color": "00ff00ff"}
 ],
 "slots": [
  {"name": "s-head", "bone": "arm", "color": "ff8000ff", "attachment": "head", "blend": "normal"},
  {"name": "s-body", "bone": "hip", "color": "11223344", "dark": "336699", "blend": "additive"},
  {"name": "s-clip", "bone": "root", "color": "ffffffff", "dark": "102030", "attachment": "clip", "blend": "screen"},
  {"name": "s-extra", "bone": "root", "color": "00000000", "blend": "multiply"}
 ],
 "ik": [{"name": "ik1", "order": 2, "skin": false, "bones": ["hip", "arm"], "target": "root", "mix": 0.5,
         "softness": 2.5, "bendPositive": true, "compress": true, "stretch": false, "uniform": true}],
 "transform": [{"name": "tc1", "order": 1, "skin": true, "bones": ["arm"], "target": "hip", "local": true,
                "relative": false, "rotation": 15.0, "x": 3.0, "y": 4.0, "scaleX": 0.5, "scaleY": 0.25,
                "shearY": 1.0, "rotateMix": 1.0, "translateMix": 0.5, "scaleMix": 0.25, "shearMix": 0.125}],
 "path": [{"name": "pc1", "order": 0, "skin": false, "bones": ["root"], "target": "s-body",
           "positionMode": "percent", "spacingMode": "fixed", "rotateMode": "chainScale", "rotation": 45.0,
           "position": 0.5, "spacing": 10.0, "rotateMix": 0.75, "translateMix": 0.25}],
 "skins": [
  {"name": "default", "attachments": {
    "s-head": {
      "head": {"type": "region", "path": "img/head", "rotation": 30.0, "x": 1.0, "y": 2.0, "scaleX": 1.0,
               "scaleY": 2.0, "width": 64.0, "height": 32.0, "color": "ffffffff"},
      "mesh": {"type": "mesh", "color": "ffffffff", "uvs": [0.0, 0.0, 1.0, 0.0, 0.0, 1.0], "triangles": [0, 1, 2],
               "vertices": [0.0, 0.0, 10.0, 0.0, 0.0, 10.0], "hull": 3, "edges": [0, 1, 1, 2, 2, 0],
               "width": 64.0, "height": 32.0}
    },
    "s-body": {
      "box": {"type": "boundingbox", "vertexCount": 2,
              "vertices": [1, 0, 1.0, 2.0, 1.0, 2, 1, 3.0, 4.0, 0.5, 2, 5.0, 6.0, 0.5], "color": "00ff00ff"},
      "curve": {"type": "path", "closed": true, "constantSpeed": true, "vertexCount": 3,
                "vertices": [1.0, 2.0, 3.0, 4.0, 5.0, 6.0], "lengths": [100.0], "color": "ff00ffff"},
      "tip": {"type": "point", "rotation": 90.0, "x": 3.0, "y": 4.0, "color": "0000ffff"}
    },
    "s-clip": {
      "clip": {"type": "clipping", "end": "s-extra", "vertexCount": 3, "vertices": [0.0, 0.0, 1.0, 0.0, 0.0, 1.0],
               "color": "ff0000ff"}
    }
  }},
  {"name": "alt", "bones": ["hip"], "ik": ["ik1"], "transform": ["tc1"], "path": ["pc1"], "attachments": {
    "s-head": {
      "link": {"name": "head2", "type": "linkedmesh", "path": "img/head", "color": "ffffffff", "skin": "default",
               "parent": "mesh", "deform": true, "width": 64.0, "height": 32.0}
    }
  }}
 ],
 "events": {
  "hit": {"int": -2, "float": 0.5, "string": "bang", "audio": "hit.wav", "volume": 0.75, "balance": -0.5},
  "step": {"int": 7, "float": 0.0}
 },
 "animations": {
  "idle": {},
  "walk": {
   "slots": {
    "s-head": {
     "attachment": [{"time": 0.0, "name": "head"}, {"time": 1.0, "name": null}],
     "color": [{"time": 0.0, "color": "ff0000ff", "curve": "stepped"}, {"time": 1.0, "color": "00ff00ff"}]
    },
    "s-body": {
     "twoColor": [{"time": 0.0, "light": "ffffffff", "dark": "102030", "curve": 0.25, "c2": 0.0, "c3": 0.75, "c4": 1.0},
                  {"time": 0.5, "light": "000000ff", "dark": "000000"}]
    }
   },
   "bones": {
    "arm": {
     "rotate": [{"time": 0.0, "angle": 0.0}, {"time": 1.0, "angle": 90.0}],
     "translate": [{"time": 0.0, "x": 1.0, "y": 2.0}],
     "scale": [{"time": 0.0, "x": 1.0, "y": 1.0, "curve": "stepped"}, {"time": 1.0, "x": 2.0, "y": 2.0}],
     "shear": [{"time": 0.5, "x": 10.0, "y": 0.0}]
    }
   },
   "ik": {
    "ik1": [{"time": 0.0, "mix": 1.0, "softness": 0.0, "bendPositive": false, "compress": true, "stretch": false},
            {"time": 1.0, "mix": 0.5, "softness": 3.0, "bendPositive": true, "compress": false, "stretch": true}]
   },
   "transform": {
    "tc1": [{"time": 0.0, "rotateMix": 1.0, "translateMix": 0.5, "scaleMix": 0.25, "shearMix": 0.125}]
   },
   "path": {
    "pc1": {
     "position": [{"time": 0.0, "position": 0.5}],
     "spacing": [{"time": 0.0, "spacing": 10.0}],
     "mix": [{"time": 0.0, "rotateMix": 1.0, "translateMix": 0.5, "curve": "stepped"},
             {"time": 1.0, "rotateMix": 0.0, "translateMix": 0.0}]
    }
   },
   "deform": {
    "default": {"s-head": {"mesh": [
     {"time": 0.0, "offset": 2, "vertices": [1.5, -1.5], "curve": 0.5, "c2": 0.25, "c3": 0.75, "c4": 0.5},
     {"time": 1.0}]}}
   },
   "drawOrder": [{"time": 0.0, "offsets": [{"slot": "s-head", "offset": 2}, {"slot": "s-extra", "offset": -3}]},
                 {"time": 1.0, "offsets": []}],
   "events": [{"time": 0.0, "name": "hit", "int": -5, "float": 0.25, "string": "boom", "volume": 1.0, "balance": 0.0},
              {"time": 0.5, "name": "step", "int": 3, "float": 0.0}]
  }
 }
})json";
}

testing::AssertionResult same_document(const JsonValue& actual, const JsonValue& expected) {
    return compare(actual, expected, "");
}

}  // namespace rw::test
