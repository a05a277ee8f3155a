#pragma once

namespace Gui {

// Shows the hourglass while it lives; afterwards the cursor that was current when it was made is back,
// so guards nest. GUI thread only.
class TWaitCursor {
public:
    TWaitCursor();
    ~TWaitCursor();
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

} // namespace Gui
