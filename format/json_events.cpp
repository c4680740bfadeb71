// The "events" and "sliders" sections.
#include <nlohmann/json.hpp>

#include "format/json_sections.h"

namespace rw {

// Translates events and sliders between a skeleton document and SkeletonData. The readers fill
// missing keys with defaults and the writers leave out many values that equal them, so both sides
// must agree on each default. A slider's bone is looked up by name through the context, so the
// bones section has to be read first. On the way out the stored index becomes a name again.
void read_events_json(const JsonValue& root, SkeletonData& data) {
    auto it = root.find("events");
    if (it == root.end() || !it->is_object()) return;
    for (const auto& [name, e] : it->items()) {
        EventData event;
        event.name = name;
        event.int_ = json_i32(e, "int", 0);
        event.float_ = json_f32(e, "float", 0);
        event.string = json_opt_text(e, "string").value_or("");
        event.audio = json_opt_text(e, "audio");
        event.volume = json_f32(e, "volume", 1);
        event.balance = json_f32(e, "balance", 0);
        data.events.push_back(std::move(event));
    }
}

void read_sliders_json(const JsonValue& root, JsonReadContext& ctx) {
    for (const JsonValue& e : json_array(root, "sliders")) {
        SliderData s;
        s.name = json_opt_text(e, "name").value_or("slider");
        s.animation = json_opt_text(e, "animation").value_or("");
        s.min = json_f32(e, "min", 0);
        s.max = json_f32(e, "max", 1);
        s.default_ = json_f32(e, "default", 0);
        s.additive = json_bool(e, "additive", false);
        // A bone name that is not found is no failure: the slider is kept with an empty bone, as
        // if the key were absent. read_slots, by contrast, refuses an unknown bone.
        if (auto bone = json_str(e, "bone")) s.bone = ctx.bones.find(*bone);
        s.property = json_property(e, "property");
        s.offset = json_f32(e, "offset", 0);
        s.scale = json_f32(e, "scale", 1);
        s.loop = json_bool(e, "loop", false);
        s.mix = json_f32(e, "mix", 1);
        ctx.data.sliders.push_back(std::move(s));
    }
}

void write_events_json(const SkeletonData& skeleton, JsonValue& root) {
    if (skeleton.events.empty()) return;
    JsonValue events = JsonValue::object();
    for (const EventData& e : skeleton.events) {
        JsonValue o = JsonValue::object();
        if (e.int_ != 0) o["int"] = e.int_;
        write_f32_key(o, "float", e.float_, 0);
        if (!e.string.empty()) o["string"] = e.string;
        // Volume and balance are written only beside an audio path, so an event with volume 0.5
        // and no audio reads back with volume 1.
        if (e.audio) {
            o["audio"] = *e.audio;
            write_f32_key(o, "volume", e.volume, 1);
            write_f32_key(o, "balance", e.balance, 0);
        }
        events[e.name] = std::move(o);  // a later event of the same name replaces the earlier
    }
    root["events"] = std::move(events);
}

JsonValue write_slider_json(const SkeletonData& skeleton, const SliderData& s) {
    JsonValue o = JsonValue::object();
    o["name"] = s.name;
    o["animation"] = s.animation;
    // The range and the default are written even when they equal what the reader assumes.
    o["min"] = rounded_f32_json(s.min);
    o["max"] = rounded_f32_json(s.max);
    o["default"] = rounded_f32_json(s.default_);
    o["additive"] = s.additive;
    // Without a bone these keys are dropped, so a scale of 2 reads back as 1.
    if (s.bone) {
        o["bone"] = name_at(skeleton.bones, *s.bone);
        o["property"] = transform_property_text(s.property);
        write_f32_key(o, "offset", s.offset, 0);
        write_f32_key(o, "scale", s.scale, 1);
    }
    if (s.loop) o["loop"] = true;
    write_f32_key(o, "mix", s.mix, 1);
    return o;
}

}  // namespace rw
