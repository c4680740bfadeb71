/*
 * Gives each thread its own editor state, created on first use.
 */
#include "editor/ui/thread_state.h"

namespace rw {

EditorThreadState& editor_thread_state() {
    thread_local EditorThreadState state;
    return state;
}

}  // namespace rw
