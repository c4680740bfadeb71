#pragma once
// The project check: suspicious states of the document as a list of problems, with automatic fixes.
#include <vector>

#include "core/skeleton_data.h"

namespace rw {

struct EditorApp;
struct Problem;
struct ProblemFix;

// Replaces app.problems with a fresh list; reads the document, whether there is an atlas and, for slots
// without a setup attachment, the runtime instance. Changes nothing else.
void run_checks(EditorApp& app);
// While the problems window is open: run_checks once the document moved on since the list was made.
// The list names elements by index, so it is renewed before the window draws its rows; the check
// reads the runtime instance too, so while that waits for its rebuild the list waits with it.
void refresh_problems(EditorApp& app);
// Applies one fix as an undoable edit, rebuilds the runtime and checks again.
void fix_problem(EditorApp& app, const ProblemFix& fix);

// Removes the event definition with the keys that fire it; later events' keys keep their definitions.
void remove_event(SkeletonData& document, size_t event);
// Removes every timeline without keys from every animation.
void remove_empty_timelines(SkeletonData& document);

}  // namespace rw
