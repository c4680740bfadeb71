#pragma once
// The labelled number field of the inspector rows: drag to change, Ctrl+click or double-click to
// type a number or an expression ("v*2", "+=10", "boneLength/2").
namespace rw {

inline constexpr const char* kExpressionHint =
    "Rechenausdrücke erlaubt: v*2, +=10, clamp(v,0,90), boneLength/2, sin(30)";

// Draws the label, then the field on the same line at the current item width. Writes the target
// and returns true in a frame that changed it; takes no undo snapshot and marks nothing modified.
// Typed text is evaluated against the value the field had when typing began, so a compound text
// is applied once however many keystrokes it took; Escape restores that value.
bool expression_field(const char* label, float& target, float speed);
// The narrowest field (without its label) that shows the value whole.
float expression_field_width(float value);

}  // namespace rw
