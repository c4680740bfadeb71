#pragma once
// Frame-level operations on one timeline of any kind, carrying every per-frame list with its frame:
// times, values and curves of the curve kinds, IK flags, deform vertices and curves, attachment names,
// events, draw orders, sequence records.
#include <cstddef>
#include <vector>

#include "core/animation/timeline.h"

namespace rw {

// Two key times closer than this are one key.
inline constexpr float keyTimeEpsilon = 0.000001f;

// Frames of a timeline as the key edits see them, after repair_frames.
size_t key_count(const Timeline& timeline);

// Brings a timeline into the form every key edit relies on: all per-frame lists hold exactly one entry
// per frame (a frame is kept when its time and values are there; a missing IK flag or deform curve takes
// its default), and the frames are ascending in time (stable, so equal times keep their order; a time
// that is not a number sorts last). Returns, per old frame index, its new index; empty when no frame
// changed place.
std::vector<size_t> repair_frames(Timeline& timeline);

// Takes frame `from` out and puts it back at index `to` (an index of the list after the take-out) with
// the given time; every other list entry of the frame travels unchanged, except an event's own time.
void move_frame(Timeline& timeline, size_t from, size_t to, float time);

// Where a discrete key at `time` goes: the frame within keyTimeEpsilon (replace = true), else the index
// before the first frame whose time is greater (after frames of equal time).
struct KeyPlace {
    size_t index;
    bool replace;
};
KeyPlace place_key(const std::vector<float>& times, float time);
// The index before the first time greater than `time`.
size_t insertion_index(const std::vector<float>& times, float time);

}  // namespace rw
