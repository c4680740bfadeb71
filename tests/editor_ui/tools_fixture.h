#pragma once
// A small rig on a canvas without a window: bones, a slot with a mesh, and a driver of pointer
// frames with world points.
#include <memory>

#include "editor/app/state.h"
#include "editor/ui/thread_state.h"
#include "editor/ui/viewport/tools.h"
#include "render/batches.h"

namespace rw::test {

// root at the origin along +x (length 100), child at its tip pointing up (length 50), loose a
// second root at (300, 0) without length. Slot "body" on root shows a mesh triangle.
inline SkeletonData tool_rig(bool weighted = false) {
    SkeletonData doc;
    doc.name = "rig";
    BoneData root;
    root.name = "root";
    root.length = 100;
    BoneData child;
    child.name = "child";
    child.parent = 0;
    child.x = 100;
    child.rotation = 90;
    child.length = 50;
    BoneData loose;
    loose.name = "loose";
    loose.x = 300;
    doc.bones = {root, child, loose};
    SlotData slot;
    slot.name = "body";
    slot.bone = 0;
    slot.attachment = "tri";
    doc.slots = {slot};
    MeshAttachment mesh;
    mesh.name = "tri";
    mesh.path = "tri";
    if (weighted) {
        // Vertex 0 half on root, half on child (whose frame turns world (20, 20) into (20, 80)),
        // the others on root alone.
        mesh.vertices = {20, 20, 0.5f, 20, 80, 0.5f, 60, 20, 1, 40, 60, 1};
        mesh.bones = std::vector<uint32_t>{2, 0, 1, 1, 0, 1, 0};
    } else {
        mesh.vertices = {20, 20, 60, 20, 40, 60};
    }
    mesh.worldVerticesLength = 6;
    mesh.regionUVs = {0, 0, 1, 0, 0.5f, 1};
    mesh.uvs = mesh.regionUVs;
    mesh.triangles = {0, 1, 2};
    mesh.hull = 6;
    Skin skin;
    skin.name = "default";
    skin.set_attachment(0, "tri", Attachment{mesh});
    doc.skins.push_back(skin);
    doc.defaultSkin = 0;
    return doc;
}

struct Canvas {
    EditorApp app;
    EditorThreadState state;
    float zoom = 1;

    explicit Canvas(SkeletonData doc = tool_rig()) {
        app.document = std::move(doc);
        app.rebuild_runtime();
        next_frame();
    }
    // What the frame loop does between two canvas frames.
    void next_frame() {
        app.tick(0);
        build_render_batches(state.renderer, app.skeleton, state.last_batches);
    }
    void send(CanvasPointer p) {
        canvas_hover(app, state, p, zoom);
        canvas_interaction(app, state, p, zoom);
        next_frame();
    }
    // Press at `from`, move through the points, release.
    void drag(Vec2 from, std::initializer_list<Vec2> through, bool shift = false) {
        bool first = true;
        for (Vec2 c : through) {
            CanvasPointer p;
            p.press = from;
            p.interaction = c;
            p.hover = c;
            p.shift = shift;
            p.primary_down = true;
            p.drag_started = first;
            p.dragged = true;
            first = false;
            send(p);
        }
        CanvasPointer up;
        up.drag_stopped = true;
        up.shift = shift;
        send(up);
    }
    void click(Vec2 at, bool shift = false, bool command = false) {
        CanvasPointer p;
        p.interaction = at;
        p.hover = at;
        p.press = at;
        p.clicked = true;
        p.shift = shift;
        p.command = command;
        send(p);
    }
    const Bone& bone(size_t i) const { return app.skeleton.bones[i]; }
};

}  // namespace rw::test
