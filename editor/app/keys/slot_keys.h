#pragma once
// Keys of what a slot shows: colour, attachment, deform, sequence frame, and the draw order of all slots
// or of one draw-order folder. The values come from the runtime instance, which the callers change first.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/app/state.h"

namespace rw {

void key_slot_color(EditorApp& app, size_t slot);
// none: the slot shows nothing from the key on.
void key_slot_attachment(EditorApp& app, size_t slot, std::optional<std::string> name);
// The vertex values as the Deform timeline holds them, for the attachment the slot shows now.
void key_deform(EditorApp& app, size_t slot, std::vector<float> vertices);
// "Attachment hat keine Sequenz" when the shown attachment has no sequence.
void key_sequence(EditorApp& app, size_t slot, SequenceMode mode, int32_t index, float delay);
void key_draw_order(EditorApp& app);
// The folder's slots in the order they are drawn now; a folder no slot carries keys an empty order.
void key_draw_order_folder(EditorApp& app, std::string_view folder);

}  // namespace rw
