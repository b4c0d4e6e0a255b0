#pragma once
// What a list view keeps per row. Qt's list view lays out its rows in lists of its own (a
// position per row, and in per-item scrolling a scroll value per row) whose memory it keeps
// when the model is emptied: after a list of 780,702 entries, 6 MB that no later list needs.

class QListView;

namespace orvane {

// Lets go of the view's per-row layout memory and gives it back to the system; for right after
// its model was emptied or replaced. The view lays out its rows afresh, as after any reset.
void ForgetRowLayout(QListView& view);

}  // namespace orvane
